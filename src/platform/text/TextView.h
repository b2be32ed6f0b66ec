#pragma once

#include "platform/core/Range.h"
#include "platform/core/SplitText.h"
#include "platform/text/AttributedString.h"
#include "platform/text/ClickCounter.h"
#include "platform/text/TextAttributes.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QMimeData;

namespace quillmar {

class LayoutManager;
class TextContainer;
class TextStorage;
class TextViewDelegate;
class UndoManager;

enum class SelectionAffinity { Upstream, Downstream };
enum class SelectionGranularity { Character, Word, Paragraph };

// An editable view of a text storage: a scroll area whose viewport shows the
// first text container of a layout manager. It draws only the visible area
// (layout is lazy below it), keeps several selected ranges, runs the standard
// editing commands by name, and makes every change through one protocol:
// shouldChangeTextInRange (delegate, editability, undo registration), the
// storage's replace, then didChangeText.
//
// Coordinates: "document" coordinates have their origin at the top left of the
// whole text view (scrolling moves the viewport over them); the text container
// sits at textContainerOrigin() inside it.
class TextView : public QAbstractScrollArea {
    Q_OBJECT

public:
    // A view with a text system of its own: a plain storage, a layout manager
    // and a container that tracks the view's width.
    explicit TextView(QWidget* parent = nullptr);
    // A view of a container that already belongs to a layout manager (which may
    // be replaced later); the view does not own them.
    explicit TextView(TextContainer* container, QWidget* parent = nullptr);
    ~TextView() override;

    TextStorage* textStorage() const;
    LayoutManager* layoutManager() const;
    TextContainer* textContainer() const { return container_; }
    // The whole text as one string; a storage that edits in place gathers it
    // first, so code that runs on every keystroke reads what it needs through
    // the three below instead.
    const QString& string() const;
    std::int64_t textLength() const;
    // Valid until the next change of the text or the next string().
    SplitText characters() const;
    // The units of the range, clamped to the text.
    QString textIn(Range range) const;
    // Replaces the whole text (in the typing attributes), puts the caret at its
    // start and clears undo.
    void setString(const QString& text);

    QSizeF textContainerInset() const { return inset_; }
    // Moves the text within the view; subclasses override to follow the
    // text's origin (calling the base).
    virtual void setTextContainerInset(QSizeF inset);
    QPointF textContainerOrigin() const { return {inset_.width(), inset_.height()}; }
    bool isEditable() const { return editable_; }
    void setEditable(bool editable) { editable_ = editable; }
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool selectable) { selectable_ = selectable; }
    TextViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TextViewDelegate* delegate) { delegate_ = delegate; }

    // --- Selection -----------------------------------------------------------
    // Sorted, without overlaps; a single empty range is the caret.
    const std::vector<Range>& selectedRanges() const { return selectedRanges_; }
    Range selectedRange() const { return selectedRanges_.front(); }
    // Both short forms go through the long form, which subclasses override.
    void setSelectedRange(Range range);
    void setSelectedRanges(const std::vector<Range>& ranges);
    virtual void setSelectedRanges(const std::vector<Range>& ranges, SelectionAffinity affinity,
                                   bool stillSelecting);
    SelectionAffinity selectionAffinity() const { return affinity_; }
    virtual Range selectionRangeForProposedRange(Range proposed,
                                                 SelectionGranularity granularity) const;
    // Sorts, clips to the text and merges the ranges; drops empty ones when
    // others remain (the first empty range survives when all are empty).
    static std::vector<Range> normalizedRanges(std::vector<Range> ranges, std::int64_t length);

    // --- Insertion point -------------------------------------------------------
    // The palette's text colour until one is set, so that it follows the theme.
    QColor insertionPointColor() const;
    virtual void setInsertionPointColor(const QColor& color);
    // Drawn for a single empty selection while the view has focus and no marked text.
    bool shouldDrawInsertionPoint() const;
    virtual void updateInsertionPointStateAndRestartTimer(bool restartFlag);
    // The caret's rectangle in document coordinates.
    QRectF insertionPointRect() const;

    // --- Editing protocol --------------------------------------------------------
    // Asks the delegate, refuses when not editable, and registers undo for the
    // change (typing bursts coalesce into one step). Null replacement: attributes only.
    virtual bool shouldChangeTextInRange(Range range, const QString* replacement);
    // Tells the delegate and observers that the text changed.
    virtual void didChangeText();
    // Inserts typed or committed text in the typing attributes at the selection,
    // or over replacementRange when given.
    virtual void insertText(const QString& text, Range replacementRange = Range::notFound());
    // Replaces characters through the protocol; false when refused.
    bool replaceCharacters(Range range, const QString& text);
    const Attributes& typingAttributes() const { return typingAttributes_; }
    void setTypingAttributes(const Attributes& attributes) { typingAttributes_ = attributes; }
    // The paragraph style of new text: typing uses it wherever the text
    // before the caret has no paragraph style of its own.
    std::optional<ParagraphStyle> defaultParagraphStyle() const { return defaultParagraphStyle_; }
    void setDefaultParagraphStyle(std::optional<ParagraphStyle> style);
    // The font of the whole text and of typing.
    void setTextFont(const QFont& font);
    // Selections are filled in the emphasized colour while the view has the
    // focus in the active window, else in the unemphasized colour.
    QColor selectionBackgroundColor() const;
    // The selected-text background colour; the palette's highlight when the
    // selected-text attributes give none.
    QColor emphasizedSelectionColor() const;
    QColor unemphasizedSelectionColor() const;
    const Attributes& selectedTextAttributes() const { return selectedTextAttributes_; }
    void setSelectedTextAttributes(const Attributes& attributes);
    const Attributes& linkTextAttributes() const { return linkTextAttributes_; }
    void setLinkTextAttributes(const Attributes& attributes);
    UndoManager* undoManager() const { return undoManager_; }
    // Called by the container when another layout manager took it over.
    void textContainerChangedLayoutManager();

    // --- Marked text (input methods) ------------------------------------------------
    virtual void setMarkedText(const QString& text, Range selectedRange, Range replacementRange);
    virtual void unmarkText();
    bool hasMarkedText() const { return markedRange_.has_value(); }
    Range markedRange() const { return markedRange_.value_or(Range::notFound()); }

    // --- Commands ----------------------------------------------------------------
    // Runs the command of that name (after offering it to the delegate); an
    // unknown command beeps. Returns whether a command ran.
    virtual bool doCommand(const QString& name);
    static bool isKnownCommand(const QString& name);

    virtual void moveLeft();
    virtual void moveRight();
    virtual void moveBackward();
    virtual void moveForward();
    virtual void moveWordLeft();
    virtual void moveWordRight();
    virtual void moveWordBackward();
    virtual void moveWordForward();
    virtual void moveUp();
    virtual void moveDown();
    virtual void moveToBeginningOfLine();
    virtual void moveToEndOfLine();
    virtual void moveToLeftEndOfLine();
    virtual void moveToRightEndOfLine();
    virtual void moveToBeginningOfParagraph();
    virtual void moveToEndOfParagraph();
    virtual void moveToBeginningOfDocument();
    virtual void moveToEndOfDocument();
    virtual void pageUp();
    virtual void pageDown();
    virtual void moveLeftAndModifySelection();
    virtual void moveRightAndModifySelection();
    virtual void moveBackwardAndModifySelection();
    virtual void moveForwardAndModifySelection();
    virtual void moveWordLeftAndModifySelection();
    virtual void moveWordRightAndModifySelection();
    virtual void moveWordBackwardAndModifySelection();
    virtual void moveWordForwardAndModifySelection();
    virtual void moveUpAndModifySelection();
    virtual void moveDownAndModifySelection();
    virtual void moveToBeginningOfLineAndModifySelection();
    virtual void moveToEndOfLineAndModifySelection();
    virtual void moveToLeftEndOfLineAndModifySelection();
    virtual void moveToRightEndOfLineAndModifySelection();
    virtual void moveToBeginningOfParagraphAndModifySelection();
    virtual void moveToEndOfParagraphAndModifySelection();
    virtual void moveParagraphBackwardAndModifySelection();
    virtual void moveParagraphForwardAndModifySelection();
    virtual void moveToBeginningOfDocumentAndModifySelection();
    virtual void moveToEndOfDocumentAndModifySelection();
    virtual void pageUpAndModifySelection();
    virtual void pageDownAndModifySelection();
    virtual void scrollPageUp();
    virtual void scrollPageDown();
    virtual void scrollToBeginningOfDocument();
    virtual void scrollToEndOfDocument();
    virtual void selectAll();
    virtual void selectWord();
    virtual void selectParagraph();
    virtual void insertNewline();
    virtual void insertParagraphSeparator();
    virtual void insertLineBreak();
    virtual void insertContainerBreak();
    virtual void insertTab();
    virtual void insertTabIgnoringFieldEditor();
    virtual void insertBacktab();
    // Reachable by name for views that indent; this view has no indentation of its own.
    virtual void indent();
    virtual void insertSingleQuoteIgnoringSubstitution();
    virtual void insertDoubleQuoteIgnoringSubstitution();
    virtual void deleteForward();
    virtual void deleteBackward();
    virtual void deleteSelection(); // the "delete" command
    virtual void deleteWordForward();
    virtual void deleteWordBackward();
    virtual void deleteToEndOfParagraph();
    virtual void deleteToBeginningOfParagraph();
    virtual void deleteToEndOfLine();
    virtual void deleteToBeginningOfLine();
    virtual void deleteBackwardByDecomposingPreviousCharacter();
    virtual void transpose();
    virtual void uppercaseWord();
    virtual void lowercaseWord();
    virtual void capitalizeWord();
    virtual void copy();
    virtual void cut();
    virtual void paste();
    virtual void cancelOperation();
    virtual void undo();
    virtual void redo();

    // --- Geometry and scrolling ----------------------------------------------------
    // The insertion index nearest a point in document coordinates.
    std::int64_t characterIndexForInsertionAtPoint(const QPointF& point);
    QRectF documentVisibleRect() const;
    double verticalPageScroll() const;
    void scrollRangeToVisible(Range range);
    void scrollToPoint(const QPointF& point);
    // Runs change (a relayout that may move every estimated height above the
    // visible text) and scrolls so that the line at the top of the view stays
    // where it was. When change replaces the text, mapTopLine is given the
    // top line's location in the old text, after change, and tells where it
    // is in the new one (having laid out the text above it, where that is
    // wanted).
    void keepingTopLine(const std::function<void()>& change,
                        const std::function<std::int64_t(std::int64_t)>& mapTopLine = {});
    // Scrolls towards a viewport point that lies above or below the visible
    // area, by how far it lies outside; answers whether the view scrolled.
    bool autoscroll(const QPointF& viewportPoint);
    // How often a drag selection whose pointer rests past the top or bottom
    // edge scrolls on (tests shorten it).
    void setAutoscrollInterval(int milliseconds) { autoscrollTimer_.setInterval(milliseconds); }
    // The height of the text plus the insets.
    double documentHeight() const;

    // --- Frame -------------------------------------------------------------------------
    // The size of the whole view in document coordinates: as wide as the
    // visible area and as tall as the text with its insets, but at least the
    // visible height and at most maxSize's height. The view resizes itself
    // vertically with its content through setFrameSize, which subclasses
    // override to follow size changes (calling the base).
    QSizeF frameSize() const { return frameSize_; }
    virtual void setFrameSize(const QSizeF& size);
    QSizeF maxSize() const { return maxSize_; }
    void setMaxSize(const QSizeF& size);
    // Sets the frame to the size the content asks for, when that differs.
    void sizeToFit();

    // --- Find indicator ----------------------------------------------------------------
    // Flashes a highlight over the range for a moment and scrolls it into
    // view; a range that does not lie inside the text shows nothing. Editing
    // the text takes the highlight away early.
    virtual void showFindIndicatorForRange(Range range);
    // The range highlighted now, or notFound.
    Range findIndicatorRange() const { return findIndicatorRange_.value_or(Range::notFound()); }
    // How long the highlight stays (tests shorten it).
    void setFindIndicatorDuration(int milliseconds) {
        findIndicatorTimer_.setInterval(milliseconds);
    }

    // --- Hosted widgets ----------------------------------------------------------------
    // Shows a widget over the text at a frame in document coordinates; it
    // scrolls with the text and takes the mouse where it lies.
    void addSubview(QWidget* widget, const QRectF& frame);
    void setSubviewFrame(QWidget* widget, const QRectF& frame);
    QRectF subviewFrame(QWidget* widget) const;
    void removeSubview(QWidget* widget);

    // --- Drawing -------------------------------------------------------------------
    // Draws the dirty rectangle (document coordinates): background, text
    // backgrounds and selections, glyphs, marked-text underline, caret.
    virtual void drawRect(QPainter& painter, const QRectF& dirtyRect);
    virtual void drawViewBackgroundInRect(QPainter& painter, const QRectF& rect);
    virtual void setNeedsDisplayInRect(const QRectF& rect, bool avoidAdditionalLayout = false);
    // Called before every drawing pass, and with the visible rectangle whenever
    // scrolling shows new content (document coordinates).
    virtual void viewWillDraw() {}
    virtual void prepareContentInRect(const QRectF&) {}
    // Called when the view is shown again after it (or a parent) was hidden.
    virtual void viewDidUnhide() {}
    void setNeedsDisplay();
    // The palette's base colour until one is set, so that it follows the theme.
    QColor backgroundColor() const;
    void setBackgroundColor(const QColor& color);

signals:
    void selectionDidChange();
    void textDidChange();

protected:
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The text a drop inserts: plain text, or the dropped files' and links' addresses.
    virtual QString textForDrop(const QMimeData& data) const;
    // The menu of a context click: Cut, Copy, Paste and Select All; none for no menu.
    virtual std::unique_ptr<QMenu> menuForEvent(const QContextMenuEvent& event);

    // Called after an edit of the text (by this view or from outside: a drop, a
    // rewrite by a hosted widget, undo) moved the selection with the text, once
    // the layout manager has taken the edit in. editedRange is in the new
    // text; the old text had editedRange.length - changeInLength units there.
    virtual void selectionDidMoveWithEdit(Range /*editedRange*/, std::int64_t /*changeInLength*/) {}

    // The caret or moving end of the selection, and the fixed end.
    std::int64_t selectionHead() const { return head_; }
    std::int64_t selectionAnchor() const { return anchor_; }
    // Selects anchor..head (either order) and scrolls the head into view.
    void selectFromAnchor(std::int64_t anchor, std::int64_t head);
    // Moves the caret, or extends the selection's moving end, to index.
    void moveHead(std::int64_t index, bool extend);
    // The same for vertical moves, which keep the goal column.
    void moveHeadVertically(std::int64_t index, bool extend);

private:
    void setUp();
    // The scroll bar's range from the frame's height and the visible height.
    void updateScrollRange();
    void updateContainerWidth();
    // Extends a drag selection to the text under a viewport point.
    void extendDragSelection(const QPointF& viewportPoint);
    void autoscrollStep();
    void hideFindIndicator();
    QPointF documentPoint(const QPointF& viewportPoint) const;
    QRectF viewportRect(const QRectF& documentRect) const;
    // Neighbouring positions by the text's rules.
    std::int64_t previousCluster(std::int64_t index) const;
    std::int64_t nextCluster(std::int64_t index) const;
    Range lineRangeAt(std::int64_t index, bool upstream);
    std::int64_t verticalMove(std::int64_t from, double distance);
    std::int64_t paragraphStartBefore(std::int64_t index) const;
    std::int64_t paragraphEndAfter(std::int64_t index) const;
    void deleteRange(Range range);
    // The range a deletion command removes: the selection when there is one.
    Range deletionRange(Range caretRange) const;
    void changeCaseOfWord(int mode);
    void breakTypingRun();
    void refreshTypingAttributes();
    void blink();
    void handleLayoutInvalidated();
    Range paragraphRangeAt(std::int64_t index) const;
    void observeStorage();
    void storageDidProcessEditing(std::int64_t mask, Range range, std::int64_t delta);
    void registerUndoForChange(Range range, const QString& replacement);
    // Replaces characters with attributed text through the protocol (undo uses it).
    bool replaceAttributed(Range range, const AttributedString& text);
    // Puts the text a composition replaced back, silently; answers its range.
    Range restoreMarkedOriginal();
    void handlePress(const QPointF& point, Qt::KeyboardModifiers modifiers);
    void startTextDrag();
    void placeSubviews();
    // The box of a range in document coordinates (it lays the range out).
    QRectF rangeBox(Range range);
    // Prepares a rectangle of the document (document coordinates) as a
    // drawing pass does: viewWillDraw, its layout, the frame fitted anew.
    void layOutForDrawing(const QRectF& rect);

    std::shared_ptr<TextStorage> ownedStorage_;
    std::unique_ptr<LayoutManager> ownedLayoutManager_;
    std::unique_ptr<TextContainer> ownedContainer_;
    TextContainer* container_ = nullptr;
    UndoManager* undoManager_ = nullptr;
    TextViewDelegate* delegate_ = nullptr;
    QSizeF inset_;
    QSizeF frameSize_;
    QSizeF maxSize_;
    bool editable_ = true;
    bool selectable_ = true;

    std::vector<Range> selectedRanges_{Range()};
    SelectionAffinity affinity_ = SelectionAffinity::Downstream;
    std::int64_t anchor_ = 0;
    std::int64_t head_ = 0;
    // The x the caret keeps through vertical moves, in container coordinates.
    std::optional<double> goalX_;
    bool keepGoalColumn_ = false;

    Attributes typingAttributes_;
    std::optional<ParagraphStyle> defaultParagraphStyle_;
    Attributes selectedTextAttributes_;
    Attributes linkTextAttributes_;
    std::optional<QColor> insertionPointColor_;
    std::optional<QColor> backgroundColor_;

    // Typing coalesces into one undo step while it continues at its end.
    struct TypingRun;
    std::shared_ptr<TypingRun> typingRun_;
    bool typing_ = false;
    bool applyingUndo_ = false;

    std::optional<Range> markedRange_;
    AttributedString markedOriginal_;
    TextStorage* observedStorage_ = nullptr;
    QMetaObject::Connection storageConnection_;
    QMetaObject::Connection layoutConnection_;
    // The unit of a double or triple click that a drag extends from.
    Range anchorRange_;

    QTimer blinkTimer_;
    bool caretVisible_ = true;
    ClickCounter clicks_;
    SelectionGranularity dragGranularity_ = SelectionGranularity::Character;
    bool dragging_ = false;
    bool shownBefore_ = false;
    // Where the pointer of a drag selection last was, in viewport coordinates.
    QPointF dragPoint_;
    QTimer autoscrollTimer_;
    std::optional<Range> findIndicatorRange_;
    QTimer findIndicatorTimer_;
    // A press inside the selection may start dragging the selected text.
    bool pendingTextDrag_ = false;
    bool movedByOwnDrop_ = false;
    std::optional<std::int64_t> dropIndex_;
    // An edit that moved the selection, reported once layout has caught up.
    struct SelectionMove {
        Range editedRange;
        std::int64_t changeInLength = 0;
    };
    std::optional<SelectionMove> pendingSelectionMove_;
    struct Subview {
        QPointer<QWidget> widget;
        QRectF frame;
    };
    std::vector<Subview> subviews_;
};

} // namespace quillmar
