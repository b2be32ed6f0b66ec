/*
 * Checks how lineBounds and paragraphBounds widen a range to the whole lines or paragraphs it
 * touches, and that lineRange and paragraphRange give the same start and end. The two table tests
 * share everyTerminator, which holds each terminator once; the others look at the end of a text
 * and at characters that do not end a line.
 */
#include "platform/core/LineRanges.h"

#include <QString>
#include <gtest/gtest.h>

using namespace quillmar;
using namespace Qt::StringLiterals;

namespace {

// A Range is a location and a length, while LineBounds holds the start, the end after the
// terminator and the end of the contents before it. The line "c" is {4, 7, 5}: its CRLF takes 5
// and 6.
struct BoundsCase {
    Range range;
    LineBounds expected;
};

// a LF b CR c CRLF d NEL e LS f PS g
//  0  1 2  3 4  5-6 7  8  9 10 11 12 13
const QString everyTerminator = u"a\nb\rc\r\nd\u0085e\u2028f\u2029g"_s;

std::string describe(Range range) {
    return std::to_string(range.location) + "," + std::to_string(range.length);
}

} // namespace

TEST(LineRanges, LinesEndAtEveryTerminator) {
    const BoundsCase cases[] = {
        {{0, 0}, {0, 2, 1}},       {{1, 0}, {0, 2, 1}},     {{2, 0}, {2, 4, 3}},
        {{5, 0}, {4, 7, 5}},       {{6, 0}, {4, 7, 5}},     {{7, 0}, {7, 9, 8}},
        {{10, 0}, {9, 11, 10}},    {{11, 0}, {11, 13, 12}}, {{13, 0}, {13, 14, 14}},
        {{14, 0}, {13, 14, 14}}, // the last line has no terminator
        {{0, 2}, {0, 2, 1}},     // a range ending after a terminator stays on its line
        {{0, 3}, {0, 4, 3}},       {{1, 5}, {0, 7, 5}}, // ends on the CR of a CRLF
        {{3, 4}, {2, 7, 5}},                            // ends on the LF of a CRLF
        {{12, 100}, {11, 14, 14}},                      // clamped to the text
        {{-5, 2}, {0, 2, 1}},
    };
    for (const BoundsCase& row : cases) {
        EXPECT_EQ(lineBounds(everyTerminator, row.range), row.expected) << describe(row.range);
        EXPECT_EQ(lineRange(everyTerminator, row.range),
                  Range::fromBounds(row.expected.start, row.expected.end))
            << describe(row.range);
    }
}

// The line separator at 10 does not end a paragraph, so "e" and "f" share {9, 13, 12}; NEL at 8
// still does.
TEST(LineRanges, ParagraphsRunOverLineSeparators) {
    const BoundsCase cases[] = {
        {{9, 0}, {9, 13, 12}}, {{10, 0}, {9, 13, 12}},  {{11, 0}, {9, 13, 12}},
        {{8, 0}, {7, 9, 8}},   {{13, 0}, {13, 14, 14}}, {{6, 0}, {4, 7, 5}},
        {{1, 9}, {0, 13, 12}},
    };
    for (const BoundsCase& row : cases) {
        EXPECT_EQ(paragraphBounds(everyTerminator, row.range), row.expected) << describe(row.range);
        EXPECT_EQ(paragraphRange(everyTerminator, row.range),
                  Range::fromBounds(row.expected.start, row.expected.end))
            << describe(row.range);
    }
}

// The offset after a final terminator is a line of its own, empty, while the offset between CR and
// LF still belongs to the line before. A final line separator opens no new paragraph.
TEST(LineRanges, ATrailingTerminatorLeavesAnEmptyLastLine) {
    EXPECT_EQ(lineBounds(u"x\n", {2, 0}), (LineBounds{2, 2, 2}));
    EXPECT_EQ(lineBounds(u"x\n", {1, 0}), (LineBounds{0, 2, 1}));
    EXPECT_EQ(lineBounds(u"\r\n", {2, 0}), (LineBounds{2, 2, 2}));
    EXPECT_EQ(lineBounds(u"\r\n", {1, 0}), (LineBounds{0, 2, 0}));
    EXPECT_EQ(lineBounds(u"\n\n", {1, 0}), (LineBounds{1, 2, 1}));
    EXPECT_EQ(lineBounds(u"", {0, 0}), (LineBounds{0, 0, 0}));
    EXPECT_EQ(paragraphBounds(u"a\u2028", {2, 0}), (LineBounds{0, 2, 2}));
}

TEST(LineRanges, OtherControlsAndSeparatorsAreNoTerminators) {
    for (const char16_t unit : {u'\v', u'\f', u'\t', u'\u00A0', u'\u001E'}) {
        const QString text = u"a"_s + QChar(unit) + u"b"_s;
        EXPECT_EQ(lineRange(text, {0, 0}), Range(0, 3)) << int(unit);
    }
}

// This set is wider than the one that ends lines, so isNewlineCharacter cannot stand in for a
// search for line ends.
TEST(LineRanges, NewlineCharactersAddVerticalTabAndFormFeedToTheTerminators) {
    for (const char16_t unit : {u'\n', u'\v', u'\f', u'\r', u'\u0085', u'\u2028', u'\u2029'})
        EXPECT_TRUE(isNewlineCharacter(unit)) << int(unit);
    for (const char16_t unit : {u'\t', u' ', u'\u000E', u'\u00A0', u'\u001E', u'\u2027'})
        EXPECT_FALSE(isNewlineCharacter(unit)) << int(unit);
}
