/*
 * Implements a scrolling text widget over a storage, a layout manager and a container. Keys and
 * menu items become named commands, while typed and composed text goes through insertText. An
 * ordinary edit passes shouldChangeTextInRange, where the delegate may refuse it and undo is
 * registered, then reaches the storage and ends in didChangeText. The storage reports the edit
 * back so that the view can move its selection, and the layout manager's invalidation then refits
 * the scroll range and repaints. Events arrive in viewport coordinates and are shifted by the
 * scroll bar values into document coordinates. Heights may be estimates until text is laid out, so
 * scrolling and painting refit the frame afterwards.
 */
#include "platform/text/TextView.h"

#include "platform/core/TextBoundaries.h"
#include "platform/text/KeyBindings.h"
#include "platform/text/LayoutManager.h"
#include "platform/text/PlainTextStorage.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextViewDelegate.h"
#include "platform/text/UndoManager.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QShowEvent>
#include <algorithm>
#include <cmath>
#include <limits>

namespace quillmar {

namespace {

// The caret blinks at this half period.
constexpr int BlinkIntervalMs = 500;
// Scroll step of the arrows of the scroll bar.
constexpr int ScrollLineStep = 20;
// The part of the visible height a page move keeps in view.
constexpr double PageOverlap = 0.1;
// Scrolling to a range settles the layout around it at most this often; the
// estimates it replaces rarely take more than two or three.
constexpr int MaximumRevealPasses = 8;
// A drag selection past an edge scrolls on at this period while the pointer rests.
constexpr int AutoscrollIntervalMs = 30;
// How long the find indicator stays, and how it looks: a rounded yellow
// highlight a little larger than the text it marks.
constexpr int FindIndicatorDurationMs = 1000;
constexpr double FindIndicatorRadius = 3;
constexpr double FindIndicatorMargin = 1;
const QColor FindIndicatorColor(255, 222, 40);

// Whether a key press types its text: printable characters without Control,
// Alt or Meta. Alt with a letter belongs to the menu bar, whose titles it
// opens; characters of a third level (AltGr) come without Alt.
bool typesText(const QKeyEvent& event) {
    const QString text = event.text();
    // The empty check matters because all_of accepts an empty string, which is what a bare
    // modifier key gives. Surrogates are let through by name: half of a pair does not count as
    // printable on its own, so an emoji would otherwise be refused. Control characters, such as
    // the one Backspace carries, fail the test.
    return !text.isEmpty() &&
           !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
           std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c.isPrint() || c.isSurrogate(); });
}

} // namespace

// One undo step that can still grow. The undo action shares ownership of it with typingRun_, so
// lengthening inserted while typing goes on also changes what that action will take back.
struct TextView::TypingRun {
    // Where the new text stands now; undoing replaces this range.
    Range inserted;
    // What stood there before the change, attributes included; empty for a plain insertion.
    AttributedString original;
    // The selection at the time the run began, put back after undoing.
    std::vector<Range> selectionBefore;
};

// Builds a text system of its own. The container starts with width 0 and tracks the view, so setUp
// gives it its real width; container_ must point at it before setUp runs, which dereferences it.
TextView::TextView(QWidget* parent)
    : QAbstractScrollArea(parent) {
    ownedStorage_ = std::make_shared<PlainTextStorage>();
    ownedLayoutManager_ = std::make_unique<LayoutManager>();
    ownedLayoutManager_->setAllowsNonContiguousLayout(true);
    ownedContainer_ = std::make_unique<TextContainer>(QSizeF(0, TextContainer::UnlimitedHeight));
    ownedContainer_->setWidthTracksTextView(true);
    ownedLayoutManager_->addTextContainer(ownedContainer_.get());
    ownedLayoutManager_->setTextStorage(ownedStorage_);
    container_ = ownedContainer_.get();
    setUp();
}

// Joins a text system built elsewhere. The container is used but not owned, and setUp dereferences
// it at once, so it must not be null.
TextView::TextView(TextContainer* container, QWidget* parent)
    : QAbstractScrollArea(parent)
    , container_(container) {
    setUp();
}

TextView::~TextView() {
    // The text system may outlive the view, or be torn down with it: either way
    // it must not call back into a view being destroyed.
    disconnect(layoutConnection_);
    disconnect(storageConnection_);
    // The container may have been handed to another view in the meantime; that view's link must
    // stay.
    if (container_ && container_->textView() == this)
        container_->setTextView(nullptr);
}

// Shared by both constructors. The container is linked to the view first, and
// textContainerChangedLayoutManager comes last because it makes the connections and sizes the
// text, for which the size limit and the frame must already be set.
void TextView::setUp() {
    container_->setTextView(this);
    undoManager_ = new UndoManager(this);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setMouseTracking(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An empty document has no character to copy attributes from, so typing starts out with the
    // layout manager's default font.
    if (LayoutManager* manager = layoutManager())
        typingAttributes_ = Attributes{{AttributeName::Font, manager->defaultFont()}};
    blinkTimer_.setInterval(BlinkIntervalMs);
    connect(&blinkTimer_, &QTimer::timeout, this, [this] { blink(); });
    autoscrollTimer_.setInterval(AutoscrollIntervalMs);
    connect(&autoscrollTimer_, &QTimer::timeout, this, [this] { autoscrollStep(); });
    findIndicatorTimer_.setSingleShot(true);
    findIndicatorTimer_.setInterval(FindIndicatorDurationMs);
    connect(&findIndicatorTimer_, &QTimer::timeout, this, [this] { hideFindIndicator(); });
    // The largest double stands for no limit: sizeToFit takes the smaller of this height and the
    // wanted one.
    maxSize_ = QSizeF(std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
    // The container takes the visible width from the start, so the text is
    // never measured against a frame of no width.
    frameSize_ = QSizeF(viewport()->size());
    textContainerChangedLayoutManager();
}

// Looked up through the container on each call rather than cached, since the container can be
// moved to another layout manager. Callers have to expect null.
LayoutManager* TextView::layoutManager() const {
    return container_ ? container_->layoutManager() : nullptr;
}

TextStorage* TextView::textStorage() const {
    LayoutManager* manager = layoutManager();
    return manager ? manager->textStorage() : nullptr;
}

const QString& TextView::string() const {
    // The method returns a reference, so the case without a storage needs a string that outlives
    // the call.
    static const QString empty;
    TextStorage* storage = textStorage();
    return storage ? storage->string() : empty;
}

std::int64_t TextView::textLength() const {
    const TextStorage* storage = textStorage();
    return storage ? storage->length() : 0;
}

SplitText TextView::characters() const {
    const TextStorage* storage = textStorage();
    return storage ? storage->characters() : SplitText();
}

QString TextView::textIn(Range range) const {
    return characters().copy(range);
}

// Replaces the whole text without asking the delegate and without an undo step. The new text takes
// the current typing attributes.
void TextView::setString(const QString& text) {
    TextStorage* storage = textStorage();
    if (!storage)
        return;
    // The marked range and the typing run hold positions in the old text, so both go before the
    // text is swapped.
    markedRange_.reset();
    typingRun_.reset();
    storage->setAttributedString(AttributedString(text, typingAttributes_));
    // Recorded undo actions also refer to ranges of the old text and would be replayed against the
    // wrong characters.
    undoManager_->removeAllActions();
    setSelectedRange(Range());
    didChangeText();
}

// The inset narrows the container on both sides and adds to the document height, so the width is
// updated before the frame is fitted again.
void TextView::setTextContainerInset(QSizeF inset) {
    inset_ = inset;
    updateContainerWidth();
    sizeToFit();
    setNeedsDisplay();
}

// Follows the storage the layout manager currently uses. It runs on each layout invalidation, so
// the comparison with observedStorage_ makes the usual call cheap and avoids a second connection
// to the same storage, which would move the selection twice per edit.
void TextView::observeStorage() {
    TextStorage* storage = textStorage();
    if (storage == observedStorage_)
        return;
    disconnect(storageConnection_);
    observedStorage_ = storage;
    if (storage)
        storageConnection_ =
            connect(storage, &TextStorage::didProcessEditing, this,
                    [this](TextStorage::EditMask mask, Range range, std::int64_t delta) {
                        storageDidProcessEditing(mask, range, delta);
                    });
}

// Carries the selection along with an edit, whoever made it. It writes selectedRanges_ directly
// instead of calling setSelectedRanges, so an edit neither emits selectionDidChange from here nor
// ends the typing run that caused it. range covers the edited text after the change and delta is
// the change in length.
void TextView::storageDidProcessEditing(std::int64_t mask, Range range, std::int64_t delta) {
    // An edit of attributes alone moves no characters, so the selection and the find indicator can
    // stay.
    if (!(mask & TextStorage::EditedCharacters))
        return;
    hideFindIndicator();
    // Selections behind the edit move with the text; those inside end up after it.
    const std::int64_t oldEnd = range.end() - delta;
    std::vector<Range> moved;
    for (Range selected : selectedRanges_) {
        if (selected.location >= oldEnd)
            selected = selected.shifted(delta);
        else if (selected.end() > range.location)
            selected = Range::fromBounds(std::min(selected.location, range.location),
                                         std::max(range.end(), selected.end() + delta));
        moved.push_back(selected);
    }
    const std::int64_t length = textStorage()->length();
    selectedRanges_ = normalizedRanges(moved, length);
    // Anchor and head follow the same rule as the ranges, then are clamped, since an end that lay
    // inside removed text may now be past the end of the document.
    anchor_ = std::clamp<std::int64_t>(anchor_ >= oldEnd ? anchor_ + delta : anchor_, 0, length);
    head_ = std::clamp<std::int64_t>(head_ >= oldEnd ? head_ + delta : head_, 0, length);
    // The two ends moved independently of the range and may no longer span it. The range wins
    // then, with the head at its end, which gives up a backward direction.
    if (!Range::fromBounds(std::min(anchor_, head_), std::max(anchor_, head_))
             .contains(selectedRanges_.front()) ||
        selectedRanges_.front().length != std::abs(head_ - anchor_)) {
        anchor_ = selectedRanges_.front().location;
        head_ = selectedRanges_.front().end();
    }
    // Held until handleLayoutInvalidated passes it to selectionDidMoveWithEdit, so that hook runs
    // after the layout manager has reported the change.
    pendingSelectionMove_ = SelectionMove{range, delta};
}

// --- Selection ---------------------------------------------------------------------

std::vector<Range> TextView::normalizedRanges(std::vector<Range> ranges, std::int64_t length) {
    if (ranges.empty())
        return {Range()};
    const auto clip = [length](Range range) {
        // The end is clamped against the clipped start, so a range lying wholly past the text
        // becomes a caret at its end and not a negative length.
        const std::int64_t start = std::clamp<std::int64_t>(range.location, 0, length);
        const std::int64_t end = std::clamp<std::int64_t>(range.end(), start, length);
        return Range::fromBounds(start, end);
    };
    // Remembered before sorting: when the given ranges are all empty, the first one given decides
    // where the caret goes.
    const Range firstGiven = clip(ranges.front());
    std::vector<Range> nonEmpty;
    for (const Range range : ranges) {
        const Range clipped = clip(range);
        if (!clipped.isEmpty())
            nonEmpty.push_back(clipped);
    }
    if (nonEmpty.empty())
        return {firstGiven};
    std::sort(nonEmpty.begin(), nonEmpty.end(), [](Range a, Range b) {
        return a.location < b.location || (a.location == b.location && a.length < b.length);
    });
    std::vector<Range> merged{nonEmpty.front()};
    for (std::size_t i = 1; i < nonEmpty.size(); ++i) {
        // Using <= joins ranges that merely touch, as well as those that overlap.
        if (nonEmpty[i].location <= merged.back().end())
            merged.back() = merged.back().united(nonEmpty[i]);
        else
            merged.push_back(nonEmpty[i]);
    }
    return merged;
}

void TextView::setSelectedRange(Range range) {
    setSelectedRanges({range}, affinity_, false);
}

void TextView::setSelectedRanges(const std::vector<Range>& ranges) {
    setSelectedRanges(ranges, affinity_, false);
}

// The other selection setters end up here. It normalizes the ranges, brings anchor_ and head_ in
// line, settles the state that depends on the selection, and notifies last so that listeners find
// it complete. Listeners hear of it only when the ranges really differ, though the caret restarts
// and the view repaints in either case.
void TextView::setSelectedRanges(const std::vector<Range>& ranges, SelectionAffinity affinity,
                                 bool stillSelecting) {
    const std::vector<Range> normalized =
        normalizedRanges(ranges, textStorage() ? textStorage()->length() : 0);
    const bool changed = normalized != selectedRanges_;
    selectedRanges_ = normalized;
    affinity_ = affinity;
    const Range first = selectedRanges_.front();
    // When the ends already match in either order they are kept. That is how selectFromAnchor
    // preserves a backward selection, whose head lies before its anchor.
    if (std::min(anchor_, head_) != first.location || std::max(anchor_, head_) != first.end()) {
        anchor_ = first.location;
        head_ = first.end();
    }
    // A caret move that does not come from typing ends the run, so text typed afterwards becomes a
    // separate undo step.
    if (!typing_)
        breakTypingRun();
    // The remembered horizontal position for moving up and down holds only across moves that set
    // keepGoalColumn_; another selection change forgets it.
    if (!keepGoalColumn_)
        goalX_.reset();
    if (!stillSelecting)
        refreshTypingAttributes();
    updateInsertionPointStateAndRestartTimer(true);
    setNeedsDisplay();
    if (changed) {
        emit selectionDidChange();
        if (delegate_)
            delegate_->textViewDidChangeSelection(this);
    }
}

// Selects between a fixed end and a moving one, and scrolls to the moving end. The ends are stored
// before the call so that setSelectedRanges recognizes them and keeps their order. With anchor 9
// and head 4 the range is 4 to 9, the affinity is upstream, and the view scrolls to 4.
void TextView::selectFromAnchor(std::int64_t anchor, std::int64_t head) {
    const std::int64_t length = textStorage() ? textStorage()->length() : 0;
    anchor = std::clamp<std::int64_t>(anchor, 0, length);
    head = std::clamp<std::int64_t>(head, 0, length);
    anchor_ = anchor;
    head_ = head;
    setSelectedRanges({Range::fromBounds(std::min(anchor, head), std::max(anchor, head))},
                      head < anchor ? SelectionAffinity::Upstream : SelectionAffinity::Downstream,
                      false);
    anchor_ = anchor;
    head_ = head;
    scrollRangeToVisible(Range(head_, 0));
}

// Extending keeps the anchor and moves the other end; otherwise both ends meet at the index, which
// leaves a caret.
void TextView::moveHead(std::int64_t index, bool extend) {
    if (extend) {
        selectFromAnchor(anchor_, index);
    } else {
        selectFromAnchor(index, index);
    }
}

// Widens a proposed range to whole words or paragraphs. With words at 0 to 2 and 3 to 5, a
// proposed range of 1 to 4 looks up the segments at 1 and at 3 and yields 0 to 5.
Range TextView::selectionRangeForProposedRange(Range proposed,
                                               SelectionGranularity granularity) const {
    const QString& text = string();
    const std::int64_t length = text.size();
    switch (granularity) {
    case SelectionGranularity::Character:
        return proposed;
    case SelectionGranularity::Word: {
        if (length == 0)
            return Range();
        // A click after the last character proposes an index equal to the length, which has no
        // segment; it is pulled back to the last character.
        const std::int64_t first = std::min(proposed.location, length - 1);
        // The end of a range is exclusive, so its last character is one before it. The lower bound
        // first keeps an empty range from looking backwards.
        const std::int64_t last = std::clamp<std::int64_t>(proposed.end() - 1, first, length - 1);
        const Range start = wordSegment(text, first);
        const Range end = proposed.isEmpty() ? start : wordSegment(text, last);
        return Range::fromBounds(start.location, std::max(start.end(), end.end()));
    }
    case SelectionGranularity::Paragraph:
        return textStorage() ? textStorage()->paragraphRange(proposed) : proposed;
    }
    return proposed;
}

// --- Insertion point ------------------------------------------------------------------

QColor TextView::insertionPointColor() const {
    return insertionPointColor_.value_or(palette().color(QPalette::Text));
}

void TextView::setInsertionPointColor(const QColor& color) {
    insertionPointColor_ = color;
    setNeedsDisplay();
}

// A caret needs a single empty selection in a focused view of the active window. While text is
// being composed it is left out, and the marked text is underlined instead.
bool TextView::shouldDrawInsertionPoint() const {
    return selectable_ && selectedRanges_.size() == 1 && selectedRanges_.front().isEmpty() &&
           hasFocus() && !hasMarkedText() && isActiveWindow();
}

// Makes the caret visible at once. With restartFlag the running timer starts over, so the caret
// stays solid for a whole interval after each move and does not vanish while it travels. Without
// the flag a timer may be stopped here but is not started.
void TextView::updateInsertionPointStateAndRestartTimer(bool restartFlag) {
    caretVisible_ = true;
    if (restartFlag && shouldDrawInsertionPoint())
        blinkTimer_.start();
    else if (!shouldDrawInsertionPoint())
        blinkTimer_.stop();
}

void TextView::blink() {
    caretVisible_ = !caretVisible_;
    // The extra pixel on each side covers rounding, so no sliver of the old caret stays behind.
    setNeedsDisplayInRect(insertionPointRect().adjusted(-1, -1, 1, 1));
}

// Gives the caret in document coordinates, one pixel wide. An index at a soft wrap has two places,
// and affinity picks one: if a line starts at 20, an upstream caret at 20 is drawn after character
// 19 on the line above. After a paragraph separator there is no such choice, hence the test of the
// previous character.
QRectF TextView::insertionPointRect() const {
    LayoutManager* manager = layoutManager();
    if (!manager)
        return {};
    QRectF box = manager->boundingRectForGlyphRange(Range(head_, 0), container_);
    // At the start of a wrapped line, an upstream caret stays at the end of the line above.
    if (affinity_ == SelectionAffinity::Upstream && head_ > 0 && head_ < textLength() &&
        !isParagraphSeparator(characters()[head_ - 1].unicode())) {
        Range line;
        manager->lineFragmentRectForGlyphAtIndex(head_, &line);
        if (line.location == head_) {
            // That end is on the left when the paragraph runs right to left.
            const Range paragraph = paragraphRangeAt(head_ - 1);
            const bool rightToLeft = textIn(paragraph).isRightToLeft();
            const QRectF previous =
                manager->boundingRectForGlyphRange(Range(head_ - 1, 1), container_);
            box = QRectF(rightToLeft ? previous.left() : previous.right(), previous.top(), 0,
                         previous.height());
        }
    }
    return QRectF(std::floor(box.x() + inset_.width()), box.y() + inset_.height(), 1, box.height());
}

// --- Editing protocol ---------------------------------------------------------------------

void TextView::breakTypingRun() {
    typingRun_.reset();
}

// Records how to take back a change that is about to be made. It must run before the storage is
// edited, because it copies the text and the selection as they still are.
void TextView::registerUndoForChange(Range range, const QString& replacement) {
    // An insertion that continues exactly where the run ends lengthens it and adds no action.
    // After typing one character at 10 the run is 10 to 11; the next one, inserted at 11, makes it
    // 10 to 12, and one undo removes both.
    if (typing_ && typingRun_ && range.isEmpty() && range.location == typingRun_->inserted.end()) {
        typingRun_->inserted.length += replacement.size();
        return;
    }
    auto run = std::make_shared<TypingRun>();
    run->inserted = Range(range.location, replacement.size());
    if (TextStorage* storage = textStorage())
        run->original = storage->attributedSubstring(range).value_or(AttributedString());
    run->selectionBefore = selectedRanges_;
    // A change made outside typing gets an action of its own and leaves no run for later typing to
    // join.
    typingRun_ = typing_ ? run : nullptr;
    undoManager_->registerUndo([this, run] {
        // Once undone, the run must not grow, or typing at the same place would extend an action
        // already used.
        if (typingRun_ == run)
            typingRun_.reset();
        const bool wasTyping = typing_;
        // replaceAttributed registers the inverse change in turn. With typing_ off, that
        // registration becomes a step of its own and does not open a typing run.
        typing_ = false;
        replaceAttributed(run->inserted, run->original);
        typing_ = wasTyping;
        setSelectedRanges(run->selectionBefore);
        scrollRangeToVisible(selectedRange());
    });
}

// The gate for undoable edits, to be called before the storage is touched; after true the caller
// makes the change and then calls didChangeText. A null replacement asks for permission without
// recording any undo.
bool TextView::shouldChangeTextInRange(Range range, const QString* replacement) {
    // Undo and redo still work in a view that has become read-only, since their changes were
    // permitted when made.
    if (!editable_ && !undoManager_->isUndoing() && !undoManager_->isRedoing())
        return false;
    // The delegate is asked before undo is registered, so a refused change leaves no action
    // behind.
    if (delegate_ && !delegate_->textViewShouldChangeText(this, range, replacement))
        return false;
    if (replacement && undoManager_->isUndoRegistrationEnabled())
        registerUndoForChange(range, *replacement);
    return true;
}

void TextView::didChangeText() {
    emit textDidChange();
    if (delegate_)
        delegate_->textDidChange(this);
}

// Makes one complete edit with attributes: check, permission and undo, storage, notification. It
// returns false with the text unchanged when the range runs past the end or the change is refused.
bool TextView::replaceAttributed(Range range, const AttributedString& text) {
    TextStorage* storage = textStorage();
    if (!storage || range.end() > storage->length())
        return false;
    if (!shouldChangeTextInRange(range, &text.string))
        return false;
    (void)storage->replaceCharacters(range, text);
    didChangeText();
    return true;
}

// Does the same as replaceAttributed for plain text, leaving it to the storage which attributes
// the new characters get.
bool TextView::replaceCharacters(Range range, const QString& text) {
    TextStorage* storage = textStorage();
    if (!storage || range.location < 0 || range.end() > storage->length())
        return false;
    if (!shouldChangeTextInRange(range, &text))
        return false;
    (void)storage->replaceCharacters(range, text);
    didChangeText();
    return true;
}

// Inserts text as typing does, over the given range or, when that is not found, over the
// selection. The caret ends up after the new text, and consecutive calls merge into one undo step.
void TextView::insertText(const QString& text, Range replacementRange) {
    TextStorage* storage = textStorage();
    if (!storage)
        return;
    Range range = replacementRange.isNotFound() ? selectedRange() : replacementRange;
    // Composed text is taken out first and the original put back. Undo then records the change
    // from the original text to the committed one and knows nothing of the stages between.
    if (hasMarkedText()) {
        const Range original = restoreMarkedOriginal();
        if (replacementRange.isNotFound())
            range = original;
    }
    range = range.intersection(Range(0, storage->length()));
    // typing_ stays set through both the edit and the caret move: the first lets
    // registerUndoForChange extend the run, the second keeps setSelectedRanges from ending it.
    typing_ = true;
    if (replaceAttributed(range, AttributedString(text, typingAttributes_))) {
        setSelectedRanges({Range(range.location + text.size(), 0)}, SelectionAffinity::Downstream,
                          false);
        scrollRangeToVisible(selectedRange());
    }
    typing_ = false;
}

// Takes the attributes for the next typed text from the character before the selection, or from
// the first character at the start of the document. An empty document keeps the attributes it had.
// During composition they stay frozen, so the committed text looks like the text around it, not
// like the marked text.
void TextView::refreshTypingAttributes() {
    TextStorage* storage = textStorage();
    if (!storage || storage->length() == 0 || hasMarkedText())
        return;
    const std::int64_t start = selectedRanges_.front().location;
    const std::int64_t source = start > 0 ? start - 1 : 0;
    if (const auto attributes = storage->attributesAtIndex(source)) {
        typingAttributes_ = *attributes;
        // The default style fills in only where the neighbouring character carries no paragraph
        // style.
        if (defaultParagraphStyle_ && !attributes->contains(AttributeName::ParagraphStyle))
            typingAttributes_ = typingAttributes_.with(
                AttributeName::ParagraphStyle, QVariant::fromValue(*defaultParagraphStyle_));
    }
}

// Affects text typed from now on; characters already in the storage keep their style.
void TextView::setDefaultParagraphStyle(std::optional<ParagraphStyle> style) {
    defaultParagraphStyle_ = style;
    typingAttributes_ =
        style ? typingAttributes_.with(AttributeName::ParagraphStyle, QVariant::fromValue(*style))
              : typingAttributes_.without(AttributeName::ParagraphStyle);
}

// Changes both the typing attributes and the existing text. The font goes straight to the storage,
// so this neither asks the delegate nor creates an undo step.
void TextView::setTextFont(const QFont& font) {
    typingAttributes_ = typingAttributes_.with(AttributeName::Font, font);
    if (TextStorage* storage = textStorage(); storage && storage->length() > 0)
        (void)storage->addAttribute(AttributeName::Font, font, Range(0, storage->length()));
}

// Kept in the view as well, because textContainerChangedLayoutManager has to hand the attributes
// to a new layout manager.
void TextView::setLinkTextAttributes(const Attributes& attributes) {
    linkTextAttributes_ = attributes;
    if (LayoutManager* manager = layoutManager())
        manager->setLinkTextAttributes(attributes);
}

void TextView::setSelectedTextAttributes(const Attributes& attributes) {
    selectedTextAttributes_ = attributes;
    setNeedsDisplay();
}

// --- Marked text ------------------------------------------------------------------------

Range TextView::restoreMarkedOriginal() {
    const Range marked = *markedRange_;
    // Cleared before the edit, so whatever reacts to the edit already sees a view without marked
    // text.
    markedRange_.reset();
    // Composition is provisional, so nothing set off by this replacement may leave an undo action.
    undoManager_->disableUndoRegistration();
    (void)textStorage()->replaceCharacters(marked, markedOriginal_);
    undoManager_->enableUndoRegistration();
    return Range(marked.location, markedOriginal_.string.size());
}

// Shows text an input method is still composing. The first call saves the text it covers in
// markedOriginal_; later calls replace just the marked range and keep that saved text. Empty text
// cancels the composition and brings the original back.
void TextView::setMarkedText(const QString& text, Range selectedRange, Range replacementRange) {
    TextStorage* storage = textStorage();
    if (!storage || !editable_)
        return;
    Range target;
    if (markedRange_) {
        target = *markedRange_;
    } else {
        target = (replacementRange.isNotFound() ? this->selectedRange() : replacementRange)
                     .intersection(Range(0, storage->length()));
        markedOriginal_ = storage->attributedSubstring(target).value_or(AttributedString());
    }
    if (text.isEmpty()) {
        const Range original = markedRange_ ? restoreMarkedOriginal() : target;
        markedRange_.reset();
        didChangeText();
        setSelectedRange(Range(original.end(), 0));
        return;
    }
    // The delegate is asked directly and not through shouldChangeTextInRange, which would register
    // an undo action for each stage of the composition.
    if (delegate_ && !delegate_->textViewShouldChangeText(this, target, &text))
        return;
    (void)storage->replaceCharacters(target, AttributedString(text, typingAttributes_));
    markedRange_ = Range(target.location, text.size());
    didChangeText();
    // selectedRange is relative to the marked text and is cut to fit it. In a text of 4
    // characters, location 3 with length 5 becomes location 3 with length 1.
    const std::int64_t caret = std::clamp<std::int64_t>(selectedRange.location, 0, text.size());
    // Marked as typing so that the selection change keeps the run open: a word composed right
    // after typed letters can then join their undo step on commit.
    typing_ = true;
    setSelectedRanges({Range(target.location + caret,
                             std::min<std::int64_t>(selectedRange.length, text.size() - caret))},
                      SelectionAffinity::Downstream, false);
    typing_ = false;
    setNeedsDisplay();
}

// Commits the composition as it stands. The text is copied first because insertText removes the
// marked range before inserting, which also makes the commit a regular undoable edit.
void TextView::unmarkText() {
    if (!markedRange_)
        return;
    const QString committed = textIn(*markedRange_);
    insertText(committed);
}

// --- Commands ------------------------------------------------------------------------------

namespace {

using Command = void (TextView::*)();

// Maps the names used by key bindings and menus to methods, built once on first use. A name listed
// here is what isKnownCommand accepts, so a new command needs an entry as well as a method.
const QHash<QString, Command>& commandTable() {
    static const QHash<QString, Command> table = {
        {"moveLeft", &TextView::moveLeft},
        {"moveRight", &TextView::moveRight},
        {"moveBackward", &TextView::moveBackward},
        {"moveForward", &TextView::moveForward},
        {"moveWordLeft", &TextView::moveWordLeft},
        {"moveWordRight", &TextView::moveWordRight},
        {"moveWordBackward", &TextView::moveWordBackward},
        {"moveWordForward", &TextView::moveWordForward},
        {"moveUp", &TextView::moveUp},
        {"moveDown", &TextView::moveDown},
        {"moveToBeginningOfLine", &TextView::moveToBeginningOfLine},
        {"moveToEndOfLine", &TextView::moveToEndOfLine},
        {"moveToLeftEndOfLine", &TextView::moveToLeftEndOfLine},
        {"moveToRightEndOfLine", &TextView::moveToRightEndOfLine},
        {"moveToBeginningOfParagraph", &TextView::moveToBeginningOfParagraph},
        {"moveToEndOfParagraph", &TextView::moveToEndOfParagraph},
        {"moveToBeginningOfDocument", &TextView::moveToBeginningOfDocument},
        {"moveToEndOfDocument", &TextView::moveToEndOfDocument},
        {"pageUp", &TextView::pageUp},
        {"pageDown", &TextView::pageDown},
        {"moveLeftAndModifySelection", &TextView::moveLeftAndModifySelection},
        {"moveRightAndModifySelection", &TextView::moveRightAndModifySelection},
        {"moveBackwardAndModifySelection", &TextView::moveBackwardAndModifySelection},
        {"moveForwardAndModifySelection", &TextView::moveForwardAndModifySelection},
        {"moveWordLeftAndModifySelection", &TextView::moveWordLeftAndModifySelection},
        {"moveWordRightAndModifySelection", &TextView::moveWordRightAndModifySelection},
        {"moveWordBackwardAndModifySelection", &TextView::moveWordBackwardAndModifySelection},
        {"moveWordForwardAndModifySelection", &TextView::moveWordForwardAndModifySelection},
        {"moveUpAndModifySelection", &TextView::moveUpAndModifySelection},
        {"moveDownAndModifySelection", &TextView::moveDownAndModifySelection},
        {"moveToBeginningOfLineAndModifySelection",
         &TextView::moveToBeginningOfLineAndModifySelection},
        {"moveToEndOfLineAndModifySelection", &TextView::moveToEndOfLineAndModifySelection},
        {"moveToLeftEndOfLineAndModifySelection", &TextView::moveToLeftEndOfLineAndModifySelection},
        {"moveToRightEndOfLineAndModifySelection",
         &TextView::moveToRightEndOfLineAndModifySelection},
        {"moveToBeginningOfParagraphAndModifySelection",
         &TextView::moveToBeginningOfParagraphAndModifySelection},
        {"moveToEndOfParagraphAndModifySelection",
         &TextView::moveToEndOfParagraphAndModifySelection},
        {"moveParagraphBackwardAndModifySelection",
         &TextView::moveParagraphBackwardAndModifySelection},
        {"moveParagraphForwardAndModifySelection",
         &TextView::moveParagraphForwardAndModifySelection},
        {"moveToBeginningOfDocumentAndModifySelection",
         &TextView::moveToBeginningOfDocumentAndModifySelection},
        {"moveToEndOfDocumentAndModifySelection", &TextView::moveToEndOfDocumentAndModifySelection},
        {"pageUpAndModifySelection", &TextView::pageUpAndModifySelection},
        {"pageDownAndModifySelection", &TextView::pageDownAndModifySelection},
        {"scrollPageUp", &TextView::scrollPageUp},
        {"scrollPageDown", &TextView::scrollPageDown},
        {"scrollToBeginningOfDocument", &TextView::scrollToBeginningOfDocument},
        {"scrollToEndOfDocument", &TextView::scrollToEndOfDocument},
        {"selectAll", &TextView::selectAll},
        {"selectWord", &TextView::selectWord},
        {"selectParagraph", &TextView::selectParagraph},
        {"insertNewline", &TextView::insertNewline},
        {"insertParagraphSeparator", &TextView::insertParagraphSeparator},
        {"insertLineBreak", &TextView::insertLineBreak},
        {"insertContainerBreak", &TextView::insertContainerBreak},
        {"insertTab", &TextView::insertTab},
        {"insertTabIgnoringFieldEditor", &TextView::insertTabIgnoringFieldEditor},
        {"insertBacktab", &TextView::insertBacktab},
        {"indent", &TextView::indent},
        {"insertSingleQuoteIgnoringSubstitution", &TextView::insertSingleQuoteIgnoringSubstitution},
        {"insertDoubleQuoteIgnoringSubstitution", &TextView::insertDoubleQuoteIgnoringSubstitution},
        {"deleteForward", &TextView::deleteForward},
        {"deleteBackward", &TextView::deleteBackward},
        {"delete", &TextView::deleteSelection},
        {"deleteWordForward", &TextView::deleteWordForward},
        {"deleteWordBackward", &TextView::deleteWordBackward},
        {"deleteToEndOfParagraph", &TextView::deleteToEndOfParagraph},
        {"deleteToBeginningOfParagraph", &TextView::deleteToBeginningOfParagraph},
        {"deleteToEndOfLine", &TextView::deleteToEndOfLine},
        {"deleteToBeginningOfLine", &TextView::deleteToBeginningOfLine},
        {"deleteBackwardByDecomposingPreviousCharacter",
         &TextView::deleteBackwardByDecomposingPreviousCharacter},
        {"transpose", &TextView::transpose},
        {"uppercaseWord", &TextView::uppercaseWord},
        {"lowercaseWord", &TextView::lowercaseWord},
        {"capitalizeWord", &TextView::capitalizeWord},
        {"copy", &TextView::copy},
        {"cut", &TextView::cut},
        {"paste", &TextView::paste},
        {"cancelOperation", &TextView::cancelOperation},
        {"undo", &TextView::undo},
        {"redo", &TextView::redo},
    };
    return table;
}

} // namespace

bool TextView::isKnownCommand(const QString& name) {
    return commandTable().contains(name);
}

// Runs a command by name. The delegate comes first and may handle it, including names the table
// lacks; the result tells whether anyone did. An unknown name beeps.
bool TextView::doCommand(const QString& name) {
    if (delegate_ && delegate_->textViewDoCommand(this, name))
        return true;
    const auto found = commandTable().constFind(name);
    if (found == commandTable().constEnd()) {
        QApplication::beep();
        return false;
    }
    (this->*found.value())();
    return true;
}

// --- Geometry and scrolling ---------------------------------------------------------------------

QPointF TextView::documentPoint(const QPointF& viewportPoint) const {
    return viewportPoint + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QRectF TextView::viewportRect(const QRectF& documentRect) const {
    return documentRect.translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

QRectF TextView::documentVisibleRect() const {
    return QRectF(horizontalScrollBar()->value(), verticalScrollBar()->value(), viewport()->width(),
                  viewport()->height());
}

// With a visible height of 400 a page move covers 360, so 40 pixels of the old page remain in
// view.
double TextView::verticalPageScroll() const {
    return viewport()->height() * (1.0 - PageOverlap);
}

double TextView::documentHeight() const {
    LayoutManager* manager = layoutManager();
    const double text = manager ? manager->usedRectForTextContainer(container_).height() : 0;
    return text + 2 * inset_.height();
}

// Finds where a caret belongs for a point in document coordinates. Glyph indexes serve as
// character indexes here and in the rest of the view. Not const, since asking for a position may
// lay out text.
std::int64_t TextView::characterIndexForInsertionAtPoint(const QPointF& point) {
    LayoutManager* manager = layoutManager();
    const std::int64_t length = textStorage() ? textStorage()->length() : 0;
    if (!manager || length == 0)
        return 0;
    const QPointF inContainer = point - textContainerOrigin();
    // The extra line fragment is the empty line after a trailing line break. It holds no glyph to
    // hit, so a point at or below its top means the end of the text.
    const QRectF extra = manager->extraLineFragmentRect();
    if (!extra.isNull() && inContainer.y() >= extra.top())
        return length;
    double fraction = 0;
    const std::int64_t glyph = manager->glyphIndexForPoint(inContainer, container_, &fraction);
    // Past the middle of a glyph the caret goes behind it. nextCluster steps over the whole
    // cluster, so the caret does not land between a base character and its combining marks.
    return fraction > 0.5 ? nextCluster(glyph) : glyph;
}

void TextView::scrollToPoint(const QPointF& point) {
    horizontalScrollBar()->setValue(int(std::lround(point.x())));
    verticalScrollBar()->setValue(int(std::lround(point.y())));
}

// Runs a change that may move text vertically and keeps the line at the top of the view where it
// was. If the view starts at 205 and that line at 200, the offset is 5; should the line end up at
// 260, the view scrolls to 265. mapTopLine translates the line's index when the change also shifts
// the text.
void TextView::keepingTopLine(const std::function<void()>& change,
                              const std::function<std::int64_t(std::int64_t)>& mapTopLine) {
    if (!layoutManager() || textLength() == 0) {
        change();
        return;
    }
    // The layout manager may be another one after change (a prepared storage).
    const auto lineTop = [&](std::int64_t location) {
        return layoutManager()->boundingRectForGlyphRange(Range(location, 0), container_).top() +
               textContainerOrigin().y();
    };
    const QRectF visible = documentVisibleRect();
    const std::int64_t topLine = characterIndexForInsertionAtPoint(visible.topLeft());
    const double offset = visible.top() - lineTop(topLine);
    change();
    if (!layoutManager()) {
        return;
    }
    const std::int64_t mapped =
        std::clamp<std::int64_t>(mapTopLine ? mapTopLine(topLine) : topLine, 0, textLength());
    // The scroll bar clamps to its range, so the range has to match the new height before the
    // position is set.
    sizeToFit();
    scrollToPoint(QPointF(documentVisibleRect().left(), lineTop(mapped) + offset));
}

void TextView::scrollRangeToVisible(Range range) {
    if (!layoutManager() || viewport()->height() <= 0)
        return;
    // Text that comes into view is laid out (a subclass may style it first
    // as it scrolls there), which turns the estimated heights of its
    // paragraphs into real ones and moves the range below them. So the view
    // scrolls, settles the layout of what it now shows as drawing would, and
    // looks again until the range stays put. Each pass lays out more of the
    // text just above the range, so a few passes do.
    for (int pass = 0; pass < MaximumRevealPasses; ++pass) {
        // With a height of 400 and the view at 100, a box from 480 to 520 ends below 500, so the
        // top becomes 520 - 400 = 120. A box from 450 to 900 would give 500, which would hide its
        // start, so the second test takes 450.
        const QRectF box = rangeBox(range);
        sizeToFit();
        const QRectF visible = documentVisibleRect();
        // Whole pixels that take in all of the box (its top wins when it is
        // taller than the view).
        double top = visible.top();
        if (box.bottom() > visible.bottom())
            top = std::ceil(box.bottom() - visible.height());
        if (box.top() < top)
            top = std::floor(box.top());
        if (top != visible.top())
            verticalScrollBar()->setValue(int(top));
        // Lays out what has just come into view. If the box is unchanged afterwards the position
        // was based on real heights and the loop ends; otherwise the next pass corrects it.
        layOutForDrawing(documentVisibleRect());
        if (!layoutManager() || rangeBox(range) == box)
            return;
    }
}

QRectF TextView::rangeBox(Range range) {
    return layoutManager()
        ->boundingRectForGlyphRange(range, container_)
        .translated(textContainerOrigin());
}

// Does the layout part of a paint without painting, so scrolling sees the same heights that
// drawing will produce. viewWillDraw comes first, since it may change what is laid out.
void TextView::layOutForDrawing(const QRectF& rect) {
    viewWillDraw();
    if (LayoutManager* manager = layoutManager())
        manager->ensureLayoutForBoundingRect(rect.translated(-textContainerOrigin()), container_);
    // Laid out, the text may be taller or shorter than estimated.
    sizeToFit();
}

// --- Frame -----------------------------------------------------------------------------------

void TextView::setMaxSize(const QSizeF& size) {
    maxSize_ = size;
    sizeToFit();
}

// Fits the frame to the text: at least the visible height, at most that of maxSize_. In a view 400
// high, text of 30 gives 400 and text of 1000 gives 1000. It is cheap to repeat, and is called
// after whatever may have changed the height.
void TextView::sizeToFit() {
    const double visible = viewport()->height();
    const QSizeF wanted(viewport()->width(),
                        std::min(std::max(documentHeight(), visible), maxSize_.height()));
    // Comparing first ends the recursion: setFrameSize can lead back here, and by then frameSize_
    // already holds the wanted size.
    if (wanted != frameSize_)
        setFrameSize(wanted);
    else
        updateScrollRange();
}

void TextView::setFrameSize(const QSizeF& size) {
    // Stored before the container is resized, because the nested sizeToFit compares against it.
    // The scroll range is computed from the field afterwards, so it uses the result of the nested
    // call if there was one.
    frameSize_ = size;
    // A new width lays the text out anew, which may fit the frame again
    // (re-entering here) before this call returns.
    updateContainerWidth();
    updateScrollRange();
}

void TextView::updateScrollRange() {
    const int visible = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(std::max(1, visible));
    bar->setSingleStep(ScrollLineStep);
    // Rounded up so the last partial pixel can be reached: a frame of 1000.4 in a view of 400
    // gives a maximum of 601.
    const int maximum = std::max(0, int(std::ceil(frameSize_.height())) - visible);
    if (bar->maximum() != maximum)
        bar->setRange(0, maximum);
}

void TextView::updateContainerWidth() {
    if (container_ && container_->widthTracksTextView()) {
        // Insets wider than the view would make the width negative, so it stays at 1 or more. A
        // frame of 300 with an inset of 5 leaves 290.
        const double width = std::max(1.0, frameSize_.width() - 2 * inset_.width());
        // Setting the width lays the text out anew, so an unchanged width is skipped. Rewrapping
        // moves lines up or down, hence keepingTopLine.
        if (container_->size().width() != width)
            keepingTopLine(
                [&] { container_->setSize(QSizeF(width, container_->size().height())); });
    }
}

// Brings the view in line with the container's current layout manager and has to run whenever that
// changes. The old connection goes first, so the previous manager can no longer trigger a refit.
void TextView::textContainerChangedLayoutManager() {
    disconnect(layoutConnection_);
    if (LayoutManager* manager = layoutManager(); manager && !linkTextAttributes_.isEmpty())
        manager->setLinkTextAttributes(linkTextAttributes_);
    if (LayoutManager* manager = layoutManager())
        layoutConnection_ = connect(manager, &LayoutManager::layoutInvalidated, this,
                                    [this] { handleLayoutInvalidated(); });
    observeStorage();
    updateContainerWidth();
    sizeToFit();
    setNeedsDisplay();
}

// Runs after an edit or another change of the layout. The storage is checked again because the
// manager may have been given a new one.
void TextView::handleLayoutInvalidated() {
    observeStorage();
    sizeToFit();
    viewport()->update();
    // The move is taken out of the field before it is reported, so an invalidation caused by the
    // hook does not report it again.
    if (const std::optional<SelectionMove> move = std::exchange(pendingSelectionMove_, {}))
        selectionDidMoveWithEdit(move->editedRange, move->changeInLength);
}

// --- Find indicator ------------------------------------------------------------------------------

void TextView::showFindIndicatorForRange(Range range) {
    hideFindIndicator();
    TextStorage* storage = textStorage();
    if (!storage || range.isEmpty() || range.location < 0 || range.end() > storage->length())
        return;
    scrollRangeToVisible(range);
    findIndicatorRange_ = range;
    findIndicatorTimer_.start();
    setNeedsDisplay();
}

void TextView::hideFindIndicator() {
    findIndicatorTimer_.stop();
    if (!findIndicatorRange_)
        return;
    findIndicatorRange_.reset();
    setNeedsDisplay();
}

// --- Drawing
// ---------------------------------------------------------------------------------------

QColor TextView::backgroundColor() const {
    return backgroundColor_.value_or(palette().color(QPalette::Base));
}

void TextView::setBackgroundColor(const QColor& color) {
    backgroundColor_ = color;
    setNeedsDisplay();
}

void TextView::setNeedsDisplayInRect(const QRectF& rect, bool) {
    // The aligned rectangle rounds outwards, so partly covered pixels are repainted too.
    viewport()->update(viewportRect(rect).toAlignedRect());
}

void TextView::setNeedsDisplay() {
    viewport()->update();
}

void TextView::drawViewBackgroundInRect(QPainter& painter, const QRectF& rect) {
    if (const QColor background = backgroundColor(); background.isValid() && background.alpha() > 0)
        painter.fillRect(rect, background);
}

// The selection is dimmed when the view has no focus or its window is not active.
QColor TextView::selectionBackgroundColor() const {
    if (hasFocus() && isActiveWindow())
        return emphasizedSelectionColor();
    return unemphasizedSelectionColor();
}

QColor TextView::emphasizedSelectionColor() const {
    return selectedTextAttributes_.color(AttributeName::BackgroundColor)
        .value_or(palette().color(QPalette::Active, QPalette::Highlight));
}

QColor TextView::unemphasizedSelectionColor() const {
    return palette().color(QPalette::Inactive, QPalette::Highlight);
}

// Paints in document coordinates, back to front: view background, text background with the
// selection, find indicator, glyphs, underline of marked text, caret and drop position. The
// indicator therefore lies over the selection but beneath the letters.
void TextView::drawRect(QPainter& painter, const QRectF& dirtyRect) {
    LayoutManager* manager = layoutManager();
    if (manager) {
        std::vector<Range> selected;
        for (const Range range : selectedRanges_) {
            // An empty range is a caret, which is drawn separately further down.
            if (!range.isEmpty())
                selected.push_back(range);
        }
        manager->setSelectionHighlight(selected, selectionBackgroundColor());
    }
    drawViewBackgroundInRect(painter, dirtyRect);
    if (!manager)
        return;
    const QPointF origin = textContainerOrigin();
    // The layout manager works in container coordinates, so the dirty area is shifted by the
    // origin before asking which glyphs it touches.
    const Range glyphs =
        manager->glyphRangeForBoundingRect(dirtyRect.translated(-origin), container_);
    painter.setPen(palette().color(QPalette::Text));
    manager->drawBackgroundForGlyphRange(&painter, glyphs, origin);
    if (findIndicatorRange_ && findIndicatorRange_->intersects(glyphs)) {
        QPainterPath indicator;
        manager->enumerateEnclosingRectsForGlyphRange(
            *findIndicatorRange_, *findIndicatorRange_, container_, [&](const QRectF& rect, bool&) {
                indicator.addRoundedRect(
                    rect.translated(origin).adjusted(-FindIndicatorMargin, -FindIndicatorMargin,
                                                     FindIndicatorMargin, FindIndicatorMargin),
                    FindIndicatorRadius, FindIndicatorRadius);
            });
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillPath(indicator, FindIndicatorColor);
        painter.restore();
    }
    manager->drawGlyphsForGlyphRange(&painter, glyphs, origin);

    if (markedRange_ && !markedRange_->isEmpty()) {
        manager->enumerateEnclosingRectsForGlyphRange(
            *markedRange_, *markedRange_, container_, [&](const QRectF& rect, bool&) {
                const QRectF box = rect.translated(origin);
                // A line one pixel high, just above the bottom of each piece of marked text,
                // including those on further lines when it wraps.
                painter.fillRect(QRectF(box.left(), box.bottom() - 2, box.width(), 1),
                                 palette().color(QPalette::Text));
            });
    }
    if (shouldDrawInsertionPoint() && caretVisible_)
        painter.fillRect(insertionPointRect(), insertionPointColor());
    // Shows where dragged text would be inserted; dragMoveEvent sets the index, and leaving or
    // dropping clears it.
    if (dropIndex_) {
        const QRectF drop = manager->boundingRectForGlyphRange(Range(*dropIndex_, 0), container_)
                                .translated(origin);
        painter.fillRect(QRectF(std::floor(drop.x()), drop.y(), 1, drop.height()),
                         insertionPointColor());
    }
}

// --- Events
// ----------------------------------------------------------------------------------------

void TextView::paintEvent(QPaintEvent* event) {
    viewWillDraw();
    QPainter painter(viewport());
    const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // Moves the painter's origin by the scroll position, so drawRect can work in document
    // coordinates.
    painter.translate(-offset);
    drawRect(painter, QRectF(event->rect()).translated(offset));
    // Drawing lays out what it shows, which may change the estimated height.
    sizeToFit();
}

void TextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    sizeToFit();
}

// The distances are ignored: hosted widgets are placed anew from their document frames and the
// whole viewport is repainted.
void TextView::scrollContentsBy(int, int) {
    placeSubviews();
    prepareContentInRect(documentVisibleRect());
    viewport()->update();
}

// Accepting a ShortcutOverride makes Qt deliver the key as an ordinary press, so it reaches
// keyPressEvent instead of triggering a shortcut.
bool TextView::event(QEvent* event) {
    // Keys bound to a command, and typing, belong to the view before any
    // shortcut of the window; Escape stays free for the window's own use.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        const QString command = commandForKeyEvent(key);
        if ((!command.isEmpty() && command != QLatin1String("cancelOperation")) ||
            (editable_ && typesText(key))) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

bool TextView::focusNextPrevChild(bool next) {
    // Tab and Shift+Tab are editing commands of an editable text.
    return editable_ ? false : QAbstractScrollArea::focusNextPrevChild(next);
}

// A bound command wins over typing the key's text. Typing into a read-only view beeps and still
// consumes the key; keys that are neither go to the base class.
void TextView::keyPressEvent(QKeyEvent* event) {
    const QString command = commandForKeyEvent(*event);
    if (!command.isEmpty()) {
        doCommand(command);
        event->accept();
        return;
    }
    if (typesText(*event)) {
        if (editable_)
            insertText(event->text());
        else
            QApplication::beep();
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// Handles a commit and a preedit from one event, in that order, so that text newly being composed
// starts at the caret the commit left behind.
void TextView::inputMethodEvent(QInputMethodEvent* event) {
    if (!editable_) {
        event->ignore();
        return;
    }
    // A commit may replace text around the caret (a correction), given relative to it.
    Range replacement = Range::notFound();
    if (event->replacementLength() > 0 && !hasMarkedText()) {
        // With the caret at 10, a start of -4 and a length of 4 select 6 to 10. The result is cut
        // to the text, since the input method may ask for more than there is.
        const std::int64_t start =
            std::max<std::int64_t>(0, selectedRange().location + event->replacementStart());
        replacement = Range(start, event->replacementLength()).intersection(Range(0, textLength()));
    }
    // An empty commit with a replacement still goes through, as it deletes that range. An event
    // with neither commit nor preedit cancels the composition.
    if (!event->commitString().isEmpty() || !replacement.isNotFound()) {
        insertText(event->commitString(), replacement);
    } else if (hasMarkedText() && event->preeditString().isEmpty()) {
        setMarkedText(QString(), Range(), Range::notFound());
    }
    if (!event->preeditString().isEmpty()) {
        // Without a cursor attribute the caret is placed after the composed text.
        std::int64_t cursor = event->preeditString().size();
        for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
            if (attribute.type == QInputMethodEvent::Cursor)
                cursor = attribute.start;
        }
        setMarkedText(event->preeditString(), Range(cursor, 0), Range::notFound());
    }
    event->accept();
}

// Answers in terms of the paragraph around the head: that is the surrounding text, and both
// positions count from its start.
QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const {
    const Range paragraph =
        textStorage() ? textStorage()->paragraphRange(Range(head_, 0)) : Range();
    switch (query) {
    case Qt::ImEnabled:
        return editable_;
    case Qt::ImCursorRectangle:
        return viewportRect(insertionPointRect()).toAlignedRect();
    case Qt::ImFont:
        return typingAttributes_.font().value_or(font());
    case Qt::ImCursorPosition:
        return int(head_ - paragraph.location);
    case Qt::ImAnchorPosition:
        // The anchor may lie in another paragraph and is then moved to the nearer end. For a
        // paragraph from 100 to 150, an anchor at 80 gives 0.
        return int(std::clamp(anchor_ - paragraph.location, std::int64_t(0), paragraph.length));
    case Qt::ImSurroundingText:
        return textIn(paragraph);
    case Qt::ImCurrentSelection:
        return textIn(selectedRange());
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// Starts a selection, extends one, follows a link or prepares a text drag, depending on click
// count, modifiers and what lies under the point. clicks_ must already have counted this press.
void TextView::handlePress(const QPointF& point, Qt::KeyboardModifiers modifiers) {
    const std::int64_t index = characterIndexForInsertionAtPoint(point);
    const SelectionGranularity granularity = clicks_.count() >= 3 ? SelectionGranularity::Paragraph
                                             : clicks_.count() == 2
                                                 ? SelectionGranularity::Word
                                                 : SelectionGranularity::Character;
    dragGranularity_ = granularity;
    dragging_ = true;
    if (modifiers & Qt::ShiftModifier) {
        // Shift keeps the existing anchor. Its range is empty, so a drag that follows extends from
        // that point and not from a whole word.
        anchorRange_ = Range(anchor_, 0);
        selectFromAnchor(anchor_, index);
        return;
    }
    if (granularity == SelectionGranularity::Character && delegate_ && textStorage()) {
        // The link under the point (not the insertion index, which may be after it).
        double fraction = 0;
        const std::int64_t glyph = layoutManager()->glyphIndexForPoint(
            point - textContainerOrigin(), container_, &fraction);
        if (glyph < textStorage()->length()) {
            const auto link = textStorage()->attribute(AttributeName::Link, glyph);
            if (link && link->isValid() && delegate_->textViewClickedOnLink(this, *link, glyph)) {
                // The delegate took the click, so moving the mouse afterwards must not select
                // text.
                dragging_ = false;
                return;
            }
        }
    }
    const Range selection = selectedRange();
    if (granularity == SelectionGranularity::Character && !selection.isEmpty() && editable_ &&
        index > selection.location && index < selection.end()) {
        // Dragging from inside the selection moves its text; a plain click places the caret.
        pendingTextDrag_ = true;
        return;
    }
    // The unit first clicked is remembered, so a drag in either direction keeps it selected.
    anchorRange_ = selectionRangeForProposedRange(Range(index, 0), granularity);
    selectFromAnchor(anchorRange_.location, anchorRange_.end());
}

// Drags the selected text and waits in exec until it is dropped. A drop on this same view runs
// dropEvent in the meantime, which moves the text itself and sets movedByOwnDrop_, so the flag is
// cleared beforehand.
void TextView::startTextDrag() {
    const Range selection = selectedRange();
    auto* data = new QMimeData;
    data->setText(string().mid(selection.location, selection.length));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    movedByOwnDrop_ = false;
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    // A move into another place takes the text away here, unless this view took the drop.
    if (action == Qt::MoveAction && !movedByOwnDrop_ && selectedRange() == selection)
        deleteRange(selection);
}

void TextView::mousePressEvent(QMouseEvent* event) {
    if (!selectable_ || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QPointF point = documentPoint(event->position());
    // Qt may report the second click of a double click on its own.
    clicks_.press(point, event->type() == QEvent::MouseButtonDblClick);
    handlePress(point, event->modifiers());
}

// Qt sends this event in place of the second press, so it takes the same path and clicks_ can
// count it.
void TextView::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void TextView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF point = documentPoint(event->position());
    if (pendingTextDrag_ && (event->buttons() & Qt::LeftButton)) {
        if ((point - clicks_.lastPoint()).manhattanLength() >= QApplication::startDragDistance()) {
            // Both states end before the drag starts, because startTextDrag does not return until
            // the drop is done.
            pendingTextDrag_ = false;
            dragging_ = false;
            startTextDrag();
        }
        return;
    }
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
        // Past the top or bottom edge the view scrolls towards the pointer, and
        // goes on scrolling while the pointer rests there.
        dragPoint_ = event->position();
        if (autoscroll(dragPoint_))
            autoscrollTimer_.start();
        else
            autoscrollTimer_.stop();
        extendDragSelection(dragPoint_);
        return;
    }
    // Pointing hand over links, I-beam elsewhere.
    Qt::CursorShape shape = Qt::IBeamCursor;
    if (TextStorage* storage = textStorage(); storage && storage->length() > 0) {
        double fraction = 0;
        const std::int64_t glyph = layoutManager()->glyphIndexForPoint(
            point - textContainerOrigin(), container_, &fraction);
        if (glyph < storage->length()) {
            if (const auto attributes = storage->attributesAtIndex(glyph)) {
                // An explicit cursor attribute takes precedence over the hand shown for links.
                if (attributes->contains(AttributeName::Cursor))
                    shape = Qt::CursorShape(attributes->value(AttributeName::Cursor).toInt());
                else if (attributes->contains(AttributeName::Link))
                    shape = Qt::PointingHandCursor;
            }
        }
    }
    viewport()->setCursor(shape);
}

// Scrolls by the distance of the pointer beyond the edge, so further out is faster, and tells
// whether the view moved. At the end of the document the bar no longer changes, and false stops
// the timer.
bool TextView::autoscroll(const QPointF& viewportPoint) {
    const double y = viewportPoint.y();
    const double height = viewport()->height();
    if (y >= 0 && y <= height)
        return false;
    QScrollBar* bar = verticalScrollBar();
    const int before = bar->value();
    const double distance = y < 0 ? y : y - height;
    // Rounded away from zero, so even a fraction of a pixel outside scrolls by one: 12.2 below the
    // edge moves 13.
    bar->setValue(before + int(distance < 0 ? std::floor(distance) : std::ceil(distance)));
    return bar->value() != before;
}

// Repeats the last drag position while the pointer rests. The same viewport point now lies over
// other text, so the selection has to be extended again.
void TextView::autoscrollStep() {
    if (!dragging_ || !autoscroll(dragPoint_)) {
        autoscrollTimer_.stop();
        return;
    }
    extendDragSelection(dragPoint_);
}

// Selects from the unit first clicked to the one under the pointer. With a word at 10 to 15
// clicked, dragging back to a word at 4 to 8 sets the anchor to 15 and the head to 4; dragging on
// to one at 20 to 24 sets 10 and 24. Both words are covered either way.
void TextView::extendDragSelection(const QPointF& viewportPoint) {
    const std::int64_t index = characterIndexForInsertionAtPoint(documentPoint(viewportPoint));
    if (dragGranularity_ == SelectionGranularity::Character) {
        selectFromAnchor(anchorRange_.location, index);
        return;
    }
    const Range unit = selectionRangeForProposedRange(Range(index, 0), dragGranularity_);
    const Range united = unit.united(anchorRange_);
    selectFromAnchor(unit.location < anchorRange_.location ? anchorRange_.end()
                                                           : anchorRange_.location,
                     unit.location < anchorRange_.location ? united.location : united.end());
}

void TextView::mouseReleaseEvent(QMouseEvent* event) {
    autoscrollTimer_.stop();
    // The press fell inside the selection and no drag came of it, so it counts as a plain click.
    if (pendingTextDrag_) {
        pendingTextDrag_ = false;
        const std::int64_t index =
            characterIndexForInsertionAtPoint(documentPoint(event->position()));
        anchorRange_ = Range(index, 0);
        selectFromAnchor(index, index);
    }
    if (dragging_) {
        dragging_ = false;
        refreshTypingAttributes();
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

std::unique_ptr<QMenu> TextView::menuForEvent(const QContextMenuEvent&) {
    auto menu = std::make_unique<QMenu>(this);
    //: Text view context menu
    menu->addAction(tr("Cut"), this, [this] { doCommand(QStringLiteral("cut")); })
        ->setEnabled(editable_ && !selectedRange().isEmpty());
    //: Text view context menu
    menu->addAction(tr("Copy"), this, [this] { doCommand(QStringLiteral("copy")); })
        ->setEnabled(!selectedRange().isEmpty());
    //: Text view context menu
    menu->addAction(tr("Paste"), this, [this] { doCommand(QStringLiteral("paste")); })
        ->setEnabled(editable_);
    menu->addSeparator();
    //: Text view context menu
    menu->addAction(tr("Select All"), this, [this] { doCommand(QStringLiteral("selectAll")); });
    return menu;
}

// Without a menu nothing is shown. The delegate may change the menu before it opens, and the menu
// is destroyed once exec returns.
void TextView::contextMenuEvent(QContextMenuEvent* event) {
    const std::unique_ptr<QMenu> menu = menuForEvent(*event);
    if (!menu)
        return;
    if (delegate_)
        delegate_->textViewWillShowMenu(this, *menu);
    menu->exec(event->globalPos());
}

void TextView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimized window is
    // restored; the widget itself was not hidden then.
    if (event->spontaneous())
        return;
    // The first show is not a return from hiding, so the hook runs from the second one on.
    if (shownBefore_)
        viewDidUnhide();
    shownBefore_ = true;
}

// --- Drag and drop -----------------------------------------------------------------------------

QString TextView::textForDrop(const QMimeData& data) const {
    if (data.hasUrls()) {
        QStringList addresses;
        for (const QUrl& url : data.urls())
            addresses.append(url.isLocalFile() ? url.toLocalFile() : url.toString());
        return addresses.join(u'\n');
    }
    return data.hasText() ? data.text() : QString();
}

void TextView::dragEnterEvent(QDragEnterEvent* event) {
    if (!editable_ || !event->mimeData() || textForDrop(*event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void TextView::dragMoveEvent(QDragMoveEvent* event) {
    if (!editable_ || !event->mimeData() || textForDrop(*event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    dropIndex_ = characterIndexForInsertionAtPoint(documentPoint(event->position()));
    event->acceptProposedAction();
    setNeedsDisplay();
}

void TextView::dragLeaveEvent(QDragLeaveEvent*) {
    dropIndex_.reset();
    setNeedsDisplay();
}

// Inserts the dropped text and selects it. A move within this view also removes the source here,
// and startTextDrag is told so.
void TextView::dropEvent(QDropEvent* event) {
    dropIndex_.reset();
    setNeedsDisplay();
    const QString text = event->mimeData() ? textForDrop(*event->mimeData()) : QString();
    if (!editable_ || text.isEmpty()) {
        event->ignore();
        return;
    }
    std::int64_t index = characterIndexForInsertionAtPoint(documentPoint(event->position()));
    const Range selection = selectedRange();
    const bool moveHere = event->source() == this && event->dropAction() == Qt::MoveAction;
    // Dropping the selection onto itself changes nothing. The flag is set all the same, otherwise
    // startTextDrag would delete the text.
    if (moveHere && index >= selection.location && index <= selection.end()) {
        event->acceptProposedAction();
        movedByOwnDrop_ = true;
        return;
    }
    // Removing and inserting are two edits; the group lets one undo take back the whole move.
    undoManager_->beginUndoGrouping();
    if (moveHere) {
        // Insert first when the drop point lies after the dragged text, so its range stays valid.
        if (index > selection.location) {
            (void)replaceCharacters(Range(index, 0), text);
            (void)replaceCharacters(selection, QString());
            // The removal shifted the inserted text to the left. In "abcdef", moving "bc" to index
            // 5 gives "abcdebcf" and then "adebcf", where it starts at 5 - 2 = 3.
            index -= selection.length;
        } else {
            (void)replaceCharacters(selection, QString());
            (void)replaceCharacters(Range(index, 0), text);
        }
        movedByOwnDrop_ = true;
    } else {
        (void)replaceCharacters(Range(index, 0), text);
    }
    undoManager_->endUndoGrouping();
    setSelectedRange(Range(index, text.size()));
    event->acceptProposedAction();
}

// --- Hosted widgets -----------------------------------------------------------------------------

void TextView::addSubview(QWidget* widget, const QRectF& frame) {
    if (!widget)
        return;
    widget->setParent(viewport());
    subviews_.push_back({widget, frame});
    placeSubviews();
    widget->show();
}

void TextView::setSubviewFrame(QWidget* widget, const QRectF& frame) {
    for (Subview& subview : subviews_) {
        if (subview.widget == widget)
            subview.frame = frame;
    }
    placeSubviews();
}

QRectF TextView::subviewFrame(QWidget* widget) const {
    for (const Subview& subview : subviews_) {
        if (subview.widget == widget)
            return subview.frame;
    }
    return {};
}

// Forgets the widget and, if it still belongs to the viewport, leaves it without a parent. The
// viewport will then no longer delete it, so its further life is up to the caller.
void TextView::removeSubview(QWidget* widget) {
    std::erase_if(subviews_, [widget](const Subview& subview) { return subview.widget == widget; });
    if (widget && widget->parent() == viewport())
        widget->setParent(nullptr);
}

// Translates the stored frames into viewport positions; needed after each scroll and change of
// frame. Entries whose widget is gone are dropped first, as the loop dereferences the rest.
void TextView::placeSubviews() {
    std::erase_if(subviews_, [](const Subview& subview) { return subview.widget.isNull(); });
    for (const Subview& subview : subviews_)
        subview.widget->setGeometry(viewportRect(subview.frame).toRect());
}

// Gaining or losing focus changes both whether the caret is drawn and the colour of the selection,
// so the caret state is updated and the view repainted.
void TextView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    updateInsertionPointStateAndRestartTimer(true);
    setNeedsDisplay();
}

void TextView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    updateInsertionPointStateAndRestartTimer(false);
    setNeedsDisplay();
}

} // namespace quillmar
