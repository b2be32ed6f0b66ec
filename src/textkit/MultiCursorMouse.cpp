// Mouse gestures of several carets: Ctrl+click (or Ctrl+Shift+click) adds a
// caret, a double or triple such click widens it to its word or paragraph and
// a drag stretches it; Alt+drag (or Ctrl+Alt+drag) selects a rectangular
// block, one range per line. Plain clicks stay with the text view.

#include "platform/text/LayoutManager.h"
#include "platform/text/TextContainer.h"
#include "textkit/MultiCursorTextView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>

namespace quillmar {

// Turns mouse events into changes of the caret set. A press counts clicks and stores the gesture
// in optionDrag_: either the index and unit of an added caret, or the start point of a rectangle.
// Moves read that state to stretch the caret or reselect the block, and events outside these
// gestures go to the base class. Both gestures find text through lineRanges, which gives one range
// per line fragment. The state outlives the release, because the second press of a double click
// still needs it.
bool MultiCursorTextView::addCaretModifiers(Qt::KeyboardModifiers modifiers) {
    // Ctrl with Alt is the second binding of the rectangle, so it adds no caret.
    return (modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier);
}

// Adding the scroll offsets ties the point to the content: y 20 in a view scrolled down by 300
// becomes 320, so a rectangle's start stays on its text when the view scrolls.
QPointF MultiCursorTextView::eventPoint(const QMouseEvent& event) const {
    return event.position() + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

std::optional<Range> MultiCursorTextView::caretRange(const QPointF& point) {
    LayoutManager* manager = layoutManager();
    // With a width of 1, lineRanges looks up the same x for both ends, so an ordinary hit yields
    // an empty range, a caret.
    const QRectF rect(point - textContainerOrigin(), QSizeF(1, 1));
    const Range glyphs = manager->glyphRangeForBoundingRect(rect, textContainer());
    if (glyphs.isNotFound())
        return std::nullopt;
    const std::vector<Range> lines = lineRanges(glyphs, rect);
    if (lines.empty())
        return std::nullopt;
    return lines.front();
}

std::vector<Range> MultiCursorTextView::lineRanges(Range glyphRange, const QRectF& rect) {
    std::vector<Range> ranges;
    LayoutManager* manager = layoutManager();
    if (!manager)
        return ranges;
    const auto lookUp = [this](const QPointF& point) { return glyphIndexWithEndRule(point); };
    std::int64_t glyph = glyphRange.location;
    // Running the body before the test gives an empty glyph range the range of its line too.
    do {
        Range fragment;
        const QRectF line = manager->lineFragmentRectForGlyphAtIndex(glyph, &fragment);
        QRectF area = line.intersected(rect);
        area.setHeight(1);
        // Both ends are looked up along the top of the line's part of the rectangle. min and max
        // put them in order, since a part narrower than 1 would place the right point left of the
        // start.
        const std::int64_t start = lookUp(area.topLeft());
        const std::int64_t end = lookUp(QPointF(area.right() - 1, area.bottom() - 1));
        ranges.push_back(Range::fromBounds(std::min(start, end), std::max(start, end)));
        // A fragment that does not reach past the glyph would keep the loop in place forever.
        if (fragment.end() <= glyph)
            break;
        glyph = fragment.end();
    } while (glyph < glyphRange.end());
    return ranges;
}

std::optional<std::size_t> MultiCursorTextView::addCaret(const QPointF& point) {
    const std::optional<Range> caret = caretRange(point);
    if (!caret)
        return std::nullopt;
    // Without a caret set, the ordinary selection becomes the first entry, so it is kept beside
    // the new caret.
    std::vector<Range> ranges = multiCursorSelectedRanges_ ? *multiCursorSelectedRanges_
                                                           : std::vector<Range>{selectedRange()};
    ranges.push_back(*caret);
    ranges = sortedCaretRanges(std::move(ranges));
    applyCursorRanges(ranges);
    // The index is taken after sorting, for a later drag. If the caret is no longer listed as
    // such, it equals the list size, which mouseMoveEvent checks for.
    return std::size_t(std::find(ranges.begin(), ranges.end(), *caret) - ranges.begin());
}

void MultiCursorTextView::expandCaret(const QPointF& point, EnumerationUnit unit) {
    const std::optional<Range> caret = caretRange(point);
    if (!caret || !multiCursorSelectedRanges_)
        return;
    const std::int64_t q = caret->location;
    std::vector<Range> ranges = *multiCursorSelectedRanges_;
    // On a triple click the entry is already the word from the second click, so a selection
    // containing the point must match as well as a caret exactly on it.
    const auto entry = std::find_if(ranges.begin(), ranges.end(), [q](Range range) {
        return range.isEmpty() ? range.location == q : range.containsLocation(q);
    });
    if (entry == ranges.end())
        return;
    *entry = rangeExtendedBackward(rangeExtendedForward(*entry, unit), unit);
    applyCursorRanges(sortedCaretRanges(std::move(ranges)));
}

void MultiCursorTextView::selectRectangle(const QPointF& from, const QPointF& to) {
    QRectF rect(std::min(from.x(), to.x()), std::min(from.y(), to.y()), std::abs(from.x() - to.x()),
                std::abs(from.y() - to.y()));
    // A straight vertical drag would have no area; one unit of width turns it into a column of
    // carets.
    if (rect.width() == 0)
        rect.setWidth(1);
    rect.translate(-textContainerOrigin());
    LayoutManager* manager = layoutManager();
    const Range glyphs =
        manager ? manager->glyphRangeForBoundingRect(rect, textContainer()) : Range::notFound();
    if (glyphs.isNotFound() || !textContainer()) {
        applyCursorRanges({});
        return;
    }
    applyCursorRanges(lineRanges(glyphs, rect));
}

void MultiCursorTextView::addCaretClick(const QPointF& point, int clickCount) {
    auto* drag = optionDrag_ ? std::get_if<ControlShiftDrag>(&*optionDrag_) : nullptr;
    switch (clickCount) {
    case 1:
        if (const std::optional<std::size_t> index = addCaret(point))
            optionDrag_ = ControlShiftDrag{*index, EnumerationUnit::ComposedCharacterSequences};
        break;
    case 2:
        expandCaret(point, EnumerationUnit::Words);
        // From now on dragging extends the entry to the ends of whole words.
        if (drag)
            drag->unit = EnumerationUnit::Words;
        break;
    case 3:
        expandCaret(point, EnumerationUnit::Paragraphs);
        if (drag)
            drag->unit = EnumerationUnit::Paragraphs;
        break;
    default:
        break;
    }
}

void MultiCursorTextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        TextSelectionTextView::mousePressEvent(event);
        return;
    }
    const QPointF point = eventPoint(*event);
    // Qt may report the second click of a double click on its own.
    clicks_.press(point, event->type() == QEvent::MouseButtonDblClick);

    // Only a first click drops the old gesture; the second and third need its index to change the
    // drag unit.
    if (clicks_.count() == 1)
        optionDrag_.reset();
    if (addCaretModifiers(event->modifiers())) {
        setFocus(Qt::MouseFocusReason);
        addCaretClick(point, clicks_.count());
        event->accept();
        return;
    }
    if (!(event->modifiers() & Qt::AltModifier)) {
        TextSelectionTextView::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    optionDrag_ = OptionDrag{point, std::nullopt};
    applyCursorRanges({});
    event->accept();
}

void MultiCursorTextView::mouseMoveEvent(QMouseEvent* event) {
    if (!optionDrag_ || !(event->buttons() & Qt::LeftButton)) {
        TextSelectionTextView::mouseMoveEvent(event);
        return;
    }
    const QPointF point = eventPoint(*event);
    if (auto* option = std::get_if<OptionDrag>(&*optionDrag_)) {
        // The start is copied because assigning optionDrag_ below replaces the object that option
        // points into.
        const QPointF start = option->start;
        selectRectangle(start, point);
        optionDrag_ = OptionDrag{start, point};
        event->accept();
        return;
    }
    const ControlShiftDrag drag = std::get<ControlShiftDrag>(*optionDrag_);
    if (!multiCursorSelectedRanges_ || multiCursorSelectedRanges_->size() <= drag.index) {
        TextSelectionTextView::mouseMoveEvent(event);
        return;
    }
    const std::optional<Range> caret = caretRange(point);
    if (!caret) {
        TextSelectionTextView::mouseMoveEvent(event);
        return;
    }
    std::vector<Range> ranges = *multiCursorSelectedRanges_;
    // The anchor is read again at every event, so dragging back before it moves it.
    const std::int64_t anchor = ranges[drag.index].location;
    std::int64_t q = caret->location;
    // Word and paragraph drags run to the unit's end: with the anchor at 10 and the pointer at 14
    // in a word ending at 17, the entry becomes 10..17.
    if (drag.unit != EnumerationUnit::ComposedCharacterSequences)
        q = rangeExtendedForward(Range(q, 0), drag.unit).end();
    // The entry is changed in place and the list is not sorted again, so drag.index still fits the
    // order handed on.
    ranges[drag.index] = Range::fromBounds(std::min(anchor, q), std::max(anchor, q));
    applyCursorRanges(ranges);
    event->accept();
}

void MultiCursorTextView::mouseReleaseEvent(QMouseEvent* event) {
    if (!optionDrag_) {
        TextSelectionTextView::mouseReleaseEvent(event);
        return;
    }
    // The text view never sees the end of an add-caret or rectangle gesture.
    event->accept();
}

} // namespace quillmar
