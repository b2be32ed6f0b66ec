/*
 * Draws a dashed rectangle one point wide, inset by half a point so that the stroke stays within
 * the bounds.
 */
#include "canvas/CanvasToolbarView.h"

#include "canvas/CanvasColors.h"

#include <QPainter>

namespace quillmar {

CanvasToolbarView::CanvasToolbarView(QWidget* parent)
    : UnflippedView(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CanvasToolbarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    flipPainter(painter);
    QPen pen(canvascolors::systemBlue(), 1);
    // Dash lengths count in pen widths.
    pen.setDashPattern({3, 3});
    pen.setDashOffset(0);
    painter.setPen(pen);
    painter.drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
}

} // namespace quillmar
