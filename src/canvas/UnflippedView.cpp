/*
 * Converts between Qt's y-down geometry and frames whose y grows upwards. The frame is the source
 * of truth below another such view; elsewhere its size follows the widget's.
 */
#include "canvas/UnflippedView.h"

#include <QPainter>

namespace quillmar {

UnflippedView::UnflippedView(QWidget* parent)
    : QWidget(parent) {}

void UnflippedView::setFrame(const QRectF& frame) {
    frame_ = frame;
    placeInParent();
}

void UnflippedView::placeInParent() {
    const int width = qRound(frame_.width());
    const int height = qRound(frame_.height());
    if (dynamic_cast<UnflippedView*>(parentWidget()) == nullptr) {
        resize(width, height);
        return;
    }
    // In a parent 100 high, a frame at y 10 with height 20 gets the Qt top 70.
    const double top = parentWidget()->height() - (frame_.y() + frame_.height());
    setGeometry(qRound(frame_.x()), qRound(top), width, height);
}

QPointF UnflippedView::unflippedPoint(QPointF position) const {
    return QPointF(position.x(), height() - position.y());
}

QPointF UnflippedView::pointInParent(QPointF position) const {
    return frame_.topLeft() + unflippedPoint(position);
}

void UnflippedView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (dynamic_cast<UnflippedView*>(parentWidget()) == nullptr) {
        frame_.setSize(size());
    }
    // The children's Qt tops depend on this height, so each is placed again.
    for (QObject* child : children()) {
        if (auto* view = dynamic_cast<UnflippedView*>(child)) {
            view->placeInParent();
        }
    }
}

void UnflippedView::flipPainter(QPainter& painter) const {
    // Translating before the flip puts y 0 on the bottom edge.
    painter.translate(0, height());
    painter.scale(1, -1);
}

} // namespace quillmar
