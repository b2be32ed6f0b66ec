/*
 * Paints a small preview of a stored theme, asking the theme service for each colour at paint
 * time, so a repaint picks up changed colours without the theme being set again. The fills are
 * clipped to a rounded outline, and the border is drawn last on top of them.
 */
#include "settings/ThemeSwatchView.h"

#include "theme/ThemeService.h"

#include <QPainter>
#include <QPainterPath>

namespace quillmar {

ThemeSwatchView::ThemeSwatchView(QWidget* parent)
    : QWidget(parent) {
    setFixedSize(28, 28);
}

void ThemeSwatchView::setTheme(const InstalledTheme& theme) {
    theme_ = theme;
    update();
}

void ThemeSwatchView::paintEvent(QPaintEvent*) {
    const ThemeService& service = ThemeService::shared();
    const auto color = [&](ThemeColorKey key) { return service.color(key, theme_); };
    const qreal height = this->height();
    // The layout is given with y upwards from the bottom edge.
    const auto flipped = [&](qreal x, qreal y, qreal w, qreal h) {
        return QRectF(x, height - y - h, w, h);
    };
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    // The half pixel inset centres the 1 wide border on whole pixels, which keeps its straight
    // edges sharp.
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.save();
    painter.setClipPath(outline);
    painter.fillRect(rect(), color(ThemeColorKey::commonBackground));
    painter.fillRect(flipped(0, 0, 8, height), color(ThemeColorKey::sidebarBackground));
    QPainterPath accent;
    accent.addRoundedRect(flipped(11, 13, 9, 3), 1, 1);
    painter.fillPath(accent, color(ThemeColorKey::accentColor));
    QColor text = color(ThemeColorKey::textColor);
    // Replaces whatever alpha the theme's text colour has.
    text.setAlphaF(0.7f);
    painter.fillRect(flipped(11, 8, 7, 2), text);
    // Lifts the clip, which would otherwise cut off the outer half of the border.
    painter.restore();
    // The desktop's separator colour: a tenth of black, or of white when dark.
    painter.setPen(QPen(isDarkThemeActive() ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 26), 1));
    painter.drawPath(outline);
}

} // namespace quillmar
