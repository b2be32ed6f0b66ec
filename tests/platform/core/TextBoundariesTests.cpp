/*
 * Checks how text is cut into grapheme clusters and words, with positions counted in UTF-16 units.
 * The cases of the Unicode break test are parsed into a text and its expected boundaries, and then
 * drive the checks of single clusters, of multi-unit clusters and of ranges widened to whole
 * clusters. Where the data file gives no direct answer, as for texts with added surroundings, one
 * function's result is compared with another's over the same text. Short tables with offsets
 * worked out by hand cover word movement, empty ranges and positions at or past the ends.
 */
#include "platform/core/TextBoundaries.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

using namespace quillmar;
using namespace Qt::StringLiterals;

namespace {

// One parsed line of the data file; the line itself is kept so that a failure can show which case
// it came from.
struct BreakCase {
    QString text;
    std::vector<qsizetype> boundaries; // UTF-16 offsets, both ends included
    QString line;
};

// Cases of the Unicode grapheme break test: code points in hex separated by
// "÷" (a break) or "×" (no break).
std::vector<BreakCase> graphemeBreakCases() {
    std::vector<BreakCase> cases;
    QFile file(u"/usr/share/unicode/auxiliary/GraphemeBreakTest.txt"_s);
    // An unreadable file gives an empty list, so the tests that require more than 600 cases fail
    // instead of looping over nothing.
    if (!file.open(QIODevice::ReadOnly)) {
        return cases;
    }
    while (!file.atEnd()) {
        // Cutting at the first "#" leaves comment lines empty, and these are then skipped.
        const QString line = QString::fromUtf8(file.readLine()).section(u'#', 0, 0).trimmed();
        if (line.isEmpty()) {
            continue;
        }
        BreakCase row{{}, {}, line};
        for (const QString& token : line.split(u' ', Qt::SkipEmptyParts)) {
            if (token == u"÷") {
                // A break lies at the length of the text gathered so far. "÷ 0020 × 0308 ÷ 0020 ÷"
                // gives 0, 2 and 3: the first sign adds the start and the last one the end.
                row.boundaries.push_back(row.text.size());
            } else if (token != u"×") {
                const char32_t codePoint = token.toUInt(nullptr, 16);
                // A code point above U+FFFF adds two units here, which keeps later boundaries in
                // UTF-16 offsets and not in code points.
                row.text += QString::fromUcs4(&codePoint, 1);
            }
        }
        cases.push_back(std::move(row));
    }
    return cases;
}

} // namespace

TEST(GraphemeClusterBoundaries, EmptyTextHasOneBoundary) {
    EXPECT_EQ(graphemeClusterBoundaries(u""), std::vector<qsizetype>{0});
}

TEST(GraphemeClusterBoundaries, KeepsCrlfFamiliesAndFlagsWhole) {
    // a, CR LF, family (man ZWJ woman ZWJ girl), flag (two regional indicators), e + U+0301
    const QString text = QString::fromUtf16(u"a\r\n\U0001F468\u200D\U0001F469\u200D\U0001F467"
                                            u"\U0001F1E9\U0001F1EA"
                                            u"e\u0301");
    // The family takes 8 units (three surrogate pairs and two joiners), from 3 to 11, and the flag
    // takes two pairs, from 11 to 15.
    EXPECT_EQ(graphemeClusterBoundaries(text), (std::vector<qsizetype>{0, 1, 3, 11, 15, 17}));
}

TEST(GraphemeClusterBoundaries, PassesEveryCaseOfTheUnicodeBreakTest) {
    const std::vector<BreakCase> cases = graphemeBreakCases();
    ASSERT_GT(cases.size(), 600u);
    for (const BreakCase& row : cases) {
        EXPECT_EQ(graphemeClusterBoundaries(row.text), row.boundaries) << row.line.toStdString();
    }
}

// The clusters longer than one unit, found by handing ICU only the stretches
// around units that may join: the same as the whole text's clusters, for
// every case of the break test alone and among ASCII, in CRLF and in
// stretches merged with their neighbours.
TEST(GraphemeClusterBoundaries, MultiUnitClustersAreThoseOfTheWholeText) {
    const std::vector<BreakCase> cases = graphemeBreakCases();
    ASSERT_GT(cases.size(), 600u);
    const auto clustersOf = [](const QString& text) {
        std::vector<std::pair<qsizetype, qsizetype>> found;
        forEachMultiUnitGraphemeCluster(
            text, [&](qsizetype start, qsizetype end) { found.emplace_back(start, end); });
        return found;
    };
    // Derives the expected clusters from neighbouring boundaries more than one unit apart: 0, 1, 3
    // gives only the pair (1, 3). An empty text has the single boundary 0, so the loop starting at
    // 1 finds nothing.
    const auto expectedOf = [](const QString& text) {
        std::vector<std::pair<qsizetype, qsizetype>> expected;
        const std::vector<qsizetype> boundaries = graphemeClusterBoundaries(text);
        for (std::size_t next = 1; next < boundaries.size(); ++next) {
            if (boundaries[next] - boundaries[next - 1] > 1) {
                expected.emplace_back(boundaries[next - 1], boundaries[next]);
            }
        }
        return expected;
    };
    QString joined;
    // The separators decide how neighbouring cases meet in the joined text: the empty one lets
    // them touch directly, a lone CR can pair with an LF that starts the next case, and the longer
    // ASCII run puts plain units between them.
    const QStringList separators{u""_s, u"a"_s, u"\r"_s, u"\r\n"_s, u"ab cd ef g"_s, u"\n\u00e9"_s};
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const QString& text = cases[index].text;
        EXPECT_EQ(clustersOf(text), expectedOf(text)) << cases[index].line.toStdString();
        // The outer CR joins a case that starts with LF, and the outer LF joins one that ends with
        // CR, so clusters can reach across the edges of the case.
        const QString embedded = u"x\r"_s + text + u"\nyz"_s;
        EXPECT_EQ(clustersOf(embedded), expectedOf(embedded)) << cases[index].line.toStdString();
        joined += text + separators[qsizetype(index % separators.size())];
    }
    EXPECT_EQ(clustersOf(joined), expectedOf(joined));
}

TEST(ComposedCharacterSequence, CoversTheClusterOfEveryUnitInTheUnicodeBreakTest) {
    for (const BreakCase& row : graphemeBreakCases()) {
        for (size_t cluster = 1; cluster < row.boundaries.size(); ++cluster) {
            const Range expected =
                Range::fromBounds(row.boundaries[cluster - 1], row.boundaries[cluster]);
            // Asking at each unit of the cluster, low surrogates and combining marks included,
            // must give the same whole range.
            for (qsizetype index = expected.location; index < expected.end(); ++index) {
                ASSERT_EQ(rangeOfComposedCharacterSequence(row.text, index), expected)
                    << row.line.toStdString() << " at " << index;
            }
        }
    }
}

TEST(ComposedCharacterSequence, OutsideTheTextIsEmptyAtTheEnd) {
    EXPECT_EQ(rangeOfComposedCharacterSequence(u"ab", 2), Range(2, 0));
    // A negative index is answered like one past the end, with the empty range at the text's
    // length and not at 0.
    EXPECT_EQ(rangeOfComposedCharacterSequence(u"ab", -1), Range(2, 0));
    EXPECT_EQ(rangeOfComposedCharacterSequence(u"", 0), Range(0, 0));
}

TEST(ComposedCharacterSequences, WidensRangesToWholeSequences) {
    // x, e + U+0301 (1-2), emoji (3-4), CR LF (5-6), y
    const QString text = QString::fromUtf16(u"xe\u0301\U0001F600\r\ny");
    // Both ends of a range widen: {2, 2} starts on the accent and ends inside the emoji, so 2 to 4
    // becomes 1 to 5, or {1, 4}. An empty range grows only inside a cluster, as {2, 0} does, and
    // stays empty on a boundary, as {3, 0} does. {6, 5} runs past the 8 units of the text and is
    // cut there, giving 5 to 8.
    const struct {
        Range range;
        Range expected;
    } cases[] = {
        {{0, 1}, {0, 1}}, {{2, 1}, {1, 2}}, {{2, 2}, {1, 4}}, {{4, 2}, {3, 4}}, {{0, 8}, {0, 8}},
        {{2, 0}, {1, 2}}, {{3, 0}, {3, 0}}, {{8, 0}, {8, 0}}, {{6, 5}, {5, 3}},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(rangeOfComposedCharacterSequences(text, row.range), row.expected)
            << row.range.location << "," << row.range.length;
    }
}

TEST(WordBoundaries, MovesOverWordsAndSkipsSpacesAndPunctuation) {
    //                    0123456789012345678
    const QString text = u"one, two  three."_s;
    // From an edge of the kind it looks for, a move goes on to the next such edge: the word end at
    // 3 leads to 8, and the word start at 5 leads back to 0. With no such edge left, forward moves
    // give the text's length, 16, and backward moves give 0.
    const struct {
        const char* label;
        qsizetype (*move)(QStringView, qsizetype);
        qsizetype from;
        qsizetype expected;
    } cases[] = {
        {"end of current word", nextWordEnd, 1, 3},
        {"end of next word from a word end", nextWordEnd, 3, 8},
        {"end of next word from spaces", nextWordEnd, 8, 15},
        {"end after the last word", nextWordEnd, 15, 16},
        {"start of current word", previousWordStart, 7, 5},
        {"start of previous word", previousWordStart, 5, 0},
        {"start from the end", previousWordStart, 16, 10},
        {"before the first word", previousWordStart, 0, 0},
        {"next start", nextWordStart, 0, 5},
        {"next start from a word end", nextWordStart, 8, 10},
        {"no next start", nextWordStart, 11, 16},
        {"previous end", previousWordEnd, 10, 8},
        {"previous end from inside a word", previousWordEnd, 7, 3},
        {"no previous end", previousWordEnd, 2, 0},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(row.move(text, row.from), row.expected) << row.label;
    }
}

TEST(WordBoundaries, TreatsApostrophesNumbersAndIdeographsAsTheRulesSay) {
    const QString text = QString::fromUtf16(u"don't 3.14 \u65E5\u672C\u8A9E \U0001F600x");
    EXPECT_EQ(nextWordEnd(text, 0), 5);  // the apostrophe stays inside the word
    EXPECT_EQ(nextWordEnd(text, 5), 10); // a decimal number is one word
    // The last "x" is a word of its own; the emoji before it, two units long, is not taken into
    // it.
    EXPECT_EQ(previousWordStart(text, text.size()), text.size() - 1);
    EXPECT_EQ(wordSegment(text, 2), Range(0, 5));
    // A segment need not be a word: at the space it is that one unit, and at the text's length it
    // is empty.
    EXPECT_EQ(wordSegment(text, 5), Range(5, 1));
    EXPECT_EQ(wordSegment(text, text.size()), Range(text.size(), 0));
}

// The windowed widening over a text split in two agrees with the whole text's,
// for every break-test case set among plain text and CRLF, at every split and
// for ranges of every start and of lengths 0 and 1.
TEST(ComposedCharacterSequences, AroundARangeOfASplitTextAgreesWithTheWholeText) {
    const std::vector<BreakCase> cases = graphemeBreakCases();
    ASSERT_GT(cases.size(), 600u);
    for (const BreakCase& row : cases) {
        // The added CR and LF can pair with the edges of the case, and the accent after the LF
        // tests a mark that has no base letter to join.
        const QString text = u"a\r"_s + row.text + u"\n\u0301b"_s;
        // Splits fall at 0, 3, 6 and so on, so the first part can be empty and a cut can land
        // inside a surrogate pair or cluster, whose units then lie in different parts.
        for (qsizetype split = 0; split <= text.size(); split += 3) {
            const SplitText parts(QStringView(text).first(split), QStringView(text).sliced(split));
            for (qsizetype start = 0; start <= text.size(); ++start) {
                for (const Range range : {Range(start, 0), Range(start, 1)}) {
                    // At the text's length only the empty range fits; the one of length 1 would
                    // end past the text.
                    if (range.end() > text.size()) {
                        continue;
                    }
                    ASSERT_EQ(composedCharacterSequencesAround(parts, range),
                              rangeOfComposedCharacterSequences(text, range))
                        << row.line.toStdString() << " split " << split << " at " << start;
                }
            }
        }
    }
}
