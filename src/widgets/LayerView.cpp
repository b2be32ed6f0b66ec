/*
 * Paints a filled, bordered, rounded box from four stored values. Each setter stores its value and
 * schedules a repaint; paintEvent() then hands the whole widget to drawLayer(), which can also be
 * called directly with another painter.
 */
#include "widgets/LayerView.h"

#include <QPainter>

namespace quillmar {

LayerView::LayerView(QWidget* parent)
    : QWidget(parent) {}

void LayerView::setBorderWidth(qreal width) {
    borderWidth_ = width;
    update();
}

void LayerView::setCornerRadius(qreal radius) {
    cornerRadius_ = radius;
    update();
}

void LayerView::setBorderColor(const QColor& color) {
    borderColor_ = color;
    update();
}

void LayerView::setLayerBackgroundColor(const QColor& color) {
    backgroundColor_ = color;
    update();
}

void LayerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawLayer(painter, rect());
}

void LayerView::drawLayer(QPainter& painter, const QRectF& frame) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A layer's border lies inside its bounds.
    const qreal inset = borderWidth_ / 2;
    // A pen is centred on its path, so a border of 0.5 moves the box in by 0.25, and a corner
    // radius of 3 becomes 2.75.
    const QRectF box = frame.adjusted(inset, inset, -inset, -inset);
    const qreal radius = std::max<qreal>(0, cornerRadius_ - inset);
    // A pen of width 0 would still draw a one-pixel line, hence NoPen.
    painter.setPen(borderWidth_ > 0 ? QPen(borderColor_, borderWidth_) : QPen(Qt::NoPen));
    painter.setBrush(backgroundColor_);
    painter.drawRoundedRect(box, radius, radius);
    painter.restore();
}

} // namespace quillmar
