/*
 * Tests the conversion of fonts to bold, italic, bold italic and monospaced, and the cache that
 * goes with it. Each test passes its own cache to convertedFont(), so no result carries over from
 * another test.
 */
#include "markdown/attributes/FontConversion.h"
#include "storage/StringHelper.h"
#include "theme/InterfaceFonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <gtest/gtest.h>

using namespace quillmar;

namespace {

QFont sized(QFontDatabase::SystemFont kind, double size) {
    QFont font = QFontDatabase::systemFont(kind);
    font.setPointSizeF(size);
    return font;
}

} // namespace

TEST(FontConversion, ConvertsToEachStyleAtTheSameSize) {
    const QFont body = sized(QFontDatabase::GeneralFont, 15);
    FontConversionCache cache;
    const QFont bold = convertedFont(body, FontConversion::Style::bold, cache);
    EXPECT_EQ(bold, boldInterfaceFont(body));
    const QFont italic = convertedFont(body, FontConversion::Style::italic, cache);
    EXPECT_EQ(italic, italicInterfaceFont(body));
    const QFont boldItalic = convertedFont(body, FontConversion::Style::boldItalic, cache);
    EXPECT_EQ(boldItalic, italicInterfaceFont(boldInterfaceFont(body)));
    const QFont mono = convertedFont(body, FontConversion::Style::mono, cache);
    EXPECT_EQ(mono, StringHelper::monospacedFont(body));
    // Conversion must keep the point size of the source font for every style.
    for (const QFont& font : {bold, italic, boldItalic, mono}) {
        EXPECT_DOUBLE_EQ(font.pointSizeF(), 15);
    }
    EXPECT_TRUE(StringHelper::isMonospaced(mono));
}

TEST(FontConversion, BoldOfMonospacedFontStaysMonospaced) {
    const QFont code = sized(QFontDatabase::FixedFont, 12);
    FontConversionCache cache;
    const QFont bold = convertedFont(code, FontConversion::Style::bold, cache);
    EXPECT_TRUE(StringHelper::isMonospaced(bold));
    EXPECT_TRUE(bold.bold());
    EXPECT_DOUBLE_EQ(bold.pointSizeF(), 12);
    // Italic leaves the monospaced font exactly as it is, whereas bold does change it.
    EXPECT_EQ(convertedFont(code, FontConversion::Style::italic, cache), code);
}

TEST(FontConversion, CacheAnswersRepeatedConversions) {
    const QFont body = sized(QFontDatabase::GeneralFont, 13);
    FontConversionCache cache;
    QFont planted = body;
    // Bold conversion keeps the size at 13, so a result of 40 points can only be the planted
    // entry.
    planted.setPointSizeF(40);
    cache.insert({body, FontConversion::Style::bold}, planted);
    EXPECT_EQ(convertedFont(body, FontConversion::Style::bold, cache), planted);
    // The result is ignored; the call is made for the entry it adds, which brings the cache to
    // two.
    convertedFont(body, FontConversion::Style::italic, cache);
    EXPECT_EQ(cache.size(), 2);
    EXPECT_TRUE(cache.contains({body, FontConversion::Style::italic}));
}
