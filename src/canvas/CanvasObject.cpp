/*
 * Runs a box on the canvas: hover, dragging, resizing, pulling out connections, focus and the
 * relationships attached to it. A press fixes the zone, and each drag step turns the pointer
 * offset into a snapped frame, then moves the attached connector ends and has the canvas route
 * them again. The release either finishes the drag or, if nothing was dragged, gives the box the
 * focus. Pointer moves over child widgets are fed into the same hover path through an event
 * filter. The delegate hears about presses, moves, focus and connections and may be null.
 */
#include "canvas/CanvasObject.h"

#include "canvas/CanvasDelegates.h"
#include "canvas/CanvasLine.h"
#include "canvas/CanvasRelationship.h"
#include "canvas/CanvasToolbarView.h"
#include "canvas/CanvasView.h"
#include "canvas/ViewTree.h"

#include <QChildEvent>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

namespace quillmar {

CanvasObject::CanvasObject(QWidget* parent)
    : UnflippedView(parent)
    , toolbarView_(new CanvasToolbarView(this)) {
    setMouseTracking(true);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(0, 0, 0, 85));
    setGraphicsEffect(shadow);
    // The toolbar overlay appears only with the focus; updateOverlay decides that from isFocused_.
    toolbarView_->hide();
}

CanvasObject::~CanvasObject() = default;

CornerBorderPosition CanvasObject::cornerBorderPosition(QPointF point) const {
    return boxCornerBorderPosition(point, frame().size(), isLocked_, canCreateConnection_);
}

void CanvasObject::updateCursor() {
    // Over borders and handles the controls inside the box are switched off; only the move and
    // none zones leave them usable.
    bool controlsEnabled = false;
    switch (cursorPosition_) {
    case CornerBorderPosition::topLeft:
    case CornerBorderPosition::bottomRight:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case CornerBorderPosition::topRight:
    case CornerBorderPosition::bottomLeft:
        setCursor(Qt::SizeBDiagCursor);
        break;
    case CornerBorderPosition::top:
    case CornerBorderPosition::bottom:
        setCursor(Qt::SizeVerCursor);
        break;
    case CornerBorderPosition::left:
    case CornerBorderPosition::right:
        setCursor(Qt::SizeHorCursor);
        break;
    case CornerBorderPosition::createConnectionPoint:
        setCursor(Qt::CrossCursor);
        break;
    case CornerBorderPosition::move:
        setCursor(Qt::OpenHandCursor);
        controlsEnabled = true;
        break;
    case CornerBorderPosition::none:
        controlsEnabled = true;
        if (!isLocked_) {
            setCursor(Qt::ArrowCursor);
        }
        break;
    }
    setControlsEnabled(controlsEnabled, this);
}

// Sets the focus without checking the lock and without touching the relationship lines, so callers
// update the lines themselves afterwards.
void CanvasObject::setFocusState(bool focused) {
    isFocused_ = focused;
    updateOverlay();
    update();
    if (delegate_ != nullptr) {
        delegate_->objectDidChangeFocus(this);
    }
}

void CanvasObject::showRelationshipLines(bool show) {
    for (const auto* list : {&relationshipIn_, &relationshipOut_}) {
        for (const auto& relationship : *list) {
            relationship->setShowLine(show);
        }
    }
}

// A locked box cannot gain focus. Losing it hides the relationship lines unless showRelationship_
// keeps them on.
void CanvasObject::setFocused(bool focused) {
    setFocusState(focused && !isLocked_);
    showRelationshipLines(showRelationship_ || isFocused_);
}

void CanvasObject::addRelationship(std::vector<std::shared_ptr<CanvasRelationship>>& list,
                                   const std::shared_ptr<CanvasRelationship>& relationship) {
    // Adding a relationship that is already listed changes nothing, so its lines are not set again
    // either.
    if (std::find(list.begin(), list.end(), relationship) != list.end()) {
        return;
    }
    list.push_back(relationship);
    for (const auto& each : list) {
        each->setShowLine(showRelationship_);
    }
}

void CanvasObject::addRelationshipIn(const std::shared_ptr<CanvasRelationship>& relationship) {
    addRelationship(relationshipIn_, relationship);
}

void CanvasObject::addRelationshipOut(const std::shared_ptr<CanvasRelationship>& relationship) {
    addRelationship(relationshipOut_, relationship);
}

void CanvasObject::removeRelationship(const CanvasRelationship* relationship) {
    for (auto* list : {&relationshipIn_, &relationshipOut_}) {
        // The pointer is only compared, not followed, so it does not matter if erasing from the
        // first list releases the relationship. Both lists are searched because a relationship may
        // lead from a box back to itself.
        std::erase_if(*list,
                      [relationship](const auto& each) { return each.get() == relationship; });
        for (const auto& each : *list) {
            each->setShowLine(showRelationship_);
        }
    }
}

// Covers outgoing relationships only. The release handler calls this for every box on the canvas,
// so an incoming one is reached through the box that lists it as outgoing.
void CanvasObject::unfocusRelationships() {
    for (const auto& relationship : relationshipOut_) {
        relationship->setFocused(false);
    }
}

void CanvasObject::setGridFrame(const QRectF& frame, bool keepMaxX, bool keepMaxY) {
    const std::int64_t unit = gridUnit(scalingFactor_);
    const GridRect snapped =
        boxGridFrame({frame, keepMaxX, keepMaxY}, GridRect::truncating(this->frame()), unit,
                     minWUnit_, minHUnit_);
    // Keeps the frame in grid units beside the frame in points: at unit 30 a frame of 90, 60, 240,
    // 120 is stored as 3, 2, 8, 4.
    units_ =
        GridRect{snapped.x / unit, snapped.y / unit, snapped.width / unit, snapped.height / unit};
    setFrame(snapped.toRectF());
}

// Takes the midpoints from before the frame changed and compares them with those of the current
// frame, so it must run after setGridFrame. Connector ends that sat on a side follow it; ends
// elsewhere stay where they are.
void CanvasObject::moveConnectors(const std::array<QPointF, 4>& oldMidpoints) {
    const std::array<QPointF, 4> newMidpoints = snappedSideMidpoints(frame(), scalingFactor_);
    // The side whose old midpoint an end sat on, if it moved.
    const auto movedSide = [&](QPointF end) -> std::optional<QPointF> {
        for (std::size_t i = 0; i < oldMidpoints.size(); ++i) {
            // For a 120 by 60 box at the origin the right midpoint is (120, 30) at unit 30. Once
            // the box has moved 30 to the right, an end at (120, 30) is sent to (150, 30).
            if (pointsMatch(oldMidpoints[i], end)) {
                if (pointsMatch(oldMidpoints[i], newMidpoints[i])) {
                    return std::nullopt;
                }
                return newMidpoints[i];
            }
        }
        return std::nullopt;
    };
    for (const auto& relationship : relationshipOut_) {
        const std::vector<CanvasLine*> lines = relationship->lines();
        if (lines.empty()) {
            continue;
        }
        CanvasLine* first = lines.front();
        if (const auto start = movedSide(first->startPoint())) {
            const QPointF end = first->endPoint();
            if (first->orientation() == LineOrientation::horizontal) {
                // The far end keeps its place along the segment, so length and direction are
                // worked out anew. With the end at x 210, a start moved to 150 gives length 60
                // running right, while a start at 240 gives 30 running left.
                first->place(*start, std::abs(end.x() - start->x()), start->x() < end.x());
            } else {
                first->place(*start, std::abs(end.y() - start->y()), start->y() < end.y());
            }
            // Placing the segment may also have shifted it sideways, so the segments after it have
            // to be joined up again.
            relationship->alignSegmentsAfter(first);
        }
    }
    for (const auto& relationship : relationshipIn_) {
        const std::vector<CanvasLine*> lines = relationship->lines();
        if (lines.empty()) {
            continue;
        }
        CanvasLine* last = lines.back();
        if (const auto end = movedSide(last->endPoint())) {
            // An incoming relationship is handled from its back: only the end of the last segment
            // moves, and the alignment runs toward the start.
            last->stretch(*end);
            relationship->alignSegmentsBefore(last);
        }
    }
    auto* canvas = dynamic_cast<CanvasView*>(parentWidget());
    if (canvas == nullptr) {
        return;
    }
    // Routing replaces relationships in the lists, so it walks copies.
    for (const auto* list : {&relationshipOut_, &relationshipIn_}) {
        const std::vector<std::shared_ptr<CanvasRelationship>> relationships = *list;
        for (const auto& relationship : relationships) {
            // Routing needs a box at both ends, so a relationship that lacks one is left as it is.
            if (relationship->source() != nullptr && relationship->target() != nullptr) {
                canvas->routeRelationship(relationship->source(), relationship->target(),
                                          relationship);
            }
        }
    }
}

void CanvasObject::mousePressEvent(QMouseEvent* event) {
    if (isLocked_) {
        cursorPosition_ = CornerBorderPosition::none;
        updateCursor();
        return;
    }
    const QPointF point = unflippedPoint(event->position());
    cursorPosition_ = cornerBorderPosition(point);
    updateCursor();
    firstMouseDownPoint_ = point;
    firstMouseDownSize_ = frame().size();
    // Tells a click from a drag: the flag stays false until the first drag step, and the release
    // reads it.
    isMoved_ = false;
    if (delegate_ != nullptr) {
        delegate_->objectDidReceiveMouseDown(this);
    }
}

// The box follows the pointer over its whole area, also over the controls
// inside it, which would otherwise take those moves: that is how a control
// lying under a handle or a border is switched off in time for the press to
// reach the box.
bool CanvasObject::event(QEvent* event) {
    if (event->type() == QEvent::ChildAdded) {
        // At this point the child may still be under construction, so watchContent uses nothing
        // beyond QObject and QWidget functions on it.
        watchContent(static_cast<QChildEvent*>(event)->child());
    }
    return UnflippedView::event(event);
}

void CanvasObject::watchContent(QObject* object) {
    if (object == toolbarView_ || !object->isWidgetType()) {
        return;
    }
    object->installEventFilter(this);
    // Without tracking, Qt drops the pointer moves over a widget unseen.
    static_cast<QWidget*>(object)->setMouseTracking(true);
    // Descendants that already exist are covered here; those added later arrive as ChildAdded
    // events in eventFilter.
    for (QObject* child : object->children()) {
        watchContent(child);
    }
}

bool CanvasObject::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ChildAdded) {
        watchContent(static_cast<QChildEvent*>(event)->child());
    } else if (event->type() == QEvent::MouseMove) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        auto* widget = static_cast<QWidget*>(watched);
        // Moves with a button down belong to the control that was pressed. The ancestor test is
        // needed because mapTo works only toward a parent, and a widget moved out of the box still
        // carries the filter.
        if (mouse->buttons() == Qt::NoButton && isAncestorOf(widget)) {
            mouseMoved(unflippedPoint(widget->mapTo(this, mouse->position())));
        }
    }
    // The move is only observed, and the base class decides whether it goes on to the control.
    return UnflippedView::eventFilter(watched, event);
}

void CanvasObject::mouseMoveEvent(QMouseEvent* event) {
    const QPointF point = unflippedPoint(event->position());
    if (event->buttons() == Qt::NoButton) {
        mouseMoved(point);
    } else if (!isLocked_) {
        mouseDragged(point);
    }
}

void CanvasObject::mouseMoved(QPointF point) {
    cursorPosition_ = isLocked_ ? CornerBorderPosition::none : cornerBorderPosition(point);
    updateCursor();
}

void CanvasObject::mouseDragged(QPointF point) {
    // Set before the early returns, so pulling out a connection also counts as a drag and its
    // release does not focus the box.
    isMoved_ = true;
    // A grab at exactly the box's origin counts as none: this step records it.
    if (firstMouseDownPoint_.isNull()) {
        firstMouseDownPoint_ = point;
        firstMouseDownSize_ = frame().size();
        return;
    }
    if (cursorPosition_ == CornerBorderPosition::createConnectionPoint) {
        if (canCreateConnection_) {
            // With y growing upwards, topLeft() is the corner with the smallest x and y. For a box
            // at (90, 60) the point (120, 30) becomes (210, 90) on the canvas.
            lastMouseDownPoint_ = frame().topLeft() + point;
            if (delegate_ != nullptr) {
                delegate_->dragConnection(this, lastMouseDownPoint_, false);
            }
        }
        return;
    }
    setCursor(Qt::ClosedHandCursor);
    // Dragging drops the focus, which hides the toolbar, and the release after a drag does not
    // give it back.
    setFocusState(false);
    showRelationshipLines(showRelationship_ || isFocused_);
    // The old midpoints must be taken before setGridFrame, or no connector end could be matched to
    // its side.
    const std::array<QPointF, 4> oldMidpoints = snappedSideMidpoints(frame(), scalingFactor_);
    const BoxFrameRequest request = boxDraggedFrame(
        cursorPosition_, frame(), point - firstMouseDownPoint_, firstMouseDownSize_);
    // Snapping keeps the box steady under the pointer. At unit 30, a box at x 90 pulled by 20 asks
    // for 110 and lands on 120; the offset is then -10, which asks for 110 again and stays at 120.
    setGridFrame(request.frame, request.keepMaxX, request.keepMaxY);
    moveConnectors(oldMidpoints);
}

void CanvasObject::mouseReleaseEvent(QMouseEvent* event) {
    // Runs before the lock check, so controls switched off over a border come back whatever state
    // the box is in.
    setControlsEnabled(true, this);
    if (isLocked_) {
        cursorPosition_ = CornerBorderPosition::none;
        updateCursor();
        return;
    }
    if (cursorPosition_ == CornerBorderPosition::createConnectionPoint && delegate_ != nullptr) {
        delegate_->dragConnection(this, lastMouseDownPoint_, true);
    }
    cursorPosition_ = CornerBorderPosition::none;
    updateCursor();
    // A null point marks that no grab is recorded; mouseDragged tests for it.
    firstMouseDownPoint_ = QPointF();
    if (isMoved_) {
        isMoved_ = false;
        if (delegate_ != nullptr) {
            delegate_->objectDidMove(this);
        }
        return;
    }
    // From here on it is a plain click. It counts only if the button came up inside the box, and a
    // box that already has the focus is left alone.
    if (!rectContains(frame(), pointInParent(event->position())) || isFocused_) {
        return;
    }
    if (auto* canvas = dynamic_cast<CanvasView*>(parentWidget())) {
        for (CanvasObject* box : canvas->objects()) {
            // This loop also clears the clicked box itself, so its own focus has to be set after
            // the loop.
            box->setFocused(false);
            box->unfocusRelationships();
        }
    }
    setFocusState(true);
    showRelationshipLines(true);
}

void CanvasObject::leaveEvent(QEvent* event) {
    UnflippedView::leaveEvent(event);
    // The pointer often leaves across a border, where hovering had switched the controls off, so
    // they are turned on again here.
    setControlsEnabled(true, this);
    if (!isLocked_) {
        setCursor(Qt::ArrowCursor);
    }
}

void CanvasObject::resizeEvent(QResizeEvent* event) {
    UnflippedView::resizeEvent(event);
    updateOverlay();
}

void CanvasObject::updateOverlay() {
    toolbarView_->setScalingFactor(scalingFactor_);
    // The padding is a third of the grid unit, 10 points at the default zoom.
    toolbarView_->setEdgePadding(static_cast<double>(gridUnit(scalingFactor_)) / 3);
    toolbarView_->setFrame(QRectF(QPointF(0, 0), frame().size()));
    toolbarView_->setVisible(isFocused_);
    if (isFocused_) {
        // Raised on each update, so that content added to the box since then does not cover the
        // toolbar.
        toolbarView_->raise();
    }
}

} // namespace quillmar
