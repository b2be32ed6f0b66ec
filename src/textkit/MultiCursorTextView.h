#pragma once

#include "textkit/TextSelectionTextView.h"
#include "textkit/TextUnitSearch.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

class QKeyEvent;
class QMouseEvent;

namespace quillmar {

// The mouse gesture that an add-caret or rectangle click started.
struct OptionDrag {
    QPointF start;                  // view (document) coordinates
    std::optional<QPointF> current; // absent until the first drag event
    friend bool operator==(const OptionDrag&, const OptionDrag&) = default;
};
struct ControlShiftDrag {
    std::size_t index = 0; // of the added caret in the caret set
    EnumerationUnit unit = EnumerationUnit::ComposedCharacterSequences;
    friend bool operator==(const ControlShiftDrag&, const ControlShiftDrag&) = default;
};
using DragType = std::variant<OptionDrag, ControlShiftDrag>;

// A text view with several carets and selections at once. Beside the text
// view's own selection, which cannot keep empty ranges once it holds more than
// one, it stores its caret set: absent in single-selection mode, otherwise two
// or more ranges (carets are empty ranges) in the order the commands keep.
// Every command acts on every entry, computes the new set and applies it once
// through applyCursorRanges; an edit at several carets is one undo step that
// puts the carets back. With one caret every command is the standard view's.
//
// In multi-caret mode the system insertion point is made clear (its colour is
// put aside) and this view draws and blinks a caret at every empty entry.
// Glyph and character indexes are the same positions in this text system.
class MultiCursorTextView : public TextSelectionTextView {
    Q_OBJECT

public:
    explicit MultiCursorTextView(TextContainer* container, QWidget* parent = nullptr);
    ~MultiCursorTextView() override;

    // --- Caret set -------------------------------------------------------------------
    // The caret set when present, else the text view's selected ranges.
    std::vector<Range> multiCursorSelectedRanges() const;
    const std::optional<std::vector<Range>>& storedMultiCursorSelectedRanges() const {
        return multiCursorSelectedRanges_;
    }
    // Stores the caret set as is: repaints the old and new carets and switches
    // the insertion point colour when the mode changes.
    void setMultiCursorSelectedRanges(std::optional<std::vector<Range>> ranges);
    // Makes the list the caret set: an empty list keeps the first selected
    // range, one range ends multi-caret mode. Every command goes through here.
    void applyCursorRanges(const std::vector<Range>& ranges);
    // The hook through which every new caret set and outside selection passes;
    // subclasses keep carets out of text they hide. Returns proposed here.
    virtual std::vector<Range> adjustedCursorRanges(const std::vector<Range>& proposed,
                                                    const std::vector<Range>& previous);
    void syncTextViewSelection(const std::vector<Range>& ranges);
    using TextSelectionTextView::setSelectedRanges;
    // Outside selection changes replace the caret set with what they select.
    void setSelectedRanges(const std::vector<Range>& ranges, SelectionAffinity affinity,
                           bool stillSelecting) override;

    const std::optional<DragType>& optionDrag() const { return optionDrag_; }
    bool caretVisible() const { return caretVisible_; }
    const QTimer& timer() const { return timer_; }
    const std::optional<std::vector<Range>>& cursorsBeforeMarkedText() const {
        return cursorsBeforeMarkedText_;
    }
    bool inUndoable() const { return inUndoable_; }
    bool settingMultiCursorSelectedRanges() const { return settingMultiCursorSelectedRanges_; }
    int tabStop() const { return tabStop_; }

    // --- Shared range operations ----------------------------------------------------
    // Replaces through the editing protocol inside one storage batch; false
    // when the change was refused.
    bool replaceText(Range range, const QString& text);
    // One end moved to a unit boundary: the start back to the start of the last
    // unit that begins before it, or the end on to the end of the first unit
    // after it. Unchanged when there is no such unit.
    Range rangeExtendedBackward(Range range, EnumerationUnit unit) const;
    Range rangeExtendedForward(Range range, EnumerationUnit unit) const;
    // Drops every element equal to its predecessor.
    static std::vector<Range> removeAdjacentDuplicates(std::vector<Range> ranges);
    static std::vector<std::int64_t> removeAdjacentDuplicates(std::vector<std::int64_t> values);
    // Sorted by location (stable, locations only), then without adjacent duplicates.
    static std::vector<Range> sortedCaretRanges(std::vector<Range> ranges);
    // The pixel-aligned rectangles of the carets this view draws (view coordinates).
    std::vector<QRectF> caretRects() const;
    std::optional<QRectF> viewRect(Range glyphRange) const;

    // --- Blink and colours -----------------------------------------------------------
    void updateInsertionPointStateAndRestartTimer(bool restartFlag) override;
    void scheduleCaretBlink(bool reveal);
    // In multi-caret mode only the saved colour changes; it shows when the mode ends.
    void setInsertionPointColor(const QColor& color) override;
    QColor caretColor() const override;
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

    // --- Movement ----------------------------------------------------------------------
    void moveLeft() override;
    void moveRight() override;
    void moveBackward() override;
    void moveForward() override;
    void moveWordLeft() override;
    void moveWordRight() override;
    void moveWordBackward() override;
    void moveWordForward() override;
    void moveToBeginningOfParagraph() override;
    void moveToEndOfParagraph() override;
    void moveUp() override;
    void moveDown() override;
    void moveToBeginningOfLine() override;
    void moveToEndOfLine() override;
    void moveToLeftEndOfLine() override;
    void moveToRightEndOfLine() override;
    void moveLeftAndModifySelection() override;
    void moveBackwardAndModifySelection() override;
    void moveRightAndModifySelection() override;
    void moveForwardAndModifySelection() override;
    void moveWordLeftAndModifySelection() override;
    void moveWordBackwardAndModifySelection() override;
    void moveWordRightAndModifySelection() override;
    void moveWordForwardAndModifySelection() override;
    void moveToBeginningOfParagraphAndModifySelection() override;
    void moveParagraphBackwardAndModifySelection() override;
    void moveToEndOfParagraphAndModifySelection() override;
    void moveParagraphForwardAndModifySelection() override;
    void moveUpAndModifySelection() override;
    void moveDownAndModifySelection() override;
    void moveToBeginningOfLineAndModifySelection() override;
    void moveToEndOfLineAndModifySelection() override;
    void moveToLeftEndOfLineAndModifySelection() override;
    void moveToRightEndOfLineAndModifySelection() override;
    void pageDownAndModifySelection() override;
    void pageUpAndModifySelection() override;
    void moveToBeginningOfDocumentAndModifySelection() override;
    void moveToEndOfDocumentAndModifySelection() override;

    // Adds a caret below or above the last entry for Ctrl+Shift+Down/Up;
    // false when the key is another or there is no line there.
    bool addCaretForArrowKey(const QKeyEvent& event);
    // The place at the same x on the next or previous line; none on the last
    // or first line.
    std::optional<std::int64_t> caretLocationBelow(std::int64_t location);
    std::optional<std::int64_t> caretLocationAbove(std::int64_t location);
    void moveCaretsBackward(EnumerationUnit unit);
    void moveCaretsForward(EnumerationUnit unit);
    void extendCaretsBackward(EnumerationUnit unit);
    void extendCaretsForward(EnumerationUnit unit);
    // Merges overlapping neighbours and applies the moved ranges.
    void finishCaretMove(const std::vector<Range>& ranges);

    // --- Editing -----------------------------------------------------------------------
    void insertText(const QString& text, Range replacementRange = Range::notFound()) override;
    void insertNewline() override;
    void insertParagraphSeparator() override;
    void insertLineBreak() override;
    void insertContainerBreak() override;
    void insertSingleQuoteIgnoringSubstitution() override;
    void insertDoubleQuoteIgnoringSubstitution() override;
    void insertTab() override;
    void insertTabIgnoringFieldEditor() override;
    void insertBacktab() override;
    // Four spaces at the start of every paragraph the ranges touch.
    void indent() override;
    void transpose() override;
    void uppercaseWord() override;
    void lowercaseWord() override;
    void capitalizeWord() override;

    // Runs the edit as one undo step whose undo also puts the caret set back;
    // inside an open frame it just runs. Without a caret set the edit is
    // grouped only when asked.
    void performUndoable(bool grouping, const std::function<void()>& edit);
    // Inserts the text at every range (ascending in the text) and leaves a
    // caret after each, in the order of the list.
    void insertText(const QString& text, const std::vector<Range>& carets);
    // Maps the caret set through one replacement (character units).
    void adjustCaretsForEdit(std::int64_t location, std::int64_t oldLength, std::int64_t newLength);
    // Sorted starts of the paragraphs that the ranges touch.
    std::vector<std::int64_t> paragraphStarts() const;
    void insertString(const QString& string, std::int64_t glyph);
    void removeIndentation();
    void transformWords(const std::function<QString(const QString&)>& transform);

    // --- Deletion ----------------------------------------------------------------------
    void deleteForward() override;
    void deleteBackward() override;
    void deleteSelection() override;
    void deleteWordForward() override;
    void deleteWordBackward() override;
    void deleteToEndOfParagraph() override;
    void deleteToBeginningOfParagraph() override;
    void deleteToEndOfLine() override;
    void deleteToBeginningOfLine() override;
    void deleteBackwardByDecomposingPreviousCharacter() override;
    // The caret set sorted with intersecting selections joined; none in
    // single-selection mode.
    std::optional<std::vector<Range>> normalizedCaretRanges() const;

    // --- Pasteboard and marked text ----------------------------------------------------
    // The clipboard format that keeps several selections apart: a JSON array
    // of the line count of each selection, beside the joined plain text.
    static const QString MultipleTextSelectionType;
    void copy() override;
    void cut() override;
    void paste() override;
    void cancelOperation() override;
    void setMarkedText(const QString& text, Range selectedRange, Range replacementRange) override;
    void unmarkText() override;
    void pasteSelections(const QString& text, const std::vector<std::int64_t>& lineCounts);
    void replaceCaret(std::size_t index, Range glyphRange);
    void commitMarkedText(const QString& text);
    void spreadCommittedText(const QString& text, const std::vector<Range>& carets);

    // --- Occurrences ---------------------------------------------------------------------
    void selectWord() override;
    void selectAllWords();
    virtual void selectAllOccurrences();

    // --- Mouse -----------------------------------------------------------------------------
    std::optional<std::size_t> addCaret(const QPointF& point);
    void expandCaret(const QPointF& point, EnumerationUnit unit);
    std::optional<Range> caretRange(const QPointF& point);
    std::vector<Range> lineRanges(Range glyphRange, const QRectF& rect);
    void selectRectangle(const QPointF& from, const QPointF& to);

protected:
    // An edit made outside this view's own commands (a drop, a rewrite by a
    // hosted widget, undo) carries the caret set along with the text.
    void selectionDidMoveWithEdit(Range editedRange, std::int64_t changeInLength) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class LineDirection { Up, Down };
    enum class PageDirection { Up, Down };
    // The per-entry frame of the unit, vertical and line moves: each entry
    // maps to a new range or leaves the set.
    void moveEachCaret(const std::function<std::optional<Range>(Range)>& move);
    void afterCharacterMove();
    std::optional<std::int64_t> verticalTarget(Range entry, LineDirection direction);
    std::int64_t lineStart(std::int64_t location);
    std::int64_t lineEnd(std::int64_t location);
    // The glyph at a point (container coordinates); a point on the boundary
    // of two glyphs of a line designates the one that starts there.
    std::int64_t glyphAtPoint(const QPointF& point);
    // The same, or the end of the text past the last glyph.
    std::int64_t glyphIndexWithEndRule(const QPointF& point);
    void extendByPage(PageDirection direction);
    // The shared procedure of the delete commands: span(a, length) gives the
    // start and end a caret at a deletes.
    void
    deleteAtCarets(const std::function<std::pair<std::int64_t, std::int64_t>(std::int64_t)>& span);
    std::int64_t clampedLocation(std::int64_t location) const;
    Range wordAtCaret(std::int64_t location) const;
    void selectWordsAtCarets();
    void addCaretClick(const QPointF& point, int clickCount);
    QPointF eventPoint(const QMouseEvent& event) const;
    static bool addCaretModifiers(Qt::KeyboardModifiers modifiers);
    static bool isAddCaretKey(const QKeyEvent& event);

    std::optional<DragType> optionDrag_;
    std::optional<QColor> savedInsertionPointColor_;
    bool caretVisible_ = true;
    QTimer timer_;
    bool blinkReveal_ = false;
    std::optional<std::vector<Range>> cursorsBeforeMarkedText_;
    bool inUndoable_ = false;
    std::optional<std::vector<Range>> multiCursorSelectedRanges_;
    bool settingMultiCursorSelectedRanges_ = false;
    int tabStop_ = 4;
    // Click counting of the add-caret and rectangle gestures.
    ClickCounter clicks_;
};

} // namespace quillmar
