// Editing at several carets: every caret's change is its own replacement
// through the editing protocol, the whole command is one undo group whose
// first action puts the caret set back, and the new carets are applied once.

#include "platform/core/LineRanges.h"
#include "platform/text/LayoutManager.h"
#include "platform/text/TextStorage.h"
#include "platform/text/UndoManager.h"
#include "textkit/MultiCursorTextView.h"

#include <QPointer>
#include <algorithm>
#include <numeric>

namespace quillmar {

namespace {

// Applies typing, indentation, transposing and case changes to a set of caret ranges, with most
// commands falling back to the base class when there is no set. An edit runs inside
// performUndoable while settingMultiCursorSelectedRanges_ is true, so change notices leave the set
// alone and the command works out the new ranges itself. Insertion and unindenting walk forward
// with a running offset, while indenting and transposing walk backward so that earlier positions
// stay valid. Edits made outside these commands reach the set through selectionDidMoveWithEdit and
// adjustCaretsForEdit.
const QString FourSpaces = QStringLiteral("    ");

} // namespace

// Nested calls run their edit directly and so land in the outermost call's undo group. The
// grouping argument matters only without a caret set; with one, a group is opened regardless,
// because restoring the carets and the text has to be one undo step.
void MultiCursorTextView::performUndoable(bool grouping, const std::function<void()>& edit) {
    if (inUndoable_) {
        edit();
        return;
    }
    inUndoable_ = true;
    UndoManager* undo = undoManager();
    if (multiCursorSelectedRanges_) {
        undo->beginUndoGrouping();
        // Registered first, so undo runs it last: after the text is back, the carets are too.
        const std::vector<Range> carets = *multiCursorSelectedRanges_;
        // The QPointer turns null if the view is destroyed before the undo runs, and the callback
        // then does nothing.
        undo->registerUndo([view = QPointer<MultiCursorTextView>(this), carets] {
            if (view)
                view->applyCursorRanges(carets);
        });
        edit();
        undo->endUndoGrouping();
    } else if (grouping) {
        undo->beginUndoGrouping();
        edit();
        undo->endUndoGrouping();
    } else {
        edit();
    }
    inUndoable_ = false;
}

// The list passed in may be the view's own caret set, so it is read completely before the first
// edit. Inserting two characters at carets 2 and 5 puts the first caret at 4, then targets 7 for
// the second and leaves it at 9. A replaced selection of three would make the offset -1 instead of
// 2.
void MultiCursorTextView::insertText(const QString& text, const std::vector<Range>& carets) {
    const std::int64_t inserted = text.size();
    std::vector<Range> characters;
    characters.reserve(carets.size());
    for (const Range caret : carets)
        characters.push_back(layoutManager()->characterRangeForGlyphRange(caret));
    // Ascending order in the text, so each entry moves by the changes before it.
    std::vector<std::size_t> order(characters.size());
    // Sorting indexes instead of ranges lets result keep the caller's order.
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return characters[a].location < characters[b].location;
    });
    std::vector<Range> result(characters.size());
    performUndoable(true, [&] {
        const bool wasSetting = std::exchange(settingMultiCursorSelectedRanges_, true);
        std::int64_t delta = 0;
        for (const std::size_t index : order) {
            const Range entry = characters[index];
            const Range target = entry.shifted(delta);
            // A refused change moves nothing after it: the entry stays as it was and
            // the following entries keep their places in the text.
            if (!replaceText(target, text)) {
                result[index] = target;
                continue;
            }
            result[index] = Range(target.location + inserted, 0);
            delta += inserted - entry.length;
        }
        settingMultiCursorSelectedRanges_ = wasSetting;
        // Until here the results are character positions; they are turned into glyph positions
        // only once the layout describes the final text.
        for (Range& caret : result)
            caret = layoutManager()->glyphRangeForCharacterRange(caret);
        applyCursorRanges(result);
    });
}

// A pending composition comes first and is committed with the text. The caret set is used only
// when no explicit replacement range is given; otherwise the base class does the insertion.
void MultiCursorTextView::insertText(const QString& text, Range replacementRange) {
    if (hasMarkedText()) {
        performUndoable(true, [&] { commitMarkedText(text); });
        return;
    }
    if (multiCursorSelectedRanges_ && replacementRange.isNotFound()) {
        insertText(text, *multiCursorSelectedRanges_);
        return;
    }
    TextSelectionTextView::insertText(text, replacementRange);
}

void MultiCursorTextView::insertNewline() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::insertNewline();
    insertText(QStringLiteral("\n"));
}

void MultiCursorTextView::insertParagraphSeparator() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::insertParagraphSeparator();
    insertText(QStringLiteral("\n"));
}

void MultiCursorTextView::insertLineBreak() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::insertLineBreak();
    insertText(QStringLiteral("\n"));
}

void MultiCursorTextView::insertContainerBreak() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::insertContainerBreak();
    insertNewline();
}

void MultiCursorTextView::insertSingleQuoteIgnoringSubstitution() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::insertSingleQuoteIgnoringSubstitution();
    insertText(QStringLiteral("'"));
}

void MultiCursorTextView::insertDoubleQuoteIgnoringSubstitution() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::insertDoubleQuoteIgnoringSubstitution();
    insertText(QStringLiteral("\""));
}

// There is no base-class branch here, so four spaces go in with or without a caret set.
void MultiCursorTextView::insertTab() {
    // The text never receives a tab character from the Tab key.
    insertText(FourSpaces);
}

void MultiCursorTextView::insertTabIgnoringFieldEditor() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::insertTabIgnoringFieldEditor();
    insertTab();
}

// --- Indentation
// ----------------------------------------------------------------------------------

std::vector<std::int64_t> MultiCursorTextView::paragraphStarts() const {
    // A caret designates the paragraph it stands in, also at that paragraph's
    // very start; a selection that ends just after a terminator does not take
    // in the paragraph that follows.
    std::vector<std::int64_t> starts;
    for (const Range range : multiCursorSelectedRanges()) {
        // The last position the range covers. In "abc\ndef" a selection 0..4 ends on the
        // terminator at 3, so the paragraph at 4 is left out, while 0..5 covers 4 and takes it in.
        const std::int64_t last = range.isEmpty() ? range.location : range.end() - 1;
        std::int64_t start = paragraphBounds(string(), Range(range.location, 0)).start;
        starts.push_back(start);
        for (;;) {
            // A paragraph without a terminator is the last one.
            const LineBounds bounds = paragraphBounds(string(), Range(start, 0));
            const std::int64_t next = bounds.end;
            // The first test also ends the loop for a caret at the very end: in "abc" with a caret
            // at 3, next and last are both 3, and without it the same start would be added
            // endlessly.
            if (bounds.end == bounds.contentsEnd || next > last)
                break;
            starts.push_back(next);
            start = next;
        }
    }
    // Several carets in one paragraph must yield its start once, or it would be indented
    // repeatedly.
    std::sort(starts.begin(), starts.end());
    return removeAdjacentDuplicates(std::move(starts));
}

void MultiCursorTextView::insertString(const QString& inserted, std::int64_t glyph) {
    const std::int64_t at = layoutManager()->characterIndexForGlyphAtIndex(glyph);
    const std::int64_t length = inserted.size();
    const bool wasSetting = std::exchange(settingMultiCursorSelectedRanges_, true);
    (void)replaceText(Range(at, 0), inserted);
    settingMultiCursorSelectedRanges_ = wasSetting;
    if (!multiCursorSelectedRanges_)
        return;
    std::vector<Range> shifted = *multiCursorSelectedRanges_;
    // An insertion at an entry's start pushes the entry behind the new text; one inside a
    // selection, or at its end, lengthens it. Indenting paragraphs at 0 and 6 under a selection
    // 0..10 first gives 0..14, then 4..18.
    for (Range& entry : shifted) {
        if (at < entry.location)
            entry.location += length;
        else if (at == entry.location)
            entry.location = at + length;
        else if (at <= entry.end())
            entry.length += length;
    }
    applyCursorRanges(shifted);
}

void MultiCursorTextView::indent() {
    // The starts are collected before any edit and used last to first, so each one is still
    // correct when its turn comes.
    const std::vector<std::int64_t> starts = paragraphStarts();
    performUndoable(false, [&] {
        for (auto start = starts.rbegin(); start != starts.rend(); ++start)
            insertString(FourSpaces, *start);
    });
}

void MultiCursorTextView::insertBacktab() {
    if (multiCursorSelectedRanges_)
        performUndoable(false, [this] { removeIndentation(); });
    else
        removeIndentation();
}

// Takes four leading spaces from each paragraph that has them and leaves the others as they are.
// The starts are read once, before the first removal, so removed brings each one into the current
// text; the local carets are adjusted in step and applied once at the end.
void MultiCursorTextView::removeIndentation() {
    const int width = int(FourSpaces.size());
    const bool wasSetting = std::exchange(settingMultiCursorSelectedRanges_, true);
    std::optional<std::vector<Range>> carets = multiCursorSelectedRanges_;
    std::int64_t removed = 0;
    for (const std::int64_t start : paragraphStarts()) {
        const std::int64_t p = start - removed;
        const std::int64_t at = layoutManager()->characterIndexForGlyphAtIndex(p);
        // The slice start is capped because sliced requires a position within the string.
        // replaceText is reached only when the four spaces are present, and a refusal leaves both
        // removed and the carets unchanged.
        if (QStringView(string())
                .sliced(std::min<std::int64_t>(at, textLength()))
                .startsWith(FourSpaces) &&
            replaceText(Range(at, width), QString())) {
            removed += width;
            if (!carets)
                continue;
            const Range span(p, width);
            for (Range& entry : *carets) {
                if (entry.end() <= span.location)
                    continue;
                if (entry.location >= span.end()) {
                    entry.location -= width;
                    continue;
                }
                // The entry overlaps the removed spaces. With 0..4 removed, a caret at 2 moves to
                // 0 and a selection 2..10 becomes 0..6; with 5..9 removed, a selection 3..7
                // shrinks to 3..5.
                const std::int64_t from = std::min(entry.location, span.location);
                const std::int64_t to =
                    entry.end() <= span.end() ? span.location : entry.end() - width;
                entry = Range::fromBounds(from, std::max(from, to));
            }
        }
    }
    settingMultiCursorSelectedRanges_ = wasSetting;
    if (carets)
        applyCursorRanges(*carets);
}

// --- Transpose and case
// -----------------------------------------------------------------------------

void MultiCursorTextView::transpose() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::transpose();
    const std::vector<Range> carets = *multiCursorSelectedRanges_;
    performUndoable(true, [&] {
        const bool wasSetting = std::exchange(settingMultiCursorSelectedRanges_, true);
        for (auto entry = carets.rbegin(); entry != carets.rend(); ++entry) {
            // Selections are left alone, as are carets with no character on one side to swap.
            if (!entry->isEmpty() || entry->location == 0 || entry->location >= textLength())
                continue;
            const Range after =
                layoutManager()->characterRangeForGlyphRange(Range(entry->location, 1));
            const Range before =
                layoutManager()->characterRangeForGlyphRange(Range(entry->location - 1, 1));
            // Both texts are read before either is replaced. The later character is replaced
            // first, so the range of the earlier one stays valid even if the two differ in length.
            // "ab|cd" becomes "ac|bd", with the caret position unchanged.
            const QString afterText = textIn(after);
            const QString beforeText = textIn(before);
            (void)replaceText(after, beforeText);
            (void)replaceText(before, afterText);
        }
        settingMultiCursorSelectedRanges_ = wasSetting;
        applyCursorRanges(carets);
    });
}

// Needs an existing caret set. Each entry is widened to the end of the word ahead and back to the
// start of the word found before it, the transform is applied word by word, and the widened spans
// become the new selections.
void MultiCursorTextView::transformWords(const std::function<QString(const QString&)>& transform) {
    const std::vector<Range> carets = *multiCursorSelectedRanges_;
    performUndoable(true, [&] {
        const bool wasSetting = std::exchange(settingMultiCursorSelectedRanges_, true);
        std::vector<Range> words;
        for (const Range entry : carets) {
            const Range forward = rangeExtendedForward(entry, EnumerationUnit::Words);
            const std::optional<Range> previous =
                lastUnitBackward(string(), forward.location, EnumerationUnit::Words);
            const Range span =
                previous ? Range::fromBounds(previous->location, forward.end()) : forward;
            words.push_back(span);
            for (std::int64_t at = span.location; at < span.end();) {
                const std::optional<Range> word =
                    firstUnitForward(string(), at, EnumerationUnit::Words);
                if (!word || word->location >= span.end())
                    break;
                // A word may reach beyond the span, so only the part inside it is changed.
                const Range inside = word->intersection(span);
                (void)replaceText(inside, transform(textIn(inside)));
                at = inside.end();
            }
        }
        settingMultiCursorSelectedRanges_ = wasSetting;
        applyCursorRanges(words);
    });
}

void MultiCursorTextView::uppercaseWord() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::uppercaseWord();
    transformWords([](const QString& word) { return word.toUpper(); });
}

void MultiCursorTextView::lowercaseWord() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::lowercaseWord();
    transformWords([](const QString& word) { return word.toLower(); });
}

void MultiCursorTextView::capitalizeWord() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::capitalizeWord();
    transformWords([](const QString& word) {
        if (word.isEmpty())
            return word;
        // A leading surrogate pair is uppercased as one character. The rest of the word keeps its
        // case, so "hELLO" becomes "HELLO".
        const qsizetype first = word.front().isHighSurrogate() && word.size() > 1 ? 2 : 1;
        return word.first(first).toUpper() + word.sliced(first);
    });
}

// --- Caret mapping
// ------------------------------------------------------------------------------------

void MultiCursorTextView::selectionDidMoveWithEdit(Range editedRange, std::int64_t changeInLength) {
    // The commands map the carets themselves, and a composition keeps the
    // carets it started with until it is committed.
    if (inUndoable_ || settingMultiCursorSelectedRanges_ || cursorsBeforeMarkedText_)
        return;
    // editedRange has the length after the edit, so the old length is derived: three characters
    // replaced by five at 10 arrive as length 5 with change 2, giving 3 and 5.
    adjustCaretsForEdit(editedRange.location, editedRange.length - changeInLength,
                        editedRange.length);
}

void MultiCursorTextView::adjustCaretsForEdit(std::int64_t location, std::int64_t oldLength,
                                              std::int64_t newLength) {
    if (!multiCursorSelectedRanges_)
        return;
    const std::int64_t a = location;
    const std::int64_t editEnd = a + oldLength;
    const std::int64_t delta = newLength - oldLength;
    std::vector<Range> mapped;
    // The entries describe the text before the edit, which the layout no longer
    // holds, so they are taken as they are (glyph and character indexes agree).
    for (const Range characters : *multiCursorSelectedRanges_) {
        const std::int64_t s = characters.location;
        const std::int64_t e = characters.end();
        if (a >= s && a < e) {
            // The edit starts inside a selection. For 2..8, replacing 4..6 by one character gives
            // 2..7, while replacing 4..10 by one character swallows the tail and gives 2..5. Text
            // inserted at the selection's start is taken into it.
            mapped.push_back(editEnd >= e ? Range::fromBounds(s, std::min(a + newLength, e))
                                          : Range::fromBounds(s, e + delta));
        } else if (a >= e) {
            // Also covers a caret exactly where the edit begins: it stays in front of inserted
            // text.
            mapped.push_back(characters);
        } else if (editEnd <= s) {
            mapped.push_back(characters.shifted(delta));
        } else if (editEnd < e) {
            // The edit covers the front of a selection. For 5..10, replacing 3..7 by one character
            // gives 4..7, the three characters that survive.
            mapped.push_back(Range::fromBounds(std::min(a + newLength, s), e + delta));
        } else {
            // The edit swallows the whole entry. A caret at 5 moves to 3 when 3..8 is deleted, but
            // a selection left empty this way is dropped instead of turning into a caret.
            const Range covered =
                Range::fromBounds(std::min(a + newLength, s), std::min(a + newLength, e));
            if (!covered.isEmpty() || characters.isEmpty())
                mapped.push_back(covered);
        }
    }
    mapped = sortedCaretRanges(std::move(mapped));
    if (mapped != *multiCursorSelectedRanges_)
        applyCursorRanges(mapped);
}

} // namespace quillmar
