/*
 * Checks the text form of the colour keys and the colours the two base palettes give for them. The
 * keys are walked through their list and turned to text and back, while the palettes are compared
 * with fixed colours and with the system colours of their own appearance.
 */
#include "theme/ThemeColorKey.h"
#include "theme/VXThemDark.h"
#include "theme/VXThemLight.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

TEST(ThemeColorKeyTests, RawValuesRoundTripInDeclarationOrder) {
    const auto& keys = allThemeColorKeys();
    // Asserted before front and back are read, since those need a list that isn't empty. Adding or
    // removing a key changes this number.
    ASSERT_EQ(keys.size(), 26u);
    EXPECT_EQ(keys.front(), ThemeColorKey::windowBackground);
    EXPECT_EQ(keys.back(), ThemeColorKey::codeProperty);
    for (ThemeColorKey key : keys) {
        EXPECT_EQ(themeColorKeyFromRawValue(rawValue(key)), key) << rawValue(key).toStdString();
        EXPECT_FALSE(displayName(key).isEmpty());
    }
    EXPECT_EQ(rawValue(ThemeColorKey::hubMessageBorderColor), "hubMessageBorderColor");
    EXPECT_EQ(displayName(ThemeColorKey::codeText), "Plain Text");
}

TEST(ThemeColorKeyTests, RawValueMustMatchExactly) {
    // A difference in case, a space at either end, empty text and a mere prefix each give no key,
    // so the lookup must neither trim nor fold its input.
    for (const char* text : {"WindowBackground", "windowbackground", " windowBackground",
                             "windowBackground ", "", "window"}) {
        EXPECT_FALSE(themeColorKeyFromRawValue(QString::fromLatin1(text))) << text;
    }
}

TEST(ThemeColorKeyTests, BasePalettesAnswerTheirStoredColours) {
    const VXThemDark dark;
    const VXThemLight light;
    EXPECT_EQ(dark.color(ThemeColorKey::commonBackground), QColor(40, 39, 38));
    EXPECT_EQ(light.color(ThemeColorKey::codeKeyword), QColor(166, 38, 164));
    EXPECT_EQ(dark.color(ThemeColorKey::codeString), QColor(255, 147, 0));
    EXPECT_EQ(light.color(ThemeColorKey::codeString), QColor(255, 147, 0));
    // Checkboxes share the control colours of their palette.
    EXPECT_EQ(dark.color(ThemeColorKey::checkboxBackground), QColor(50, 50, 50));
    EXPECT_EQ(light.color(ThemeColorKey::checkboxBackground), QColor(242, 242, 242));
    EXPECT_EQ(dark.color(ThemeColorKey::checkboxBorderColor), dark.controlBorderColor());
}

TEST(ThemeColorKeyTests, BasePalettesUseSystemColoursOfTheirOwnAppearance) {
    const VXThemDark dark;
    const VXThemLight light;
    EXPECT_EQ(dark.textColor(), SystemColors::of(Appearance::dark).label);
    EXPECT_EQ(light.textColor(), SystemColors::of(Appearance::light).label);
    // The two checks above take both sides from the same system colours; these bounds also notice
    // if light and dark were swapped.
    EXPECT_GT(dark.textColor().lightness(), 200);
    EXPECT_LT(light.textColor().lightness(), 60);
    EXPECT_EQ(dark.sidebarBackground(), dark.windowBackground());
    EXPECT_NE(dark.windowBackground(), light.windowBackground());
}

} // namespace
} // namespace quillmar
