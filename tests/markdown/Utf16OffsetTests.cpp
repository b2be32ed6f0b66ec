/*
 * Checks that token ranges and character boundaries are counted in UTF-16 units when emoji,
 * combining marks, CRLF pairs or lone surrogates stand in the text. One parameterized test
 * tokenizes each row's text and compares the kinds and ranges with the row. The other two tests
 * turn a CharacterMap into a boundary list with mapBoundaries() and compare it with
 * graphemeClusterBoundaries(), first on the installed Unicode break samples, then on random
 * mixtures.
 */
#include "TokenDescription.h"
#include "markdown/CharacterMap.h"
#include "markdown/MDMarkdownParser.h"
#include "platform/core/TextBoundaries.h"

#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace quillmar;
using namespace Qt::StringLiterals;

namespace {

// Three emoji of two units each and two joiners of one unit give 3 * 2 + 2 = 8, so markup after a
// following space starts at 9.
const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s; // 8 units
const QString flag = u"\U0001F1E9\U0001F1EA"_s;                         // 4 units

struct OffsetCase {
    const char* name;
    QString text;
    QList<std::pair<MDTokenKind, Range>> expected; // kind and range of each token
};

// GoogleTest finds this by argument-dependent lookup, so a failing case shows its row's name
// instead of raw bytes.
void PrintTo(const OffsetCase& row, std::ostream* stream) {
    *stream << row.name;
}

class Utf16Offsets : public testing::TestWithParam<OffsetCase> {};

TEST_P(Utf16Offsets, TokensCarryExactUtf16Ranges) {
    const OffsetCase& row = GetParam();
    QList<std::pair<MDTokenKind, Range>> actual;
    for (const MDToken& token : test::tokenize(row.text)) {
        actual.append({token.kind(), token.range()});
    }
    // Whole lists are compared, so a missing, extra or misplaced token fails just as a wrong range
    // does.
    EXPECT_EQ(actual, row.expected) << test::describeTokens(row.text).join(u'\n').toStdString();
}

// A CRLF counts as two units: in CrlfLineEnds the list marker comes after "# a" and its line end,
// at 3 + 2 = 5. The fence and table ranges stop before their last line end, so CrlfTable is 3 + 2
// + 7 + 2 + 3 = 17 long. A delimiter joined to a neighbouring character is passed over: in
// MarkAfterTheClosingStarHidesIt the star at 2 carries the mark at 3, so the span opened at 0
// closes with the star at 5 and is 6 long.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf16Offsets,
    testing::Values(
        OffsetCase{"AfterAFamilyEmoji",
                   family + u" **b** [l](u)"_s,
                   {{MDTokenKind::bold, Range(9, 5)}, {MDTokenKind::link, Range(15, 6)}}},
        OffsetCase{"AfterAFlag",
                   flag + u" *i* `c`"_s,
                   {{MDTokenKind::italic, Range(5, 3)}, {MDTokenKind::codeInline, Range(9, 3)}}},
        OffsetCase{
            "EmojiInsideASpan", u"*"_s + family + u"*"_s, {{MDTokenKind::italic, Range(0, 10)}}},
        OffsetCase{"CrlfLineEnds",
                   u"# a\r\n- b\r\n**c**\r\n"_s,
                   {{MDTokenKind::h, Range(0, 1)},
                    {MDTokenKind::list, Range(5, 2)},
                    {MDTokenKind::bold, Range(10, 5)}}},
        OffsetCase{"CrlfFence",
                   u"```\r\nx\r\n```\r\n*y*"_s,
                   {{MDTokenKind::codeBlock, Range(0, 11)}, {MDTokenKind::italic, Range(13, 3)}}},
        OffsetCase{
            "CrlfTable", u"a|b\r\n---|---\r\n1|2\r\nz"_s, {{MDTokenKind::table, Range(0, 17)}}},
        OffsetCase{"HashWithACombiningMarkIsNoHeading", u"#\u0301 a"_s, {}},
        OffsetCase{"StarWithAVariationSelectorIsNoDelimiter", u"*\uFE0Fa* b"_s, {}},
        OffsetCase{"MarkAfterTheClosingStarHidesIt",
                   u"*a*\u0301 *b*"_s,
                   {{MDTokenKind::italic, Range(0, 6)}}},
        OffsetCase{"BacktickJoinedToAPrependIsNoBacktick",
                   u"`\u0600` `a`"_s,
                   {{MDTokenKind::codeInline, Range(0, 5)}}},
        OffsetCase{"LoneSurrogates",
                   u"\xD800 *a* \xDC00 **b**"_s,
                   {{MDTokenKind::italic, Range(2, 3)}, {MDTokenKind::bold, Range(8, 5)}}}),
    [](const testing::TestParamInfo<OffsetCase>& info) { return info.param.name; });

// The boundaries the map gives, in the form graphemeClusterBoundaries() uses.
std::vector<qsizetype> mapBoundaries(QStringView text) {
    const CharacterMap map(text);
    std::vector<qsizetype> boundaries;
    for (qsizetype index = 0; index < text.size(); ++index) {
        if (map.startsCharacter(index)) {
            boundaries.push_back(index);
        }
    }
    // The end of the text closes the list even though no character starts there.
    boundaries.push_back(text.size());
    return boundaries;
}

} // namespace

TEST(CharacterMap, AgreesWithTheUnicodeBreakTests) {
    QFile file(u"/usr/share/unicode/auxiliary/GraphemeBreakTest.txt"_s);
    if (!file.open(QIODevice::ReadOnly)) {
        GTEST_SKIP() << "GraphemeBreakTest.txt is not installed";
    }
    int checked = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).section(u'#', 0, 0).trimmed();
        QString text;
        for (const QString& token : line.split(u' ', Qt::SkipEmptyParts)) {
            // The break marks are dropped, because the expected boundaries come from
            // graphemeClusterBoundaries() and not from the file.
            if (token != u"÷" && token != u"×") {
                const char32_t codePoint = token.toUInt(nullptr, 16);
                text += QString::fromUcs4(&codePoint, 1);
            }
        }
        // Blank lines and lines that hold just a comment give no code points.
        if (text.isEmpty()) {
            continue;
        }
        // Also inside ASCII, where the map decides most boundaries itself.
        const QString padded = u"ab"_s + text + u"cd\r\n"_s;
        EXPECT_EQ(mapBoundaries(padded), graphemeClusterBoundaries(padded)) << line.toStdString();
        ++checked;
    }
    // Without this, a file that yields no samples would pass with nothing compared.
    EXPECT_GT(checked, 100);
}

TEST(CharacterMap, AgreesWithIcuOnMixedText) {
    // Many pieces can join with a neighbour: "\r" and "\n" may meet as one line end, and the two
    // lone surrogates may meet as a valid pair.
    const QStringList pieces{u"a"_s,
                             u" "_s,
                             u"\r"_s,
                             u"\n"_s,
                             u"\u0301"_s,
                             u"\u200D"_s,
                             family,
                             flag,
                             u"\U0001F1E9"_s,
                             u"é"_s,
                             u"\u0915\u094D"_s,
                             u"\u1100"_s,
                             u"\u1161"_s,
                             u"\uAC00"_s,
                             u"\u0600"_s,
                             u"\xD800"_s,
                             u"\xDC00"_s,
                             u"\uFE0F"_s,
                             u"中"_s,
                             u"\u0903"_s,
                             u"\U0001F44D\U0001F3FD"_s};
    // The fixed seed repeats the same texts on every run, so the round number in a failure is
    // enough to reproduce it.
    QRandomGenerator random(6);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        const int count = static_cast<int>(random.bounded(1, 40));
        for (int piece = 0; piece < count; ++piece) {
            text += pieces[random.bounded(pieces.size())];
            // About one piece in four is followed by 1 to 1199 plain letters, which puts the
            // joining pieces at widely varying offsets.
            if (random.bounded(4) == 0) {
                text += QString(static_cast<int>(random.bounded(1, 1200)), u'x');
            }
        }
        ASSERT_EQ(mapBoundaries(text), graphemeClusterBoundaries(text)) << round;
    }
}
