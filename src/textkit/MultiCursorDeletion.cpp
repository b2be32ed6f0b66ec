// Deletion at several carets: one sorted pass with a running offset deletes
// every selection and, at every caret, the span the command names; carets
// with nothing to delete leave the set.

#include "platform/text/LayoutManager.h"
#include "textkit/MultiCursorTextView.h"

#include <QStringView>

namespace quillmar {

// Deletes text for a whole set of carets and selections. Without a caret set each command goes to
// the base class; with one, most commands pass deleteAtCarets a function that turns a caret
// position into the span to delete. deleteAtCarets takes the entries sorted, with overlapping
// selections joined, asks for spans in the text as edited so far, and applies the resulting carets
// once at the end. The decomposing delete instead walks back to front and lets adjustCaretsForEdit
// move the set after an edit.
std::optional<std::vector<Range>> MultiCursorTextView::normalizedCaretRanges() const {
    if (!multiCursorSelectedRanges_)
        return std::nullopt;
    std::vector<Range> sorted = *multiCursorSelectedRanges_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](Range a, Range b) { return a.location < b.location; });
    std::vector<Range> result;
    for (Range range : sorted) {
        if (!range.isEmpty()) {
            // Joins every earlier selection it intersects; carets never merge.
            for (auto kept = result.begin(); kept != result.end();) {
                if (!kept->isEmpty() && kept->intersects(range)) {
                    range = range.united(*kept);
                    kept = result.erase(kept);
                } else {
                    ++kept;
                }
            }
        }
        result.push_back(range);
    }
    // A joined selection is appended behind carets it may start before, so the order has to be
    // restored: 2..7, a caret at 4 and 5..9 leave the caret at 4 followed by 2..9.
    std::stable_sort(result.begin(), result.end(),
                     [](Range a, Range b) { return a.location < b.location; });
    return result;
}

// Callers must have checked that a caret set exists, since the optional is dereferenced here. The
// span function gets positions in the current text: for backward deletion at 3 and 6, the first
// entry removes 2..3, the second is then asked about 5 and removes 4..5, and the carets end at 2
// and 4.
void MultiCursorTextView::deleteAtCarets(
    const std::function<std::pair<std::int64_t, std::int64_t>(std::int64_t)>& span) {
    const std::vector<Range> entries = *normalizedCaretRanges();
    performUndoable(true, [&] {
        // While this flag is true, selectionDidMoveWithEdit leaves the caret set alone, so the
        // edits below do not move carets a second time.
        const bool wasSetting = std::exchange(settingMultiCursorSelectedRanges_, true);
        std::vector<Range> carets;
        std::int64_t removed = 0;
        for (const Range entry : entries) {
            const std::int64_t a = entry.location - removed;
            const std::int64_t length = textLength();
            auto [start, end] = entry.isEmpty()
                                    ? span(a)
                                    : std::pair<std::int64_t, std::int64_t>(a, a + entry.length);
            // A span that starts before the text is cut to start at 0 if it reaches past 0;
            // otherwise the entry is skipped and loses its caret. Backward deletion at 0 gives
            // -1..0 and is skipped, as is forward deletion at the end of a non-empty text. In an
            // empty text, forward deletion gives 0..1 and its caret stays at 0.
            if (start < 0 || start >= length) {
                if (start <= 0 && end >= 1)
                    start = 0;
                else
                    continue;
            }
            end = std::clamp(end, start, length);
            const Range characters =
                layoutManager()->characterRangeForGlyphRange(Range::fromBounds(start, end));
            carets.emplace_back(start, 0);
            // A refused deletion removes nothing, so the following entries are not moved.
            if (replaceText(characters, QString()))
                removed += end - start;
        }
        settingMultiCursorSelectedRanges_ = wasSetting;
        // Carets can meet after deletion, as when backward word deletion runs from two places in
        // one word; only one of them is kept.
        applyCursorRanges(removeAdjacentDuplicates(carets));
    });
}

void MultiCursorTextView::deleteForward() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::deleteForward();
    deleteAtCarets([](std::int64_t a) { return std::pair(a, a + 1); });
}

void MultiCursorTextView::deleteBackward() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::deleteBackward();
    deleteAtCarets([](std::int64_t a) { return std::pair(a - 1, a); });
}

void MultiCursorTextView::deleteSelection() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::deleteSelection();
    // The empty span makes bare carets remove nothing, so only selections lose text.
    deleteAtCarets([](std::int64_t a) { return std::pair(a, a); });
}

void MultiCursorTextView::deleteWordForward() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::deleteWordForward();
    // The word boundary is looked up while the pass runs, so it reflects what earlier entries have
    // already deleted.
    deleteAtCarets([this](std::int64_t a) {
        return std::pair(a, rangeExtendedForward(Range(a, 0), EnumerationUnit::Words).end());
    });
}

void MultiCursorTextView::deleteWordBackward() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::deleteWordBackward();
    deleteAtCarets([this](std::int64_t a) {
        return std::pair(rangeExtendedBackward(Range(a, 0), EnumerationUnit::Words).location, a);
    });
}

void MultiCursorTextView::deleteToEndOfParagraph() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::deleteToEndOfParagraph();
    deleteAtCarets([this](std::int64_t a) {
        return std::pair(a, rangeExtendedForward(Range(a, 0), EnumerationUnit::Paragraphs).end());
    });
}

void MultiCursorTextView::deleteToBeginningOfParagraph() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::deleteToBeginningOfParagraph();
    deleteAtCarets([this](std::int64_t a) {
        return std::pair(rangeExtendedBackward(Range(a, 0), EnumerationUnit::Paragraphs).location,
                         a);
    });
}

void MultiCursorTextView::deleteToEndOfLine() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::deleteToEndOfLine();
    deleteAtCarets([this](std::int64_t a) { return std::pair(a, lineEnd(a)); });
}

void MultiCursorTextView::deleteToBeginningOfLine() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::deleteToBeginningOfLine();
    deleteAtCarets([this](std::int64_t a) { return std::pair(lineStart(a), a); });
}

void MultiCursorTextView::deleteBackwardByDecomposingPreviousCharacter() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::deleteBackwardByDecomposingPreviousCharacter();
    const std::vector<Range> entries = *multiCursorSelectedRanges_;
    performUndoable(true, [&] {
        // Back to front, so an edit does not shift entries that stand earlier in the text and are
        // still to be handled.
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
            const Range characters = layoutManager()->characterRangeForGlyphRange(*entry);
            if (characters.isEmpty() && characters.location == 0)
                continue;
            Range span = characters;
            QString replacement;
            if (characters.isEmpty()) {
                // The unit before the caret; the whole pair when it ends a surrogate pair, so
                // the text never keeps half of a character.
                const std::int64_t at = characters.location;
                const SplitText text = this->characters();
                const bool pair =
                    at >= 2 && text[at - 1].isLowSurrogate() && text[at - 2].isHighSurrogate();
                span = pair ? Range(at - 2, 2) : Range(at - 1, 1);
                const QString original = textIn(span);
                // An é decomposes to e plus a combining accent, two units, so keep becomes 1 and
                // the e remains. A plain a decomposes to itself, so keep is 0 and the letter is
                // deleted.
                const QString decomposed = original.normalized(QString::NormalizationForm_D);
                // Drops the last Unicode scalar (a surrogate pair counts as one).
                qsizetype keep = decomposed.size() - 1;
                if (keep > 0 && decomposed[keep].isLowSurrogate() &&
                    decomposed[keep - 1].isHighSurrogate())
                    --keep;
                replacement = decomposed.first(std::max<qsizetype>(keep, 0));
                if (replacement == original)
                    continue;
            }
            const bool wasSetting = std::exchange(settingMultiCursorSelectedRanges_, true);
            (void)replaceText(span, replacement);
            settingMultiCursorSelectedRanges_ = wasSetting;
            adjustCaretsForEdit(span.location, span.length, replacement.size());
        }
    });
}

} // namespace quillmar
