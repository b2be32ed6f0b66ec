/*
 * Decides for each wheel event whether the scroll area uses it or leaves it ignored, so that Qt
 * offers it to the parent widget. A mainly sideways turn is tested first, then one without
 * vertical movement, and last the room left above or below.
 */
#include "widgets/PassThroughScrollView.h"

#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

namespace quillmar {

namespace {

constexpr double NoRoom = 0.5;

} // namespace

PassThroughScrollView::PassThroughScrollView(QWidget* parent)
    : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void PassThroughScrollView::wheelEvent(QWheelEvent* event) {
    // Wheel deltas point the way the content moves; "up" (positive y) shows
    // what lies above.
    const QPointF delta =
        event->pixelDelta().isNull() ? QPointF(event->angleDelta()) : QPointF(event->pixelDelta());
    const double dx = delta.x();
    const double dy = delta.y();
    const QWidget* document = widget();
    const QRect content = viewport()->rect();
    // Equal amounts count as vertical: dx 10 and dy 10 go on to the edge test below.
    if (document && document->width() - content.width() > NoRoom && std::abs(dy) < std::abs(dx)) {
        QScrollArea::wheelEvent(event);
        return;
    }
    if (dy == 0 || std::isnan(dy)) {
        QScrollArea::wheelEvent(event);
        return;
    }
    if (document && document->height() - content.height() > NoRoom) {
        const double top = verticalScrollBar()->value();
        // With a document 300 high, a view 200 high and the bar at 100, this is 0, so a downward
        // turn is passed on.
        const double bottomLeft = document->height() - (top + content.height());
        const bool atTop = dy > 0 && top <= NoRoom;
        const bool atBottom = dy < 0 && bottomLeft <= NoRoom;
        if (!atTop && !atBottom) {
            QScrollArea::wheelEvent(event);
            return;
        }
    }
    event->ignore();
}

} // namespace quillmar
