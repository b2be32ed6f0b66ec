/*
 * Draws one palette tile and swaps its colours as the pointer enters and leaves. A hover change
 * only stores the colours and asks for a repaint; painting then builds the outline afresh from the
 * current size and scale, so no path is cached.
 */
#include "canvas/CanvasShapeView.h"

#include <QPainter>

namespace quillmar {

CanvasShapeView::CanvasShapeView(QWidget* parent)
    : UnflippedView(parent) {}

QPainterPath CanvasShapeView::shapePath() const {
    // At a scale of 100 the stroke is 4 and the inset 2, so a 60 by 40 tile keeps its outline in a
    // 56 by 36 rectangle starting at (2, 2).
    const double stroke = scalingFactor_ * 4 / 100;
    const double inset = stroke / 2;
    const double w = width();
    const double h = height();
    const QRectF inside(inset, inset, w - stroke, h - stroke);
    QPainterPath path;
    switch (shapeType_) {
    case CanvasShapeType::rectangle:
        path.addPolygon(QPolygonF({QPointF(inset, inset), QPointF(inset, h - inset),
                                   QPointF(w - inset, h - inset), QPointF(w - inset, inset)}));
        // addPolygon leaves the outline open; closing it adds the last side and lets the pen join
        // that corner.
        path.closeSubpath();
        break;
    case CanvasShapeType::rounded:
        path.addRoundedRect(inside, scalingFactor_ * 10 / 100, scalingFactor_ * 10 / 100);
        break;
    case CanvasShapeType::pill:
        // On a wide tile 40 high at scale 100, Qt cuts the radius of 20 to 18, half the inner
        // height, which gives fully round ends.
        path.addRoundedRect(inside, h / 2, h / 2);
        break;
    case CanvasShapeType::diamond:
        // The top and right corners sit a whole stroke inside, as the shape
        // has always been drawn.
        path.addPolygon(QPolygonF({QPointF(inset, h / 2), QPointF(w / 2, h - stroke),
                                   QPointF(w - stroke, h / 2), QPointF(w / 2, inset)}));
        path.closeSubpath();
        break;
    case CanvasShapeType::ellipse:
        path.addEllipse(inside);
        break;
    }
    return path;
}

void CanvasShapeView::setHovered(bool hovered) {
    isMouseOverTheView_ = hovered;
    borderColor_ = hovered ? canvascolors::lightGray() : canvascolors::systemGray();
    backgroundColor_ = hovered ? QColor(210, 212, 216) : QColor(194, 196, 203);
    update();
}

void CanvasShapeView::enterEvent(QEnterEvent* event) {
    UnflippedView::enterEvent(event);
    setHovered(true);
}

void CanvasShapeView::leaveEvent(QEvent* event) {
    UnflippedView::leaveEvent(event);
    setHovered(false);
}

void CanvasShapeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    flipPainter(painter);
    painter.setRenderHint(QPainter::Antialiasing);
    const Qt::PenCapStyle cap = shapeType_ == CanvasShapeType::ellipse ? Qt::FlatCap : Qt::RoundCap;
    painter.setPen(QPen(borderColor_, scalingFactor_ * 4 / 100, Qt::SolidLine, cap, Qt::RoundJoin));
    painter.setBrush(backgroundColor_);
    painter.drawPath(shapePath());
}

} // namespace quillmar
