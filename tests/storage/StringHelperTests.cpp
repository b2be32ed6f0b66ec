/*
 * Checks where StringHelper finds the end of a line and which traits of a font survive the switch
 * to a monospaced one.
 */
#include "storage/StringHelper.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <gtest/gtest.h>

using namespace quillmar;
using namespace Qt::StringLiterals;

TEST(StringHelper, LineEndLengthStopsAtTheFirstTerminator) {
    const QString text = u"ab\r\ncd"_s;
    // The text has six characters, with the terminator at 2 and 3. From 1 one character remains
    // before it; from 3, already on the line feed, none. Index 6 is the end, and indexes outside
    // the text give 0 too.
    const struct {
        qsizetype index;
        qsizetype expected;
    } cases[] = {{0, 2}, {1, 1}, {2, 0}, {3, 0}, {4, 2}, {5, 1}, {6, 0}, {-1, 0}, {99, 0}};
    for (const auto& row : cases) {
        EXPECT_EQ(StringHelper::lineEndLength(text, row.index), row.expected) << row.index;
    }
    for (const char16_t terminator :
         {u'\n', u'\v', u'\f', u'\r', u'\u0085', u'\u2028', u'\u2029'}) {
        const QString line = u"xy"_s + QChar(terminator) + u"z"_s;
        EXPECT_EQ(StringHelper::lineEndLength(line, 0), 2) << int(terminator);
    }
    // A no-break space does not end a line, so all three characters count.
    EXPECT_EQ(StringHelper::lineEndLength(u"x\u00A0y"_s, 0), 3);
}

TEST(StringHelper, MonospacedFontKeepsSizeAndBoldButNotItalic) {
    // Asking the system for its fixed font keeps the expected family right on any machine.
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QFont bold(u"Sans"_s);
    bold.setPointSizeF(15);
    bold.setBold(true);
    const QFont boldMonospaced = StringHelper::monospacedFont(bold);
    EXPECT_EQ(boldMonospaced.family(), fixed.family());
    EXPECT_EQ(boldMonospaced.pointSizeF(), 15);
    EXPECT_EQ(boldMonospaced.weight(), QFont::Bold);
    EXPECT_TRUE(StringHelper::isMonospaced(boldMonospaced));

    QFont italic(u"Sans"_s);
    italic.setPointSizeF(11.5);
    italic.setItalic(true);
    const QFont regular = StringHelper::monospacedFont(italic);
    EXPECT_EQ(regular.pointSizeF(), 11.5);
    EXPECT_EQ(regular.weight(), QFont::Normal);
    EXPECT_FALSE(regular.italic());

    // A font sized in pixels has no point size (Qt reports -1), so its pixel size must be carried
    // over separately.
    QFont pixels(u"Sans"_s);
    pixels.setPixelSize(20);
    EXPECT_EQ(StringHelper::monospacedFont(pixels).pixelSize(), 20);
}
