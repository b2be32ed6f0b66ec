/*
 * Ties each theme colour key to its stored text and its translatable label through one constant
 * table. Lookups by key index the table directly, while the lookup by text searches it. The table
 * must therefore have one entry per key, in the order of the enumeration, and themeColorKeyCount
 * must match both.
 */
#include "theme/ThemeColorKey.h"

#include <QCoreApplication>

namespace quillmar {
namespace {

// One row of the table. The key is repeated in the row so that a search by text can return it and
// allThemeColorKeys can list it.
struct KeyInfo {
    ThemeColorKey key;
    // The text used in theme files and stored overrides. The search by text stops at the first
    // match, so it must be unique within the table.
    const char* raw;
    // English source text, marked for translation in the table and translated only when
    // displayName is called.
    const char* name;
};

// Indexed by the enumeration's value.
constexpr std::array<KeyInfo, themeColorKeyCount> keyInfos{{
    //: Settings > Theme color
    {ThemeColorKey::windowBackground, "windowBackground",
     QT_TRANSLATE_NOOP("ThemeColorKey", "Window Background")},
    //: Settings > Theme color
    {ThemeColorKey::sidebarBackground, "sidebarBackground",
     QT_TRANSLATE_NOOP("ThemeColorKey", "Sidebar Background")},
    //: Settings > Theme color
    {ThemeColorKey::commonBackground, "commonBackground",
     QT_TRANSLATE_NOOP("ThemeColorKey", "Content Background")},
    //: Settings > Theme color
    {ThemeColorKey::searchBackground, "searchBackground",
     QT_TRANSLATE_NOOP("ThemeColorKey", "Search Background")},
    //: Settings > Theme color
    {ThemeColorKey::controlColor, "controlColor",
     QT_TRANSLATE_NOOP("ThemeColorKey", "Control Background")},
    //: Settings > Theme color
    {ThemeColorKey::controlBorderColor, "controlBorderColor",
     QT_TRANSLATE_NOOP("ThemeColorKey", "Control Border")},
    //: Settings > Theme color
    {ThemeColorKey::checkboxBackground, "checkboxBackground",
     QT_TRANSLATE_NOOP("ThemeColorKey", "Checkbox Background")},
    //: Settings > Theme color
    {ThemeColorKey::checkboxBorderColor, "checkboxBorderColor",
     QT_TRANSLATE_NOOP("ThemeColorKey", "Checkbox Border")},
    //: Settings > Theme color
    {ThemeColorKey::boardColor, "boardColor",
     QT_TRANSLATE_NOOP("ThemeColorKey", "Board Background")},
    //: Settings > Theme color
    {ThemeColorKey::boardBorderColor, "boardBorderColor",
     QT_TRANSLATE_NOOP("ThemeColorKey", "Board Border")},
    //: Settings > Theme color
    {ThemeColorKey::hubMessageBackground, "hubMessageBackground",
     QT_TRANSLATE_NOOP("ThemeColorKey", "Hub Message Background")},
    //: Settings > Theme color
    {ThemeColorKey::hubMessageBorderColor, "hubMessageBorderColor",
     QT_TRANSLATE_NOOP("ThemeColorKey", "Hub Message Border")},
    //: Settings > Theme color
    {ThemeColorKey::hubIconBackground, "hubIconBackground",
     QT_TRANSLATE_NOOP("ThemeColorKey", "Hub Icon Background")},
    //: Settings > Theme color
    {ThemeColorKey::textColor, "textColor", QT_TRANSLATE_NOOP("ThemeColorKey", "Text")},
    //: Settings > Theme color
    {ThemeColorKey::secondaryTextColor, "secondaryTextColor",
     QT_TRANSLATE_NOOP("ThemeColorKey", "Secondary Text")},
    //: Settings > Theme color
    {ThemeColorKey::accentColor, "accentColor", QT_TRANSLATE_NOOP("ThemeColorKey", "Accent")},
    //: Settings > Theme color
    {ThemeColorKey::selectionBackground, "selectionBackground",
     QT_TRANSLATE_NOOP("ThemeColorKey", "Selection Background")},
    //: Settings > Theme color
    {ThemeColorKey::codeBlockBackground, "codeBlockBackground",
     QT_TRANSLATE_NOOP("ThemeColorKey", "Code Block Background")},
    //: Settings > Theme color
    {ThemeColorKey::codeText, "codeText", QT_TRANSLATE_NOOP("ThemeColorKey", "Plain Text")},
    //: Settings > Theme color
    {ThemeColorKey::codeComment, "codeComment", QT_TRANSLATE_NOOP("ThemeColorKey", "Comments")},
    //: Settings > Theme color
    {ThemeColorKey::codeKeyword, "codeKeyword", QT_TRANSLATE_NOOP("ThemeColorKey", "Keywords")},
    //: Settings > Theme color
    {ThemeColorKey::codeString, "codeString", QT_TRANSLATE_NOOP("ThemeColorKey", "Strings")},
    //: Settings > Theme color
    {ThemeColorKey::codeNumber, "codeNumber", QT_TRANSLATE_NOOP("ThemeColorKey", "Numbers")},
    //: Settings > Theme color
    {ThemeColorKey::codeType, "codeType", QT_TRANSLATE_NOOP("ThemeColorKey", "Types")},
    //: Settings > Theme color
    {ThemeColorKey::codeFunction, "codeFunction", QT_TRANSLATE_NOOP("ThemeColorKey", "Functions")},
    //: Settings > Theme color
    {ThemeColorKey::codeProperty, "codeProperty", QT_TRANSLATE_NOOP("ThemeColorKey", "Properties")},
}};

// Relies on the table order: controlColor has the value 4 and so reads the fifth entry. A key
// inserted in the middle of the enumeration alone would shift the later keys to the wrong text and
// label. The index is not checked, so key must be a declared enumerator.
const KeyInfo& infoOf(ThemeColorKey key) {
    return keyInfos[static_cast<std::size_t>(key)];
}

} // namespace

const std::array<ThemeColorKey, themeColorKeyCount>& allThemeColorKeys() {
    // Built once, on the first call, from the table itself, so the list cannot disagree with it.
    // Callers share the one array.
    static const auto keys = [] {
        std::array<ThemeColorKey, themeColorKeyCount> result{};
        for (std::size_t i = 0; i < themeColorKeyCount; ++i) {
            result[i] = keyInfos[i].key;
        }
        return result;
    }();
    return keys;
}

QString rawValue(ThemeColorKey key) {
    return QString::fromLatin1(infoOf(key).raw);
}

std::optional<ThemeColorKey> themeColorKeyFromRawValue(QStringView text) {
    for (const KeyInfo& info : keyInfos) {
        // "textColor" finds its key, while "textcolor" or "textColor " with a trailing space finds
        // none.
        if (text == QLatin1StringView(info.raw)) {
            return info.key;
        }
    }
    return std::nullopt;
}

QString displayName(ThemeColorKey key) {
    // The context must be the same "ThemeColorKey" that marks the labels in the table; with
    // another one the lookup finds no translation and returns the English text.
    return QCoreApplication::translate("ThemeColorKey", infoOf(key).name);
}

} // namespace quillmar
