#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <cstddef>
#include <optional>

namespace quillmar {

// Every themable colour of the interface. The raw value of a key (its name)
// is the key of the colour in theme files and in the user's overrides, so
// renaming a case changes stored formats.
enum class ThemeColorKey {
    windowBackground,
    sidebarBackground,
    commonBackground,
    searchBackground,
    controlColor,
    controlBorderColor,
    checkboxBackground,
    checkboxBorderColor,
    boardColor,
    boardBorderColor,
    hubMessageBackground,
    hubMessageBorderColor,
    hubIconBackground,
    textColor,
    secondaryTextColor,
    accentColor,
    selectionBackground,
    codeBlockBackground,
    codeText,
    codeComment,
    codeKeyword,
    codeString,
    codeNumber,
    codeType,
    codeFunction,
    codeProperty,
};

inline constexpr std::size_t themeColorKeyCount = 26;

// All keys in declaration order (the order the colour settings list them).
const std::array<ThemeColorKey, themeColorKeyCount>& allThemeColorKeys();

// The key's raw value, for example "windowBackground".
QString rawValue(ThemeColorKey key);

// The key whose raw value equals the text exactly (case-sensitive, no
// trimming); none for any other text.
std::optional<ThemeColorKey> themeColorKeyFromRawValue(QStringView text);

// The translated name shown in the colour settings.
QString displayName(ThemeColorKey key);

} // namespace quillmar
