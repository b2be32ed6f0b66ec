/*
 * Paints a themed box in one pass, fill and rounded border together, and defines the two fixed
 * shapes built on it, which differ only in the Shape they hand to the base class.
 */
#include "theme/RoundedBoxView.h"

#include "theme/ThemeService.h"

#include <QPainter>

namespace quillmar {

RoundedBoxView::RoundedBoxView(const Shape& shape, QWidget* parent)
    : ThemeView(parent)
    , shape_(shape) {}

void RoundedBoxView::paintEvent(QPaintEvent*) {
    const ThemeService& service = ThemeService::shared();
    QColor background = service.color(shape_.background);
    // The theme colour's own alpha is kept and scaled: a background of alpha 0.8 at a shape alpha
    // of 0.5 is painted at 0.4.
    background.setAlphaF(background.alphaF() * shape_.backgroundAlpha);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The border lies inside the bounds, as a layer border does.
    const qreal inset = shape_.borderWidth / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    painter.setPen(QPen(service.color(shape_.border), shape_.borderWidth));
    painter.setBrush(background);
    // The pen runs along the middle of the border, so half its width comes off the radius: for the
    // search box 15 - 0.25 = 14.75.
    painter.drawRoundedRect(box, shape_.cornerRadius - inset, shape_.cornerRadius - inset);
}

SearchView::SearchView(QWidget* parent)
    : RoundedBoxView({.borderWidth = 0.5,
                      .cornerRadius = 15,
                      .border = ThemeColorKey::controlBorderColor,
                      .background = ThemeColorKey::searchBackground,
                      .backgroundAlpha = 0.5},
                     parent) {}

TextBoxView::TextBoxView(QWidget* parent)
    : RoundedBoxView({.borderWidth = 1.0,
                      .cornerRadius = 5,
                      .border = ThemeColorKey::controlBorderColor,
                      .background = ThemeColorKey::controlColor,
                      .backgroundAlpha = 1.0},
                     parent) {}

} // namespace quillmar
