// Caret movement with several carets: every entry of the caret set moves by the
// command's rule, entries with nowhere to go leave the set, and the result is
// tidied and applied once. In single-selection mode each command is the
// standard view's own.

#include "platform/text/LayoutManager.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextViewDelegate.h"
#include "textkit/MultiCursorTextView.h"

#include <QKeyEvent>

namespace quillmar {

namespace {

// Puts two positions in order, since the moving side of an entry may land on either side of the
// fixed one. between(9, 4) and between(4, 9) both give the range from 4 to 9.
Range between(std::int64_t a, std::int64_t b) {
    return Range::fromBounds(std::min(a, b), std::max(a, b));
}

// Whether either range starts inside the other (at or after its location,
// before its end); touching ranges do not overlap.
bool overlaps(Range a, Range b) {
    // An empty range contains no location, so a caret at 5 overlaps a selection from 5 to 8, which
    // contains 5, but a caret at 8 does not. Two empty ranges do not overlap even at the same
    // place; finishCaretMove removes those as duplicates instead.
    return a.containsLocation(b.location) || b.containsLocation(a.location);
}

} // namespace

// Tidies the moved entries and applies them in one go. Each range is compared only with the last
// one kept, so neighbours are judged in set order and the list is not sorted here. Entries from 2
// to 6 and from 5 to 8 become one from 2 to 8, and a third that overlaps that union joins it too.
void MultiCursorTextView::finishCaretMove(const std::vector<Range>& ranges) {
    std::vector<Range> merged;
    // Carets that met at one place, such as two that both stopped at 0, become one here. The
    // overlap test below would keep both, because empty ranges contain nothing.
    for (const Range range : removeAdjacentDuplicates(ranges)) {
        if (!merged.empty() && overlaps(merged.back(), range))
            merged.back() = merged.back().united(range);
        else
            merged.push_back(range);
    }
    // An empty list is allowed: applyCursorRanges then ends multi-caret mode and falls back to the
    // standard view's selected range. A list of one also ends the mode, with that entry as the
    // selection.
    applyCursorRanges(merged);
}

// Runs the command's rule on each entry and collects the results before the set is touched. The
// set must be present, so callers test for single-selection mode first. The rule must not change
// the set itself, because the loop is still walking it; it only returns the new range, or none to
// drop the entry.
void MultiCursorTextView::moveEachCaret(const std::function<std::optional<Range>(Range)>& move) {
    std::vector<Range> moved;
    for (const Range entry : *multiCursorSelectedRanges_) {
        if (const std::optional<Range> target = move(entry))
            moved.push_back(*target);
    }
    finishCaretMove(moved);
}

// --- Character moves -----------------------------------------------------------------------

void MultiCursorTextView::afterCharacterMove() {
    // Passing true restarts the blink in its visible phase, so the carets stay solid while the key
    // is held down.
    updateInsertionPointStateAndRestartTimer(true);
    // The delegate hears of the move directly, as the "TextViewSelectionUpdated" notification.
    if (delegate())
        delegate()->textViewDidChangeSelection(this);
}

// Moves each caret one glyph to the left, while a selection collapses to its start without moving
// further: a selection from 3 to 7 becomes a caret at 3, and a caret at 3 goes to 2. The qualified
// base call matters, since this class's own moveBackward calls moveLeft and would never return.
void MultiCursorTextView::moveLeft() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::moveBackward(); // the standard left move
    moveEachCaret([](Range entry) -> std::optional<Range> {
        if (!entry.isEmpty())
            return Range(entry.location, 0);
        // A caret at 0 stays in the set at 0 rather than leaving it. If another caret arrives
        // there from 1, finishCaretMove joins the two.
        return Range(std::max<std::int64_t>(entry.location - 1, 0), 0);
    });
    afterCharacterMove();
}

// The mirror of moveLeft: a caret goes one glyph on and a selection collapses to its end, so a
// selection from 3 to 7 becomes a caret at 7. The base call is qualified for the same reason, as
// moveForward here leads back to moveRight.
void MultiCursorTextView::moveRight() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::moveForward(); // the standard right move
    // Read once before the loop, because a caret move does not change the text and the count holds
    // for every entry.
    const std::int64_t glyphs = layoutManager() ? layoutManager()->numberOfGlyphs() : 0;
    moveEachCaret([glyphs](Range entry) -> std::optional<Range> {
        const std::int64_t target = entry.isEmpty() ? entry.location + 1 : entry.end();
        // The glyph count itself is a valid caret place, the one after the last glyph. With 10
        // glyphs a caret at 10 would aim for 11 and is held at 10.
        return Range(std::min(target, glyphs), 0);
    });
    afterCharacterMove();
}

void MultiCursorTextView::moveBackward() {
    moveLeft();
}

void MultiCursorTextView::moveForward() {
    moveRight();
}

// --- Unit moves ------------------------------------------------------------------------------

void MultiCursorTextView::moveCaretsBackward(EnumerationUnit unit) {
    // Without a caret set this does nothing, as moveEachCaret would read an absent value. The
    // public commands have already sent single-selection mode to the standard view.
    if (!multiCursorSelectedRanges_)
        return;
    moveEachCaret([this, unit](Range entry) -> std::optional<Range> {
        // The search begins at the entry's start, so a selection moves from its left side and its
        // length plays no part.
        const std::optional<Range> found = lastUnitBackward(string(), entry.location, unit);
        // With no unit found before it the caret leaves the set, unlike moveLeft, where it would
        // stay at 0.
        return found ? std::optional<Range>(Range(found->location, 0)) : std::nullopt;
    });
}

// Each entry becomes a caret at the end of the next unit found. The search begins at the entry's
// end, so a selection moves from its right side.
void MultiCursorTextView::moveCaretsForward(EnumerationUnit unit) {
    if (!multiCursorSelectedRanges_)
        return;
    moveEachCaret([this, unit](Range entry) -> std::optional<Range> {
        // The unit search works on the string, so the entry's glyph range is turned into
        // characters first. The two can differ in length, for instance where one glyph stands for
        // several characters.
        const Range characters = layoutManager()->characterRangeForGlyphRange(entry);
        const std::optional<Range> found = firstUnitForward(string(), characters.end(), unit);
        return found ? std::optional<Range>(Range(found->end(), 0)) : std::nullopt;
    });
}

// Moves only the start of each entry and keeps its end. An entry from 10 to 12 with a unit found
// at 6 becomes 6 to 12. Entries that now reach into their neighbours are united by
// finishCaretMove, so extending can lower the number of entries.
void MultiCursorTextView::extendCaretsBackward(EnumerationUnit unit) {
    if (!multiCursorSelectedRanges_)
        return;
    moveEachCaret([this, unit](Range entry) -> std::optional<Range> {
        const std::optional<Range> found = lastUnitBackward(string(), entry.location, unit);
        return found ? std::optional<Range>(between(found->location, entry.end())) : std::nullopt;
    });
}

// Moves only the end of each entry and keeps its start. An entry from 10 to 12 with the next unit
// ending at 17 becomes 10 to 17. An entry with no unit after it leaves the set together with its
// selection.
void MultiCursorTextView::extendCaretsForward(EnumerationUnit unit) {
    if (!multiCursorSelectedRanges_)
        return;
    moveEachCaret([this, unit](Range entry) -> std::optional<Range> {
        const Range characters = layoutManager()->characterRangeForGlyphRange(entry);
        const std::optional<Range> found = firstUnitForward(string(), characters.end(), unit);
        return found ? std::optional<Range>(between(entry.location, found->end())) : std::nullopt;
    });
}

// Holds the shared work for both word-left commands. The base is asked for its moveWordBackward by
// qualified name, because the override of that name in this class only calls back here.
void MultiCursorTextView::moveWordLeft() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::moveWordBackward(); // the standard word-left move
    moveCaretsBackward(EnumerationUnit::Words);
}

// The counterpart of moveWordLeft. moveWordForward below forwards here, so the base version has to
// be named explicitly to avoid an endless loop.
void MultiCursorTextView::moveWordRight() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::moveWordForward();
    moveCaretsForward(EnumerationUnit::Words);
}

void MultiCursorTextView::moveWordBackward() {
    moveWordLeft();
}

void MultiCursorTextView::moveWordForward() {
    moveWordRight();
}

void MultiCursorTextView::moveToBeginningOfParagraph() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::moveToBeginningOfParagraph();
    // The same unit search as the word moves, with paragraphs as the step, so a caret with no
    // paragraph found before it leaves the set.
    moveCaretsBackward(EnumerationUnit::Paragraphs);
}

void MultiCursorTextView::moveToEndOfParagraph() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::moveToEndOfParagraph();
    moveCaretsForward(EnumerationUnit::Paragraphs);
}

// Extends by composed character sequences, so a base letter and its combining marks are taken as a
// whole. Plain moveLeft steps by single glyphs instead.
void MultiCursorTextView::moveLeftAndModifySelection() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::moveBackwardAndModifySelection();
    extendCaretsBackward(EnumerationUnit::ComposedCharacterSequences);
}

void MultiCursorTextView::moveBackwardAndModifySelection() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::moveBackwardAndModifySelection();
    // The set is known to be present here, so moveLeftAndModifySelection goes straight to its
    // multi-caret branch.
    moveLeftAndModifySelection();
}

void MultiCursorTextView::moveRightAndModifySelection() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::moveRightAndModifySelection();
    extendCaretsForward(EnumerationUnit::ComposedCharacterSequences);
}

void MultiCursorTextView::moveForwardAndModifySelection() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::moveForwardAndModifySelection();
    // Forward and right are the same direction for the caret set; only in single-selection mode do
    // the two commands reach different base methods.
    extendCaretsForward(EnumerationUnit::ComposedCharacterSequences);
}

// Left and backward word extension share one base command and one caret rule, so both give the
// same result in either mode.
void MultiCursorTextView::moveWordLeftAndModifySelection() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::moveWordBackwardAndModifySelection();
    extendCaretsBackward(EnumerationUnit::Words);
}

void MultiCursorTextView::moveWordBackwardAndModifySelection() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::moveWordBackwardAndModifySelection();
    extendCaretsBackward(EnumerationUnit::Words);
}

void MultiCursorTextView::moveWordRightAndModifySelection() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::moveWordRightAndModifySelection();
    extendCaretsForward(EnumerationUnit::Words);
}

void MultiCursorTextView::moveWordForwardAndModifySelection() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::moveWordForwardAndModifySelection();
    extendCaretsForward(EnumerationUnit::Words);
}

// The paragraph commands that extend come in two names per direction. They differ only in the base
// method used for a single selection; with several carets both names run the same extension.
void MultiCursorTextView::moveToBeginningOfParagraphAndModifySelection() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::moveToBeginningOfParagraphAndModifySelection();
    extendCaretsBackward(EnumerationUnit::Paragraphs);
}

void MultiCursorTextView::moveParagraphBackwardAndModifySelection() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::moveParagraphBackwardAndModifySelection();
    extendCaretsBackward(EnumerationUnit::Paragraphs);
}

void MultiCursorTextView::moveToEndOfParagraphAndModifySelection() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::moveToEndOfParagraphAndModifySelection();
    extendCaretsForward(EnumerationUnit::Paragraphs);
}

void MultiCursorTextView::moveParagraphForwardAndModifySelection() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::moveParagraphForwardAndModifySelection();
    extendCaretsForward(EnumerationUnit::Paragraphs);
}

// --- Vertical moves ----------------------------------------------------------------------------

std::optional<std::int64_t> MultiCursorTextView::verticalTarget(Range entry,
                                                                LineDirection direction) {
    LayoutManager* manager = layoutManager();
    const QRectF box = manager->boundingRectForGlyphRange(entry, textContainer());
    if (direction == LineDirection::Up) {
        // Vertical positions grow downwards from 0. A box whose top is 0 would be probed at -1, so
        // there is no line above; one whose top is 16 is probed at 15, inside the line above.
        if (box.top() - 1 < 0)
            return std::nullopt;
        return glyphAtPoint(QPointF(box.left(), box.top() - 1));
    }
    // The box of the whole text tells where the last line ends. An entry whose bottom is 32 in
    // text that ends at 48 is probed at 33; one whose bottom is 48 has nothing below it.
    const QRectF all =
        manager->boundingRectForGlyphRange(Range(0, manager->numberOfGlyphs()), textContainer());
    if (all.bottom() <= box.bottom() + 1)
        return std::nullopt;
    return glyphAtPoint(QPointF(box.left(), box.bottom() + 1));
}

// Carets on the first line leave the set while the others go up. With one caret on the first line
// and one on the second, a single entry remains and multi-caret mode ends.
void MultiCursorTextView::moveUp() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::moveUp();
    moveEachCaret([this](Range entry) -> std::optional<Range> {
        const auto target = verticalTarget(entry, LineDirection::Up);
        return target ? std::optional<Range>(Range(*target, 0)) : std::nullopt;
    });
}

void MultiCursorTextView::moveDown() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::moveDown();
    // The probe starts below the entry's whole box, so a selection spanning several lines moves to
    // the line under its last one.
    moveEachCaret([this](Range entry) -> std::optional<Range> {
        const auto target = verticalTarget(entry, LineDirection::Down);
        return target ? std::optional<Range>(Range(*target, 0)) : std::nullopt;
    });
}

void MultiCursorTextView::moveUpAndModifySelection() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::moveUpAndModifySelection();
    moveEachCaret([this](Range entry) -> std::optional<Range> {
        const auto target = verticalTarget(entry, LineDirection::Up);
        // The end stays fixed and the start takes the glyph above. The bounds are put in order, so
        // the range is well formed wherever the probe lands.
        return target ? std::optional<Range>(between(*target, entry.end())) : std::nullopt;
    });
}

void MultiCursorTextView::moveDownAndModifySelection() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::moveDownAndModifySelection();
    // Here the start is the fixed side, and the glyph found below the entry's box becomes the new
    // end.
    moveEachCaret([this](Range entry) -> std::optional<Range> {
        const auto target = verticalTarget(entry, LineDirection::Down);
        return target ? std::optional<Range>(between(entry.location, *target)) : std::nullopt;
    });
}

// --- Line bounds ---------------------------------------------------------------------------------

std::int64_t MultiCursorTextView::glyphAtPoint(const QPointF& point) {
    return layoutManager()->glyphIndexForPoint(point, textContainer());
}

// A glyph index cannot name the place after the last glyph, so this adds it. If the point falls on
// the last glyph but outside its box, the glyph count is returned. With 10 glyphs, index 9 and a
// point to the right of that glyph give 10, while a point inside it gives 9.
std::int64_t MultiCursorTextView::glyphIndexWithEndRule(const QPointF& point) {
    LayoutManager* manager = layoutManager();
    const std::int64_t glyphs = manager->numberOfGlyphs();
    const std::int64_t index = glyphAtPoint(point);
    if (index + 1 >= glyphs &&
        !manager->boundingRectForGlyphRange(Range(index, 1), textContainer()).contains(point))
        return glyphs;
    return index;
}

// Finds the start of a line by taking the fragment that holds a glyph and asking for the glyph at
// its top left corner. A fragment is one laid-out line, so a wrapped paragraph has several starts.
std::int64_t MultiCursorTextView::lineStart(std::int64_t location) {
    LayoutManager* manager = layoutManager();
    const std::int64_t glyphs = manager->numberOfGlyphs();
    // The glyph before the caret, so a caret at the start of a fragment measures the one above.
    std::int64_t glyph = std::max<std::int64_t>(location - 1, 0);
    // Keeps the index on an existing glyph when the location lies beyond the text. With no glyphs
    // at all there is nothing to hold it to, and 0 is passed on.
    if (glyph >= glyphs && glyphs >= 1)
        glyph = glyphs - 1;
    const QRectF line = manager->lineFragmentRectForGlyphAtIndex(glyph);
    return glyphAtPoint(line.topLeft());
}

// Looks up the glyph at the far end of the fragment. The end rule lets a caret on the last line
// reach the place after the last glyph instead of stopping before it.
std::int64_t MultiCursorTextView::lineEnd(std::int64_t location) {
    const QRectF line = layoutManager()->lineFragmentRectForGlyphAtIndex(location);
    // The right and bottom edges belong to the outside of the fragment, so the point is moved in
    // by one to stay on this line rather than touch the next.
    return glyphIndexWithEndRule(QPointF(line.right() - 1, line.bottom() - 1));
}

void MultiCursorTextView::moveToBeginningOfLine() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::moveToBeginningOfLine();
    moveEachCaret([this](Range entry) -> std::optional<Range> {
        // The smaller value keeps a move to the beginning from ever landing after the entry's end.
        return Range(std::min(entry.end(), lineStart(entry.location)), 0);
    });
}

void MultiCursorTextView::moveToEndOfLine() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::moveToEndOfLine();
    moveEachCaret([this](Range entry) -> std::optional<Range> {
        // The larger value keeps a move to the end from going backwards: a caret at 12 whose
        // measured line end is 10 stays at 12.
        return Range(std::max(entry.location, lineEnd(entry.location)), 0);
    });
}

void MultiCursorTextView::moveToLeftEndOfLine() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::moveToLeftEndOfLine();
    // With several carets the left end is taken as the beginning whatever the writing direction; a
    // single selection leaves that choice to the standard view.
    moveToBeginningOfLine();
}

void MultiCursorTextView::moveToRightEndOfLine() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::moveToRightEndOfLine();
    moveToEndOfLine();
}

void MultiCursorTextView::moveToBeginningOfLineAndModifySelection() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::moveToBeginningOfLineAndModifySelection();
    moveEachCaret([this](Range entry) -> std::optional<Range> {
        // The line is found from the entry's start, and its end is kept, so a selection over
        // several lines grows to the beginning of its first line.
        return between(lineStart(entry.location), entry.end());
    });
}

void MultiCursorTextView::moveToEndOfLineAndModifySelection() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::moveToEndOfLineAndModifySelection();
    moveEachCaret([this](Range entry) -> std::optional<Range> {
        // The line end is measured from the entry's start as well. For a selection that runs past
        // that line, the new end is the first line's end.
        return between(entry.location, lineEnd(entry.location));
    });
}

void MultiCursorTextView::moveToLeftEndOfLineAndModifySelection() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::moveToLeftEndOfLineAndModifySelection();
    moveToBeginningOfLineAndModifySelection();
}

void MultiCursorTextView::moveToRightEndOfLineAndModifySelection() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::moveToRightEndOfLineAndModifySelection();
    moveToEndOfLineAndModifySelection();
}

// --- Pages and document ---------------------------------------------------------------------

void MultiCursorTextView::extendByPage(PageDirection direction) {
    // The view is its own scroll view, so a page is always there to measure. Our
    // verticalPageScroll is the distance a page move scrolls (the visible height
    // less the overlap kept), which is the page the carets move by.
    const double page = verticalPageScroll();
    // Vertical positions grow downwards, so paging up needs a negative distance.
    const double offset = direction == PageDirection::Down ? page : -page;
    moveEachCaret([this, direction, offset](Range entry) -> std::optional<Range> {
        const QRectF line = layoutManager()->lineFragmentRectForGlyphAtIndex(entry.location);
        // The probe starts from the fragment's left edge and not from the caret's own column, so
        // the target lies at the left of the line one page away. The end rule lets a page that
        // runs past the text reach its very end.
        const std::int64_t target = glyphIndexWithEndRule(line.topLeft() + QPointF(0, offset));
        return direction == PageDirection::Down ? between(entry.location, target)
                                                : between(target, entry.end());
    });
    // The view scrolls once for the whole set, after the new ranges are applied. Scrolling inside
    // the loop would move it once per caret.
    if (direction == PageDirection::Down)
        scrollPageDown();
    else
        scrollPageUp();
}

void MultiCursorTextView::pageDownAndModifySelection() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::pageDownAndModifySelection();
    extendByPage(PageDirection::Down);
}

void MultiCursorTextView::pageUpAndModifySelection() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::pageUpAndModifySelection();
    extendByPage(PageDirection::Up);
}

void MultiCursorTextView::moveToEndOfDocumentAndModifySelection() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::moveToEndOfDocumentAndModifySelection();
    // Everything from the first entry in the set to the end of the text becomes one range, so the
    // other entries are swallowed and multi-caret mode ends.
    const Range first = multiCursorSelectedRanges_->front();
    applyCursorRanges({between(first.location, layoutManager()->numberOfGlyphs())});
    scrollToEndOfDocument();
}

void MultiCursorTextView::moveToBeginningOfDocumentAndModifySelection() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::moveToBeginningOfDocumentAndModifySelection();
    // The last entry in the set gives the fixed end here, and the single range from 0 again ends
    // multi-caret mode.
    const Range last = multiCursorSelectedRanges_->back();
    applyCursorRanges({between(0, last.end())});
    scrollToBeginningOfDocument();
}

// --- Adding carets with the arrow keys ----------------------------------------------------------

bool MultiCursorTextView::isAddCaretKey(const QKeyEvent& event) {
    // Only these four modifiers are compared. Qt also reports a keypad modifier, which it sets for
    // arrow keys on macOS, and leaving it in would make the exact comparison below fail.
    const Qt::KeyboardModifiers modifiers =
        event.modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return modifiers == (Qt::ShiftModifier | Qt::ControlModifier) &&
           (event.key() == Qt::Key_Down || event.key() == Qt::Key_Up);
}

// Adds a caret one line below or above the entry at the back of the set. The new caret goes to the
// back, so pressing the key again can carry on from it. In single-selection mode the list starts
// from the standard selection, and the second entry is what begins multi-caret mode.
bool MultiCursorTextView::addCaretForArrowKey(const QKeyEvent& event) {
    if (!isAddCaretKey(event))
        return false;
    std::vector<Range> ranges = multiCursorSelectedRanges();
    const std::int64_t last = ranges.back().location;
    const std::optional<std::int64_t> location =
        event.key() == Qt::Key_Down ? caretLocationBelow(last) : caretLocationAbove(last);
    // With no line that way nothing changes and the key counts as unhandled, so keyPressEvent
    // passes it to the standard view.
    if (!location)
        return false;
    ranges.emplace_back(*location, 0);
    applyCursorRanges(ranges);
    return true;
}

// Probes at the caret's bottom edge, where the next line begins, and returns the glyph found
// there. None means the caret is already on the last line.
std::optional<std::int64_t> MultiCursorTextView::caretLocationBelow(std::int64_t location) {
    LayoutManager* manager = layoutManager();
    const QRectF caret = manager->boundingRectForGlyphRange(Range(location, 0), textContainer());
    const std::int64_t glyph = glyphAtPoint(QPointF(caret.left(), caret.bottom()));
    const QRectF box = manager->boundingRectForGlyphRange(Range(glyph, 1), textContainer());
    // A point below the text can still answer with a glyph of the caret's own line. An equal top
    // edge shows that, and no caret is added.
    if (box.top() == caret.top())
        return std::nullopt;
    // When the line below is the last and ends left of the caret, the new caret goes after its
    // last glyph. With 21 glyphs, glyph 20 ending at 40 and the caret at 60, the result is 21 and
    // not 20.
    if (glyph + 1 == manager->numberOfGlyphs() && box.right() <= caret.left())
        return glyph + 1;
    return glyph;
}

std::optional<std::int64_t> MultiCursorTextView::caretLocationAbove(std::int64_t location) {
    LayoutManager* manager = layoutManager();
    const QRectF caret = manager->boundingRectForGlyphRange(Range(location, 0), textContainer());
    const std::int64_t glyph = glyphAtPoint(QPointF(caret.left(), caret.top() - 1));
    // As below, a glyph with the caret's own top edge means the probe found no other line.
    if (manager->boundingRectForGlyphRange(Range(glyph, 1), textContainer()).top() == caret.top())
        return std::nullopt;
    return glyph;
}

bool MultiCursorTextView::event(QEvent* event) {
    // The add-caret keys belong to the view before any shortcut of the window.
    if (event->type() == QEvent::ShortcutOverride &&
        isAddCaretKey(static_cast<const QKeyEvent&>(*event))) {
        // Accepting a ShortcutOverride tells Qt to deliver the key as an ordinary key press, which
        // then arrives in keyPressEvent and adds the caret.
        event->accept();
        return true;
    }
    return TextSelectionTextView::event(event);
}

void MultiCursorTextView::keyPressEvent(QKeyEvent* event) {
    if (addCaretForArrowKey(*event)) {
        event->accept();
        return;
    }
    TextSelectionTextView::keyPressEvent(event);
}

} // namespace quillmar
