/*
 * Paints a flat button from a template image and two colours that its owner supplies through
 * setColors(); until then the background is transparent.
 */
#include "widgets/MDMediaControlButton.h"

#include <QPainter>

namespace quillmar {

MDMediaControlButton::MDMediaControlButton(const QString& symbol, const QString& title,
                                           QWidget* parent)
    : QAbstractButton(parent)
    , image_(TemplateImage::named(symbol, QSizeF(ImageSide, ImageSide))) {
    setToolTip(title);
    setAccessibleName(title);
    // Clicking the button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
}

void MDMediaControlButton::setColors(const QColor& tint, const QColor& background) {
    // Setting the same colours again costs no repaint, so owners may call this freely.
    if (tint == tint_ && background == background_)
        return;
    tint_ = tint;
    background_ = background;
    update();
}

void MDMediaControlButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background_);
    painter.drawRoundedRect(QRectF(rect()), CornerRadius, CornerRadius);
    if (!image_.isNull())
        image_.draw(painter, QRectF(rect()), tint_);
}

} // namespace quillmar
