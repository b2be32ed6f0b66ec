/*
 * Pins down how colour text is normalised and parsed, and how a theme's JSON becomes a definition.
 * The normal form is one hash and six or eight upper-case hex digits, and the colours a theme
 * keeps are stored in that form. Where many inputs share one expectation the cases sit in a table,
 * so a new case is one more row.
 */
#include "theme/HexColor.h"
#include "theme/ThemeDefinition.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

struct NormalFormCase {
    const char* name;
    QString text;
    std::optional<QString> normal;
};

TEST(HexColorTests, NormalForm) {
    const NormalFormCase cases[] = {
        {"blanks, newline, hash, lower case", "  #a1b2c3\n", "#A1B2C3"},
        {"0X prefix keeps eight digits", "0X11223380", "#11223380"},
        {"0x prefix", "0xabcdef", "#ABCDEF"},
        {"bare digits", "FFFFFF", "#FFFFFF"},
        {"tab around", "\t#000000\t", "#000000"},
        {"five digits", "#12345", std::nullopt},
        {"seven digits", "#1234567", std::nullopt},
        {"two hashes", "##123456", std::nullopt},
        {"not hex", "#12345G", std::nullopt},
        {"blank inside", "#123 456", std::nullopt},
        {"empty", "", std::nullopt},
        {"prefix only", "0x", std::nullopt},
        {"full-width digits", QString::fromUtf8("#１２３４５６"), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalizedHexColor(c.text), c.normal) << c.name;
    }
}

TEST(HexColorTests, ParsesComponentsAndAlpha) {
    const auto opaque = parseHexColor(u"#FF8000");
    ASSERT_TRUE(opaque);
    EXPECT_EQ(*opaque, QColor(255, 128, 0, 255));
    // Alpha is the last pair, unlike in QColor's own #AARRGGBB text: the trailing 80 gives alpha
    // 128 and the leading 10 is red.
    const auto translucent = parseHexColor(u"0x10203080");
    ASSERT_TRUE(translucent);
    EXPECT_EQ(translucent->alpha(), 128);
    EXPECT_EQ(translucent->red(), 0x10);
    EXPECT_FALSE(parseHexColor(u"#12345"));
}

TEST(HexColorTests, ThemeDefinitionKeepsKnownKeysAndValidColours) {
    const auto definition = ThemeDefinition::parse(R"({
        "name": "Mine", "base": "dark",
        "colors": {"textColor": " #abcdef\n", "codeType": "0X11223380",
                   "nonsense": "#FFFFFF", "accentColor": "#12345", "codeText": 42}
    })");
    ASSERT_TRUE(definition);
    EXPECT_EQ(definition->name, "Mine");
    EXPECT_EQ(definition->base, "dark");
    // Five entries go in and two stay. The unknown key, the five-digit colour and the number are
    // dropped without failing the parse.
    EXPECT_EQ(definition->colors.size(), 2);
    EXPECT_EQ(definition->colors.value(ThemeColorKey::textColor), "#ABCDEF");
    EXPECT_EQ(definition->colors.value(ThemeColorKey::codeType), "#11223380");
}

// A value of the wrong type counts as missing: the name 3 gives missingName, and an array for the
// colours gives missingColors.
TEST(HexColorTests, ThemeDefinitionRejectsMalformedFiles) {
    const std::pair<QByteArray, ThemeDefinitionError> cases[] = {
        {"{", ThemeDefinitionError::notJson},
        {"[]", ThemeDefinitionError::notAnObject},
        {R"({"base": "dark", "colors": {}})", ThemeDefinitionError::missingName},
        {R"({"name": 3, "base": "dark", "colors": {}})", ThemeDefinitionError::missingName},
        {R"({"name": "A", "colors": {}})", ThemeDefinitionError::missingBase},
        {R"({"name": "A", "base": "dark", "colors": []})", ThemeDefinitionError::missingColors},
    };
    for (const auto& [json, error] : cases) {
        const auto definition = ThemeDefinition::parse(json);
        ASSERT_FALSE(definition) << json.toStdString();
        EXPECT_EQ(definition.error(), error) << json.toStdString();
    }
}

} // namespace
} // namespace quillmar
