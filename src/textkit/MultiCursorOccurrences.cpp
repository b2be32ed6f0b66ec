// Growing the selection by matching text: the word at every caret, then the
// next occurrence of the first selection, or every occurrence at once.

#include "textkit/MultiCursorTextView.h"

#include <QApplication>
#include <algorithm>

namespace quillmar {

Range MultiCursorTextView::wordAtCaret(std::int64_t location) const {
    if (location >= textLength())
        return Range(location, 0);
    const Range word = TextSelectionTextView::selectionRangeForProposedRange(
        Range(location, 0), SelectionGranularity::Word);
    if (!word.containsLocation(location))
        return word;
    // A dotted or colon-joined name gives only its part under the caret.
    const QStringView text = QStringView(string()).sliced(word.location, word.length);
    const auto isSeparator = [](QChar unit) { return unit == u'.' || unit == u':'; };
    const std::int64_t offset = location - word.location;
    std::int64_t start = 0;
    for (std::int64_t index = offset - 1; index >= 0; --index) {
        if (isSeparator(text[index])) {
            start = index + 1;
            break;
        }
    }
    std::int64_t end = word.length;
    for (std::int64_t index = offset; index < word.length; ++index) {
        if (isSeparator(text[index])) {
            end = index;
            break;
        }
    }
    return Range::fromBounds(word.location + start, word.location + end);
}

void MultiCursorTextView::selectWordsAtCarets() {
    std::vector<Range> words;
    for (const Range range : multiCursorSelectedRanges())
        words.push_back(wordAtCaret(range.location));
    setSelectedRanges(words);
}

void MultiCursorTextView::selectWord() {
    if (selectedRange().isEmpty()) {
        selectWordsAtCarets();
        if (selectedRange().isEmpty())
            QApplication::beep();
        return;
    }
    const QString needle = textIn(selectedRange());
    const qsizetype from = qsizetype(selectedRanges().back().end());
    const qsizetype found = string().indexOf(needle, from, Qt::CaseSensitive);
    if (found < 0) {
        QApplication::beep();
        return;
    }
    std::vector<Range> ranges = selectedRanges();
    ranges.emplace_back(found, needle.size());
    setSelectedRanges(ranges);
    scrollRangeToVisible(Range(found, needle.size()));
}

void MultiCursorTextView::selectAllWords() {
    selectAllOccurrences();
}

void MultiCursorTextView::selectAllOccurrences() {
    qsizetype searchStart = 0;
    for (;;) {
        if (!selectedRange().isEmpty()) {
            const QString needle = textIn(selectedRange());
            const qsizetype found = string().indexOf(needle, searchStart, Qt::CaseSensitive);
            if (found < 0)
                return;
            searchStart = found + needle.size();
            // The starting selection comes up again as a match; it is not added twice,
            // which would leave two carets on the same text.
            std::vector<Range> ranges = selectedRanges();
            const Range match(found, needle.size());
            if (std::find(ranges.begin(), ranges.end(), match) == ranges.end()) {
                ranges.push_back(match);
                setSelectedRanges(ranges);
            }
            continue;
        }
        selectWordsAtCarets();
        if (selectedRange().isEmpty()) {
            QApplication::beep();
            return;
        }
    }
}

} // namespace quillmar
