/*
 * Translates a theme into a Qt palette and installs it on the running application. palette() takes
 * most roles straight from the theme and derives the bevel, placeholder and disabled colours from
 * them. apply() makes sure of the style first, then sets the palette and delivers the resulting
 * events before it returns.
 */
#include "theme/ApplicationAppearance.h"

#include "theme/NativeFieldFillStyle.h"
#include "theme/VXTheme.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>

namespace quillmar {

QPalette ApplicationAppearance::palette(const VXTheme& theme, Appearance appearance) {
    const bool dark = appearance == Appearance::dark;
    const QColor window = theme.windowBackground();
    const QColor text = theme.textColor();
    const QColor control = theme.controlColor();
    QColor placeholder = theme.secondaryTextColor();
    // Scales the colour's own alpha instead of replacing it: 0.5 becomes 0.35.
    placeholder.setAlphaF(placeholder.alphaF() * 0.7f);

    // This constructor works out every role from two colours, so roles not set below still get a
    // fitting value.
    QPalette palette(control, window);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, theme.commonBackground());
    palette.setColor(QPalette::AlternateBase, control);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, control);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, control);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Highlight, theme.selectionBackground());
    palette.setColor(QPalette::HighlightedText, text);
    palette.setColor(QPalette::Link, theme.accentColor());
    palette.setColor(QPalette::LinkVisited, theme.accentColor());
    palette.setColor(QPalette::PlaceholderText, placeholder);
    // The bevel shades are computed from the control colour, with stronger steps in the dark
    // appearance, where small differences are harder to see.
    palette.setColor(QPalette::Light, dark ? control.lighter(130) : QColor(Qt::white));
    palette.setColor(QPalette::Midlight, control.lighter(dark ? 115 : 105));
    palette.setColor(QPalette::Mid, theme.controlBorderColor());
    palette.setColor(QPalette::Dark, control.darker(dark ? 150 : 130));
    palette.setColor(QPalette::Shadow, dark ? QColor(0, 0, 0) : QColor(0, 0, 0, 120));
    // Disabled controls show their text faded, as desktop toolkits do.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        // This has to come after the calls above, which set a role for all colour groups and would
        // overwrite the faded disabled colours.
        QColor faded = text;
        faded.setAlphaF(faded.alphaF() * 0.45f);
        palette.setColor(QPalette::Disabled, role, faded);
    }
    return palette;
}

void ApplicationAppearance::apply(const VXTheme& theme, Appearance appearance) {
    // The cast is null both without an application object and with one that is not a QApplication.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return;
    }
    // The style is installed only if it is not in place yet, so later theme changes just swap the
    // palette. QApplication takes ownership of it.
    if (qobject_cast<NativeFieldFillStyle*>(QApplication::style()) == nullptr) {
        QApplication::setStyle(new NativeFieldFillStyle);
    }
    QApplication::setPalette(palette(theme, appearance));
    // Qt hands the new palette to the windows through posted events. Deliver
    // them now, so that views re-colouring themselves on the theme change that
    // is announced next read the new palette, not the one it replaces.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
}

} // namespace quillmar
