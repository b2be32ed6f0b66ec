/*
 * Draws a connector segment from stored values and tracks whether the pointer is over it. Entering
 * and leaving switch the hover flag and stroke colour and ask for a repaint, which then reads the
 * orientation, direction, position and scale.
 */
#include "canvas/CanvasLineView.h"

#include <QPainter>

namespace quillmar {

CanvasLineView::CanvasLineView(QWidget* parent)
    : UnflippedView(parent) {
    // Pointer moves reach the segment beneath only through a tracking view:
    // the line view ignores them and they pass on to its segment.
    setMouseTracking(true);
}

void CanvasLineView::enterEvent(QEnterEvent* event) {
    UnflippedView::enterEvent(event);
    isMouseOverTheView_ = true;
    borderColor_ = canvascolors::lightGray();
    update();
}

void CanvasLineView::leaveEvent(QEvent* event) {
    UnflippedView::leaveEvent(event);
    isMouseOverTheView_ = false;
    // The resting colour comes from backgroundColor_, so a border colour set by hand does not
    // outlast a hover.
    borderColor_ = backgroundColor_;
    update();
}

void CanvasLineView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (isMouseOverTheView_) {
        painter.fillRect(rect(), canvascolors::systemGreen());
    }
    flipPainter(painter);
    painter.setRenderHint(QPainter::Antialiasing);
    const double stroke = scalingFactor_ * 4 / 100;
    painter.setPen(QPen(borderColor_, stroke, Qt::SolidLine, Qt::FlatCap));
    const bool vertical = orientation_ == LineOrientation::vertical;
    if (vertical) {
        // The stroke is centred one stroke width from the edge: at scale 100 it is 4 wide and
        // covers 2 to 6.
        painter.drawLine(QPointF(stroke, 0), QPointF(stroke, height()));
    } else {
        painter.drawLine(QPointF(0, stroke), QPointF(width(), stroke));
    }
    if (position_ == LinePosition::start) {
        // At scale 100 the dot is 8 across and centred on the stroke. On a segment 100 long with
        // direction false it runs from 88 to 96.
        const double far = (vertical ? height() : width()) - 3 * stroke;
        QPointF corner(0, 0);
        if (!direction_) {
            corner = vertical ? QPointF(0, far) : QPointF(far, 0);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(borderColor_);
        painter.drawEllipse(QRectF(corner, QSizeF(2 * stroke, 2 * stroke)));
    }
}

} // namespace quillmar
