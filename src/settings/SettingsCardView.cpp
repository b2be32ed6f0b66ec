/*
 * Paints the translucent rounded background and border of a card, reading the theme colours afresh
 * on each paint so that a repaint picks up a changed theme.
 */
#include "settings/SettingsCardView.h"

#include "theme/ThemeService.h"

#include <QPainter>
#include <QPainterPath>

namespace quillmar {

SettingsCardView::SettingsCardView(QWidget* parent)
    : ThemeView(parent) {}

void SettingsCardView::paintEvent(QPaintEvent*) {
    const ThemeService& service = ThemeService::shared();
    QColor background = service.color(ThemeColorKey::commonBackground);
    // Scales the theme's own alpha instead of replacing it, so a colour at 0.5 ends up at 0.3.
    background.setAlphaF(background.alphaF() * 0.6f);
    QColor border = service.color(ThemeColorKey::controlBorderColor);
    border.setAlphaF(border.alphaF() * 0.6f);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the border stroke inside the widget, where it is not clipped.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(path, background);
    painter.setPen(QPen(border, 0.5));
    painter.drawPath(path);
}

} // namespace quillmar
