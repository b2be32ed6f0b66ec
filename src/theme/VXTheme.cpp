/*
 * Maps a ThemeColorKey to the accessor of the same name, so that callers holding a key as a value
 * can ask a palette for its colour. It stores and computes nothing itself.
 */
#include "theme/VXTheme.h"

namespace quillmar {

QColor VXTheme::color(ThemeColorKey key) const {
    // The switch has no default label, so compilers that check enum switches can warn when a new
    // key lacks a case. A new key therefore needs its enumerator, an accessor and a case here.
    switch (key) {
    case ThemeColorKey::windowBackground:
        return windowBackground();
    case ThemeColorKey::sidebarBackground:
        return sidebarBackground();
    case ThemeColorKey::commonBackground:
        return commonBackground();
    case ThemeColorKey::searchBackground:
        return searchBackground();
    case ThemeColorKey::controlColor:
        return controlColor();
    case ThemeColorKey::controlBorderColor:
        return controlBorderColor();
    case ThemeColorKey::checkboxBackground:
        return checkboxBackground();
    case ThemeColorKey::checkboxBorderColor:
        return checkboxBorderColor();
    case ThemeColorKey::boardColor:
        return boardColor();
    case ThemeColorKey::boardBorderColor:
        return boardBorderColor();
    case ThemeColorKey::hubMessageBackground:
        return hubMessageBackground();
    case ThemeColorKey::hubMessageBorderColor:
        return hubMessageBorderColor();
    case ThemeColorKey::hubIconBackground:
        return hubIconBackground();
    case ThemeColorKey::textColor:
        return textColor();
    case ThemeColorKey::secondaryTextColor:
        return secondaryTextColor();
    case ThemeColorKey::accentColor:
        return accentColor();
    case ThemeColorKey::selectionBackground:
        return selectionBackground();
    case ThemeColorKey::codeBlockBackground:
        return codeBlockBackground();
    case ThemeColorKey::codeText:
        return codeText();
    case ThemeColorKey::codeComment:
        return codeComment();
    case ThemeColorKey::codeKeyword:
        return codeKeyword();
    case ThemeColorKey::codeString:
        return codeString();
    case ThemeColorKey::codeNumber:
        return codeNumber();
    case ThemeColorKey::codeType:
        return codeType();
    case ThemeColorKey::codeFunction:
        return codeFunction();
    case ThemeColorKey::codeProperty:
        return codeProperty();
    }
    // Reached only by a value outside the listed keys, for example an integer cast to the enum.
    // That is undefined behaviour in release builds, with no fallback colour, so keys read from
    // text or numbers must be checked before they get here.
    Q_UNREACHABLE();
}

} // namespace quillmar
