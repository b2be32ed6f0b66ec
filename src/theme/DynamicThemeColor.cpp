/*
 * Colours widget text from the theme and lets it follow theme changes. The choice is stored on the
 * widget as an enum number in a dynamic property, and the colour itself is looked up in the theme
 * service on each pass. applyThemeColorsRecursively() walks a tree and recolours by that property;
 * a label, field or button without one is adopted if its own palette holds a standard desktop
 * colour.
 */
#include "theme/DynamicThemeColor.h"

#include "theme/InterfaceFontTextView.h"
#include "theme/SystemColors.h"
#include "theme/ThemeService.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace quillmar {
namespace {

// Dynamic property naming the theme colour a widget's text follows.
constexpr char themeColorProperty[] = "quillmarThemeColor";

QColor withAlpha(QColor color, qreal factor) {
    // Scales the alpha the colour already has: 0.5 with factor 0.7 becomes 0.35.
    color.setAlphaF(color.alphaF() * factor);
    return color;
}

void setForeground(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(widget->foregroundRole(), color);
    widget->setPalette(palette);
}

bool isTextView(QWidget* widget) {
    return qobject_cast<QTextEdit*>(widget) != nullptr ||
           qobject_cast<QPlainTextEdit*>(widget) != nullptr ||
           dynamic_cast<InterfaceFontTextView*>(widget) != nullptr;
}

// The colour set on the widget itself (not inherited), if any.
std::optional<QColor> explicitForeground(const QWidget* widget) {
    const QPalette::ColorRole role = widget->foregroundRole();
    // Both tests are needed: the attribute tells that the widget was given a palette, the brush
    // test that this palette sets the text role and does not just inherit it.
    if (!widget->testAttribute(Qt::WA_SetPalette) ||
        !widget->palette().isBrushSet(QPalette::Active, role)) {
        return std::nullopt;
    }
    return widget->palette().color(QPalette::Active, role);
}

void recolor(QWidget* widget) {
    const bool coloursText = qobject_cast<QLabel*>(widget) != nullptr ||
                             qobject_cast<QLineEdit*>(widget) != nullptr ||
                             qobject_cast<QAbstractButton*>(widget) != nullptr;
    if (!coloursText) {
        return;
    }
    const QVariant followed = widget->property(themeColorProperty);
    if (followed.isValid()) {
        setForeground(widget, resolvedColor(static_cast<DynamicThemeColor>(followed.toInt())));
    } else if (const auto replacement = themedColor(explicitForeground(widget))) {
        // This also stores the property, so later passes take the branch above and no longer
        // depend on the colour matching a desktop one.
        setThemeColor(widget, *replacement);
    }
}

} // namespace

QColor resolvedColor(DynamicThemeColor color) {
    const ThemeService& service = ThemeService::shared();
    switch (color) {
    case DynamicThemeColor::themeText:
        return service.color(ThemeColorKey::textColor);
    case DynamicThemeColor::themeSecondaryText:
        return service.color(ThemeColorKey::secondaryTextColor);
    case DynamicThemeColor::themeTertiaryText:
        return withAlpha(service.color(ThemeColorKey::secondaryTextColor), 0.7);
    case DynamicThemeColor::themeAccent:
        return service.color(ThemeColorKey::accentColor);
    case DynamicThemeColor::themeFindMatch:
        return withAlpha(service.color(ThemeColorKey::accentColor), 0.28);
    case DynamicThemeColor::themeCurrentFindMatch:
        return withAlpha(service.color(ThemeColorKey::accentColor), 0.5);
    }
    Q_UNREACHABLE();
}

std::optional<DynamicThemeColor> themedColor(const std::optional<QColor>& replacing) {
    if (!replacing) {
        return std::nullopt;
    }
    // Both appearances are tried, so a colour set under one is still recognised under the other.
    // Where desktop colours coincide, the first match wins.
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        const SystemColors& system = SystemColors::of(appearance);
        if (*replacing == system.label) {
            return DynamicThemeColor::themeText;
        }
        if (*replacing == system.secondaryLabel) {
            return DynamicThemeColor::themeSecondaryText;
        }
        if (*replacing == system.tertiaryLabel) {
            return DynamicThemeColor::themeTertiaryText;
        }
        if (*replacing == system.controlAccent) {
            return DynamicThemeColor::themeAccent;
        }
    }
    return std::nullopt;
}

void setThemeColor(QWidget* widget, DynamicThemeColor color) {
    widget->setProperty(themeColorProperty, static_cast<int>(color));
    setForeground(widget, resolvedColor(color));
}

void setFixedTextColor(QWidget* widget, const QColor& color) {
    // An invalid QVariant removes the dynamic property; if it stayed, the next pass would replace
    // the fixed colour.
    widget->setProperty(themeColorProperty, QVariant());
    setForeground(widget, color);
}

void applyThemeColorsRecursively(QWidget* root) {
    recolor(root);
    root->update();
    // Checked after update(), so the text view itself is repainted while its children are not
    // visited.
    if (isTextView(root)) {
        return;
    }
    for (QWidget* child : root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        applyThemeColorsRecursively(child);
    }
}

} // namespace quillmar
