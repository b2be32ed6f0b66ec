/*
 * Draws a small toggle by hand from a title, an underline flag and an on flag. The setters only
 * store their values, so updateAppearance() must follow them to renew the font and request a
 * repaint; the colours are looked up from the theme while painting.
 */
#include "sidebar/views/SidebarSearchOptionButton.h"

#include "theme/DynamicThemeColor.h"
#include "theme/ThemeService.h"

#include <QFontDatabase>
#include <QPainter>
#include <algorithm>

namespace quillmar {

SidebarSearchOptionButton::SidebarSearchOptionButton(QWidget* parent)
    : QAbstractButton(parent) {
    // A click must not take the keyboard focus away from the field being typed in.
    setFocusPolicy(Qt::NoFocus);
}

QFont SidebarSearchOptionButton::titleFont() const {
    const bool hasNonPunctuation =
        std::any_of(toggleTitle_.begin(), toggleTitle_.end(), [](QChar c) { return !c.isPunct(); });
    // An empty title has no such character either and gets the monospaced font.
    if (hasNonPunctuation) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPointSizeF(11);
        font.setWeight(QFont::DemiBold);
        return font;
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(12);
    font.setWeight(QFont::Bold);
    return font;
}

QColor SidebarSearchOptionButton::titleColor() const {
    return resolvedColor(isOn_ ? DynamicThemeColor::themeAccent
                               : DynamicThemeColor::themeSecondaryText);
}

QColor SidebarSearchOptionButton::backgroundColor() const {
    QColor color = ThemeService::shared().color(ThemeColorKey::accentColor);
    // Off means fully transparent, so the same shape is drawn in both states.
    color.setAlphaF(isOn_ ? 0.18f : 0);
    return color;
}

QColor SidebarSearchOptionButton::borderColor() const {
    QColor color = ThemeService::shared().color(ThemeColorKey::accentColor);
    color.setAlphaF(isOn_ ? 0.55f : 0);
    return color;
}

void SidebarSearchOptionButton::updateAppearance() {
    QFont font = titleFont();
    font.setUnderline(isUnderlined_);
    setFont(font);
    setText(toggleTitle_);
    update();
}

void SidebarSearchOptionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Corner radius 5 and a one-point border, as the toggles of the search field.
    painter.setPen(QPen(borderColor(), 1));
    painter.setBrush(backgroundColor());
    // The half-point inset centres the one-point pen inside the edge: in a width of 22 the outline
    // runs from 0.5 to 21.5 and its stroke covers 0 to 22 without being clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.setPen(titleColor());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, toggleTitle_);
}

} // namespace quillmar
