/*
 * Paints a translucent rounded outline around the media frame and a grip bar inside its left and
 * right edges. The setters only store state and schedule a repaint; an empty frame paints nothing.
 */
#include "widgets/MDMediaGripOverlayView.h"

#include <QPainter>
#include <algorithm>

namespace quillmar {

namespace {
constexpr double outlineRadius = 5;
constexpr double gripWidth = 4;
constexpr double gripRadius = 2;
} // namespace

MDMediaGripOverlayView::MDMediaGripOverlayView(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MDMediaGripOverlayView::setMediaFrame(const QRectF& frame) {
    if (frame == mediaFrame_)
        return;
    mediaFrame_ = frame;
    update();
}

void MDMediaGripOverlayView::setAccentColor(const QColor& color) {
    accentColor_ = color;
    update();
}

// Grips take 35% of the media height, but at least 24 and no more than the media itself: 200 gives
// 70, 40 gives 24 instead of 14, and 10 gives 10.
double MDMediaGripOverlayView::gripHeight(double mediaHeight) {
    return std::min(mediaHeight, std::max(24.0, 0.35 * mediaHeight));
}

void MDMediaGripOverlayView::paintEvent(QPaintEvent*) {
    if (mediaFrame_.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor outline = accentColor_;
    outline.setAlphaF(0.55F);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(Qt::NoBrush);
    // Half a unit of inset keeps the one-unit pen, which straddles its path, inside the frame.
    painter.drawRoundedRect(mediaFrame_.adjusted(0.5, 0.5, -0.5, -0.5), outlineRadius,
                            outlineRadius);
    QColor grip = accentColor_;
    grip.setAlphaF(0.85F);
    painter.setPen(Qt::NoPen);
    painter.setBrush(grip);
    const double height = gripHeight(mediaFrame_.height());
    const double top = mediaFrame_.center().y() - height / 2;
    painter.drawRoundedRect(QRectF(mediaFrame_.left(), top, gripWidth, height), gripRadius,
                            gripRadius);
    painter.drawRoundedRect(QRectF(mediaFrame_.right() - gripWidth, top, gripWidth, height),
                            gripRadius, gripRadius);
}

} // namespace quillmar
