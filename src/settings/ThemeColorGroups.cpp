/*
 * Sorts the theme colour keys into three groups by bit masks over their ordinals and turns colours
 * into hex text. The group numbers 0, 1 and 2 returned by groupOf() are also the positions in both
 * name lists, so the three must keep the same order.
 */
#include "settings/ThemeColorGroups.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quillmar {

namespace {

// Bit n stands for the key of ordinal n.
constexpr std::uint32_t interfaceMask = 0x1F3F; // 0...5 and 8...12
constexpr std::uint32_t codeMask = 0x3FE00C0;   // 6, 7 and 17...25

// Ordinal 6 gives bit 0x40, which is in codeMask, so group 2; ordinal 14 is in neither mask and
// falls to group 1. The masks depend on the declaration order of the keys, and ordinals must stay
// below 32 for the shift.
qsizetype groupOf(ThemeColorKey key) {
    const std::uint32_t bit = 1u << static_cast<unsigned>(key);
    if ((interfaceMask & bit) != 0) {
        return 0;
    }
    return (codeMask & bit) != 0 ? 2 : 1;
}

// Clamps to 0...255: 0.5 becomes 127.5 and rounds to 128, a negative value gives 0.
int component(float value) {
    if (value >= 1) {
        return 255;
    }
    return static_cast<int>(std::round(std::max(value, 0.0f) * 255.0));
}

} // namespace

QStringList themeColorGroups() {
    return {QStringLiteral("Interface"), QStringLiteral("Text"), QStringLiteral("Code")};
}

QStringList themeColorGroupTitles() {
    return {//: Settings > Theme color category
            QCoreApplication::translate("ThemeColorGroups", "Interface"),
            //: Settings > Theme color category
            QCoreApplication::translate("ThemeColorGroups", "Text"),
            //: Settings > Theme color category
            QCoreApplication::translate("ThemeColorGroups", "Code")};
}

QList<ThemeColorKey> themeColorKeys(qsizetype groupIndex) {
    const qsizetype group = groupIndex < 0 || groupIndex >= 3 ? 0 : groupIndex;
    QList<ThemeColorKey> keys;
    for (const ThemeColorKey key : allThemeColorKeys()) {
        if (groupOf(key) == group) {
            keys.append(key);
        }
    }
    return keys;
}

QString hexString(const QColor& color) {
    const QColor rgb = color.toRgb();
    if (!rgb.isValid()) {
        return QStringLiteral("#000000");
    }
    const auto hex = [](int value) {
        return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
    };
    QString text = QLatin1Char('#') + hex(component(rgb.redF())) + hex(component(rgb.greenF())) +
                   hex(component(rgb.blueF()));
    // Tests the rounded value: red with alpha 128 gives "#FF000080", while an alpha that rounds to
    // 255 adds no digits.
    if (const int alpha = component(rgb.alphaF()); alpha != 255) {
        text += hex(alpha);
    }
    return text;
}

} // namespace quillmar
