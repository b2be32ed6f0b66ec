/*
 * Shows one segment of a relationship and lets the pointer drag it. A press fixes the grabbed
 * zone, the grab point and the size; each move with a button down applies the drag to a copy of
 * the segment, shows the result and has the relationship realign the neighbours; the release
 * checks the end against its box. Geometry changes all go through setSegment, which keeps the
 * widget's frame and its line view in step with the segment.
 */
#include "canvas/CanvasLine.h"

#include "canvas/CanvasObject.h"
#include "canvas/CanvasRelationship.h"
#include "canvas/CanvasView.h"

#include <QMouseEvent>

namespace quillmar {

CanvasLine::CanvasLine(const ConnectorSegment& segment, QWidget* parent)
    : UnflippedView(parent)
    , lineView_(new CanvasLineView(this)) {
    setMouseTracking(true);
    setSegment(segment);
}

// The line view's setters only store their values, and an unchanged frame causes no repaint, so
// the update at the end is what makes a new direction or scale visible.
void CanvasLine::setSegment(const ConnectorSegment& segment) {
    segment_ = segment;
    lineView_->setOrientation(segment_.orientation());
    lineView_->setDirection(segment_.direction());
    lineView_->setScalingFactor(segment_.scalingFactor());
    setFrame(segment_.frame().toRectF());
    lineView_->setFrame(segment_.lineViewFrame());
    lineView_->update();
}

void CanvasLine::setRelationship(std::weak_ptr<CanvasRelationship> relationship) {
    relationship_ = std::move(relationship);
}

// Works on a copy and hands it to setSegment, so that the stored segment does not change without
// the widget following.
void CanvasLine::place(QPointF start, double length, bool direction) {
    ConnectorSegment placed = segment_;
    placed.place(start, length, direction);
    setSegment(placed);
}

void CanvasLine::stretch(QPointF point) {
    ConnectorSegment stretched = segment_;
    stretched.stretch(point);
    setSegment(stretched);
}

bool CanvasLine::intersects(const CanvasObject& box) const {
    return segment_.intersects(box.frame());
}

bool CanvasLine::isAttached(const CanvasObject& box) const {
    return segment_.isAttached(box.frame(), box.scalingFactor());
}

void CanvasLine::setFocused(bool focused) {
    isFocused_ = focused;
    lineView_->setFocused(focused);
    update();
}

void CanvasLine::setPosition(LinePosition position) {
    position_ = position;
    lineView_->setPosition(position);
    lineView_->update();
}

void CanvasLine::setSegmentHidden(bool hidden) {
    segmentHidden_ = hidden;
    // Showing a widget without a parent would open it as a window, so off the canvas the flag is
    // only remembered and addToCanvas applies it.
    if (parentWidget() != nullptr) {
        setVisible(!hidden);
    }
}

void CanvasLine::addToCanvas(QWidget* canvas) {
    // Setting a parent hides the widget, so visibility is set again afterwards, once the segment
    // has its place.
    setParent(canvas);
    placeInParent();
    setVisible(!segmentHidden_);
    raise();
}

void CanvasLine::removeFromCanvas() {
    // A parentless widget that is shown becomes a window, so the segment is
    // hidden before it leaves the canvas.
    hide();
    setParent(nullptr);
}

void CanvasLine::updateCursor() {
    switch (cursorPosition_) {
    case LineCornerBorderPosition::head:
    case LineCornerBorderPosition::tail:
        setCursor(Qt::CrossCursor);
        break;
    case LineCornerBorderPosition::midle:
        // The middle of a segment moves across its own direction: a horizontal one goes up and
        // down, a vertical one left and right.
        setCursor(segment_.orientation() == LineOrientation::horizontal ? Qt::SizeVerCursor
                                                                        : Qt::SizeHorCursor);
        break;
    case LineCornerBorderPosition::none:
        if (!isLocked_) {
            setCursor(Qt::ArrowCursor);
        }
        break;
    }
}

void CanvasLine::mousePressEvent(QMouseEvent* event) {
    const QPointF point = unflippedPoint(event->position());
    // The zone found here stays in force for the whole drag, because moves with a button down do
    // not work it out again.
    cursorPosition_ = segment_.cornerBorderPosition(point, isLocked_);
    updateCursor();
    firstMouseDownPoint_ = point;
    firstMouseDownSize_ = frame().size();
}

void CanvasLine::mouseMoveEvent(QMouseEvent* event) {
    const QPointF point = unflippedPoint(event->position());
    if (event->buttons() == Qt::NoButton) {
        cursorPosition_ = segment_.cornerBorderPosition(point, isLocked_);
        updateCursor();
        return;
    }
    if (isLocked_) {
        return;
    }
    setCursor(Qt::ClosedHandCursor);
    ConnectorSegment dragged = segment_;
    dragged.drag(cursorPosition_, point - firstMouseDownPoint_, firstMouseDownSize_);
    setSegment(dragged);
    // The relationship is held weakly and may be gone, in which case the segment moves alone. The
    // lock also keeps it alive through both alignments.
    if (const auto relationship = relationship_.lock()) {
        relationship->alignSegmentsAfter(this);
        relationship->alignSegmentsBefore(this);
    }
}

void CanvasLine::mouseReleaseEvent(QMouseEvent*) {
    cursorPosition_ = LineCornerBorderPosition::none;
    updateCursor();
    validateAttachment();
}

void CanvasLine::leaveEvent(QEvent* event) {
    UnflippedView::leaveEvent(event);
    if (!isLocked_) {
        setCursor(Qt::ArrowCursor);
    }
}

void CanvasLine::validateAttachment() {
    const auto relationship = relationship_.lock();
    if (!relationship) {
        return;
    }
    // Middle segments touch no box and need no check.
    if (position_ == LinePosition::start) {
        checkAttachment(relationship, relationship->source());
    } else if (position_ == LinePosition::end) {
        checkAttachment(relationship, relationship->target());
    }
}

void CanvasLine::checkAttachment(const std::shared_ptr<CanvasRelationship>& relationship,
                                 CanvasObject* box) {
    // A missing box counts as detached. This test comes first, so routing happens only for an end
    // that still touches its box.
    if (box == nullptr || !isAttached(*box)) {
        relationship->removeFromCanvas();
        return;
    }
    CanvasObject* source = relationship->source();
    CanvasObject* target = relationship->target();
    if (intersects(*box) && source != nullptr && target != nullptr) {
        // Routing needs both boxes and a parent that is a CanvasView; otherwise the segment stays
        // as it was dragged.
        if (auto* canvas = dynamic_cast<CanvasView*>(box->parentWidget())) {
            canvas->routeRelationship(source, target, relationship);
        }
    }
}

} // namespace quillmar
