/*
 * Checks folding for comparison and search: foldedString and compareStrings on whole strings, then
 * FoldedText::find and rangeOfString, whose matches are ranges of the unfolded text. Tables of
 * fixed cases come first, then a long text walked match by match, and last random texts on which
 * find must agree with plainFind. That reference takes its keys from comparisonKey and its
 * characters from graphemeClusterBoundaries, so it checks how matches are located and does not
 * test those two on their own.
 */
#include "platform/core/FoldedText.h"
#include "platform/core/TextBoundaries.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <random>

using namespace quillmar;
using namespace Qt::StringLiterals;

namespace {

// No option set is not the same as Literal: composed and decomposed forms still count as equal
// here, and a match still has to cover whole grapheme clusters.
constexpr StringCompareOptions none;
constexpr StringCompareOptions caseOnly = StringCompareOption::CaseInsensitive;
constexpr StringCompareOptions literal = StringCompareOption::Literal;
const StringCompareOptions caseAndDiacritics =
    StringCompareOption::CaseInsensitive | StringCompareOption::DiacriticInsensitive;

const QString precomposed = u"caf\u00E9"_s; // café with é as one code point
const QString decomposed = u"cafe\u0301"_s; // café with a combining acute accent

// The search FoldedText stands for, done the plain way: every character (a
// grapheme cluster, or a code point with Literal) folded on its own, the
// needle searched in their concatenation, and a match kept only from a
// character start to a character start; characters that fold to nothing
// stay outside it.
Range plainFind(QStringView text, QStringView needle, StringCompareOptions options,
                qsizetype from) {
    // Holds the start of each character and, as a last entry, the size of the text, so character i
    // runs from starts[i] to starts[i + 1].
    std::vector<qsizetype> starts;
    if (options.testFlag(StringCompareOption::Literal)) {
        for (qsizetype index = 0; index < text.size();) {
            starts.push_back(index);
            // A surrogate pair is one code point and moves the index by two, a lone surrogate by
            // one. The size test comes first so that a high surrogate at the very end does not
            // read past the text.
            index += index + 1 < text.size() && text[index].isHighSurrogate() &&
                             text[index + 1].isLowSurrogate()
                         ? 2
                         : 1;
        }
        starts.push_back(text.size());
    } else {
        starts = graphemeClusterBoundaries(text);
    }
    QString folded;
    // Runs parallel to starts: entry i is where the folded form of character i begins. A character
    // that folds to nothing shares its entry with the next one. For a lone mark followed by "abc"
    // and another mark, with case and diacritics ignored, starts is 0, 1, 2, 3, 5 and foldedStarts
    // is 0, 0, 1, 2, 3.
    std::vector<qsizetype> foldedStarts;
    for (std::size_t index = 0; index + 1 < starts.size(); ++index) {
        foldedStarts.push_back(folded.size());
        folded +=
            comparisonKey(text.sliced(starts[index], starts[index + 1] - starts[index]), options);
    }
    foldedStarts.push_back(folded.size());
    const QString key = comparisonKey(needle, options);
    // A start inside a character moves up to the next character, and a negative one counts as 0.
    // Past the end of the text there is no entry left, which gives no match.
    const auto first = std::lower_bound(starts.begin(), starts.end(), std::max<qsizetype>(from, 0));
    // An empty key would be found at every position, so an empty needle, or one that folds to
    // nothing, is answered with no match before the search.
    if (key.isEmpty() || first == starts.end()) {
        return Range::notFound();
    }
    // A hit that cuts through a character is passed over by one folded unit, not by the key's
    // length, so that an overlapping hit is still tried. Looking for "s" in "Maße" folds to
    // "masse" with starts 0, 1, 2, 4, 5: the hit at 2 ends at 3, inside the "ß", and the hit at 3
    // begins there, so neither counts.
    for (qsizetype position = foldedStarts[std::size_t(first - starts.begin())];
         (position = folded.indexOf(key, position)) >= 0; ++position) {
        // Finds the characters that begin at this folded position; the result is empty when the
        // position lies inside a folded character.
        const auto begins = std::equal_range(foldedStarts.begin(), foldedStarts.end(), position);
        const auto ends =
            std::equal_range(foldedStarts.begin(), foldedStarts.end(), position + key.size());
        if (begins.first != begins.second && ends.first != ends.second) {
            // Where several characters share a folded position, the last one is taken for the
            // beginning and the first one for the end, which leaves out those that fold to
            // nothing. In the example of the lone mark and "abc", folded 0 to 3 becomes 1 to 5 in
            // the text: the first mark stays out and the last one is in.
            return Range::fromBounds(starts[std::size_t(begins.second - 1 - foldedStarts.begin())],
                                     starts[std::size_t(ends.first - foldedStarts.begin())]);
        }
    }
    return Range::notFound();
}

} // namespace

TEST(FoldedText, OptionsKeepThePlatformRawValues) {
    EXPECT_EQ(caseAndDiacritics.toInt(), 129);
    EXPECT_EQ(literal.toInt(), 2);
}

// Results are compared unit for unit, so the table also fixes their form: once diacritics are
// folded, Hangul comes back as whole syllables, while without options a decomposed text is
// returned as it was.
TEST(FoldedText, FoldsCaseAndDiacriticsIntoComposedText) {
    const StringCompareOptions diacritics = StringCompareOption::DiacriticInsensitive;
    const struct {
        QString text;
        StringCompareOptions options;
        QString expected;
    } cases[] = {
        {precomposed, diacritics, u"cafe"_s},
        {decomposed, diacritics, u"cafe"_s},
        {u"cafe"_s, diacritics, u"cafe"_s},
        {u"CAFÉ"_s, diacritics, u"CAFE"_s},
        {u"Straße"_s, caseOnly, u"strasse"_s},
        {u"ÉCOLE"_s, caseAndDiacritics, u"ecole"_s},
        {u"\uD55C\uAD6D\uC5B4"_s, diacritics, u"\uD55C\uAD6D\uC5B4"_s}, // Hangul recomposes
        {decomposed, none, decomposed},
        {u"Ünïcödé \U0001F600"_s, caseAndDiacritics, u"unicode \U0001F600"_s},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(foldedString(row.text, row.options), row.expected) << row.text.toStdString();
    }
}

TEST(FoldedText, ComparesTextsByWhatTheOptionsKeep) {
    EXPECT_EQ(compareStrings(u"Café"_s, u"cafe"_s, caseAndDiacritics),
              std::weak_ordering::equivalent);
    EXPECT_NE(compareStrings(u"Café"_s, u"cafe"_s, caseOnly), std::weak_ordering::equivalent);
    EXPECT_EQ(compareStrings(u"É"_s, u"e"_s, caseAndDiacritics), std::weak_ordering::equivalent);
    EXPECT_EQ(compareStrings(precomposed, decomposed, none), std::weak_ordering::equivalent);
    EXPECT_NE(compareStrings(precomposed, decomposed, literal), std::weak_ordering::equivalent);
    // By code units "B" (66) would come before "a" (97), so this holds only if case is folded
    // before ordering.
    EXPECT_EQ(compareStrings(u"apple"_s, u"Banana"_s, caseOnly), std::weak_ordering::less);
    EXPECT_EQ(compareStrings(u"b"_s, u"A"_s, caseOnly), std::weak_ordering::greater);
}

TEST(FoldedText, FindsOccurrencesAsRangesOfTheOriginalText) {
    const StringCompareOptions loose = caseAndDiacritics;
    const struct {
        const char* label;
        QString text;
        QString needle;
        StringCompareOptions options;
        qsizetype from;
        // Location and length in UTF-16 units of the text as given, not of its folded form. The
        // "ß" is one unit long although it matches the two of "SS", and an emoji before the match
        // moves it by two.
        Range expected;
    } cases[] = {
        {"accent ignored", u"Café and CAFE"_s, u"cafe"_s, loose, 0, {0, 4}},
        {"from an index", u"Café and CAFE"_s, u"cafe"_s, loose, 1, {9, 4}},
        {"accent kept with case only", u"CAFÉ"_s, precomposed, caseOnly, 0, {0, 4}},
        {"accent required with case only", u"cafe"_s, precomposed, caseOnly, 0, Range::notFound()},
        {"decomposed text, composed needle", decomposed, precomposed, caseOnly, 0, {0, 5}},
        {"canonical equivalence without options", decomposed, precomposed, none, 0, {0, 5}},
        {"no half character", decomposed, u"cafe"_s, none, 0, Range::notFound()},
        {"accent ignored at the end", decomposed, u"cafe"_s, loose, 0, {0, 5}},
        {"literal finds half a character", decomposed, u"cafe"_s, literal, 0, {0, 4}},
        {"literal keeps forms apart", decomposed, precomposed, literal, 0, Range::notFound()},
        {"sharp s folds to ss", u"Maße"_s, u"SS"_s, caseOnly, 0, {2, 1}},
        {"no half of a folded sharp s", u"Maße"_s, u"s"_s, caseOnly, 0, Range::notFound()},
        {"after astral characters", u"\U0001F600 Café"_s, u"CAFE"_s, loose, 0, {3, 4}},
        // A mark on its own (at the start) folds to nothing and stays outside
        // the match; the last mark belongs to the "c" and so to the match.
        {"marks around", u"\u0301abc\u0301"_s, u"abc"_s, loose, 0, {1, 4}},
        {"from past the end", u"abc"_s, u"a"_s, none, 4, Range::notFound()},
        {"empty needle", u"abc"_s, u""_s, none, 0, Range::notFound()},
        {"needle folding to nothing", u"a\u0301"_s, u"\u0301"_s, loose, 0, Range::notFound()},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(FoldedText(row.text, row.options).find(row.needle, row.from), row.expected)
            << row.label;
    }
}

TEST(FoldedText, RangeOfStringSearchesInsideTheRange) {
    // The range covers "bcABC". The match is reported at 3, counted from the start of the whole
    // text and not of the range.
    EXPECT_EQ(rangeOfString(u"abcABC"_s, u"abc"_s, caseOnly, {1, 5}), Range(3, 3));
    EXPECT_EQ(rangeOfString(u"abcABC"_s, u"abc"_s, literal, {1, 5}), Range::notFound());
    EXPECT_EQ(rangeOfString(u"abcabc"_s, u"abc"_s, literal, {1, 5}), Range(3, 3));
    EXPECT_EQ(rangeOfString(u"abcabc"_s, u"abc"_s, caseOnly, {4, 2}), Range::notFound());
    // A range that reaches past the end is cut to the text.
    EXPECT_EQ(rangeOfString(u"x café"_s, u"CAFE"_s, caseAndDiacritics, {0, 100}), Range(2, 4));
}

TEST(FoldedText, FindsEveryOccurrenceInALongText) {
    QString text;
    for (int index = 0; index < 20000; ++index) {
        text += u"Ça va? "_s;
    }
    const FoldedText folded(text, caseAndDiacritics);
    int count = 0;
    // Each search goes on from the end of the last match, so the loop moves forward only because a
    // match is never empty. One FoldedText serves all the searches.
    for (Range found = folded.find(u"ca"_s); !found.isNotFound();
         found = folded.find(u"ca"_s, found.end())) {
        // One piece is seven units long, so a match anywhere but at a multiple of seven means that
        // positions have drifted.
        ASSERT_EQ(found.location % 7, 0);
        ++count;
    }
    EXPECT_EQ(count, 20000);
}

// FoldedText folds in one pass and remembers only the characters that are not
// one unit folding to one unit; on texts full of such characters (CRLF, marks
// alone and after letters, "ß", ligatures, emoji sequences, flags, Hangul,
// lone surrogates) it finds what folding every character on its own finds,
// from every start, under every option.
TEST(FoldedText, FindsWhatFoldingEveryCharacterFinds) {
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 random(11);
    // Pieces are joined with nothing between them, so neighbours can merge into one character:
    // "\r" and "\n" become a CRLF, a mark joins the letter before it, and two regional indicators
    // form a flag.
    const QStringList pieces = {
        u"a"_s,
        u"B"_s,
        u"e"_s,
        u"s"_s,
        u" "_s,
        u"\r"_s,
        u"\n"_s,
        u"\u00e9"_s,
        u"\u0301"_s,
        u"\u00df"_s,
        u"\ufb01"_s,
        u"\u212a"_s,
        u"\u0130"_s,
        u"\u65e5"_s,
        u"\u03a3"_s,
        u"\U0001F44D"_s,
        u"\u200d"_s,
        u"\U0001F1E9"_s,
        u"\uD55C"_s,
        u"\u1100\u1161"_s,
        QString(QChar(0xD800)),
        u"1\ufe0f\u20e3"_s,
        u"f"_s,
        u"i"_s,
    };
    const QStringList needles = {u"a"_s,          u"e"_s,   u"E\u0301"_s, u"ss"_s,
                                 u"fi"_s,         u"k"_s,   u"i"_s,       u"\r\n"_s,
                                 u"\u00e9"_s,     u"s a"_s, u"\u65e5"_s,  u"\u03c3"_s,
                                 u"\U0001F44D"_s, u"1"_s,   u"\u0301"_s};
    const StringCompareOptions optionSets[] = {caseAndDiacritics, caseOnly, none, literal,
                                               StringCompareOption::Literal |
                                                   StringCompareOption::CaseInsensitive};
    for (int round = 0; round < 3'000; ++round) {
        QString text;
        // The length is drawn once, from 0 to 29 pieces, so empty texts are tried too.
        for (unsigned length = random() % 30; length > 0; --length) {
            text += pieces[qsizetype(random() % pieces.size())];
        }
        const QString& needle = needles[qsizetype(random() % needles.size())];
        const StringCompareOptions options = optionSets[random() % std::size(optionSets)];
        const FoldedText folded(text, options);
        // Goes one past the size, to cover a start at the end of the text as well as one beyond
        // it.
        for (qsizetype from = 0; from <= text.size() + 1; ++from) {
            ASSERT_EQ(folded.find(needle, from), plainFind(text, needle, options, from))
                << text.toStdString() << " / " << needle.toStdString() << " from " << from
                << " options " << options.toInt();
        }
    }
}
