/*
 * Checks how typed text becomes a note search query and which ranges, line numbers and previews
 * that query yields. A query is made from text and options, is absent for blank text, and is then
 * asked for ranges up to a limit or handed to textMatches. Tables of rows state the expected
 * ranges in UTF-16 units, while two tests take foldedTextRanges, which folds the whole text, as
 * their reference. The closing tests follow a match further: to its line number and preview, and
 * to finding it again after the text has changed.
 */
#include "platform/core/FoldedText.h"
#include "sidebar/NoteSearchQuery.h"
#include "sidebar/TextMatches.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <random>

namespace quillmar {
namespace {

// The flags are positional, in the order of the struct's fields, so options(false, true, true) is
// a whole-word expression that ignores case. Reordering the fields of NoteSearchOptions would
// silently change what each row asks for.
NoteSearchOptions options(bool matchCase, bool wholeWord, bool regex) {
    return NoteSearchOptions{matchCase, wholeWord, regex};
}

// With the defaults a query is literal, ignores case and may match inside a word: " word " is
// found at the start of " words".
constexpr NoteSearchOptions plain{};
const NoteSearchOptions wholeWord = options(false, true, false);
const NoteSearchOptions regex = options(false, false, true);

struct RangesCase {
    const char* name;
    QString query;
    NoteSearchOptions options;
    // Expected ranges index this text as location and length in UTF-16 units, so an emoji outside
    // the basic plane takes two units and a combining mark takes one of its own.
    QString text;
    std::vector<Range> expected;
    // Stands last with a default so that rows can leave it out; just the two limit rows set it, to
    // 1 and to 0.
    qsizetype limit = 100;
};

TEST(NoteSearchQueryTest, FindsOccurrencesAsTheMatchingRulesSay) {
    const QString cafeAcute = QStringLiteral("caf\u00e9");
    // Several rows differ by one unit for a reason. A decomposed accent belongs to its letter, so
    // "cafe" covers five units of "cafe" plus U+0301. In "catcat cat" both inner occurrences touch
    // a letter, which leaves the word at 7. The query "a\r" skips the start of "a\r\nb a\r", since
    // CR and LF there form one character, and matches the lone CR at {5, 2}.
    const std::vector<RangesCase> cases = {
        {"UnaccentedQueryFindsAccentsAndCase",
         u"cafe"_qs,
         plain,
         cafeAcute + u" CAFE Caf\u00e9"_qs,
         {{0, 4}, {5, 4}, {10, 4}}},
        {"UnaccentedQueryFindsDecomposedAccent", u"cafe"_qs, plain, u"cafe\u0301!"_qs, {{0, 5}}},
        {"AccentedQueryMustMatchAccents", cafeAcute, plain, u"CAF\u00c9 cafe"_qs, {{0, 4}}},
        {"MatchCaseFindsNeitherCaseNorAccent",
         u"cafe"_qs,
         options(true, false, false),
         u"Cafe "_qs + cafeAcute,
         {}},
        {"MatchCaseFindsExactText",
         u"Cafe"_qs,
         options(true, false, false),
         u"a Cafe"_qs,
         {{2, 4}}},
        {"TextKeepsItsSpaces", u" word "_qs, plain, u"a word here words"_qs, {{1, 6}}},
        {"WholeWordAlone", u"cat"_qs, wholeWord, u"cat"_qs, {{0, 3}}},
        {"WholeWordBeforePunctuation", u"cat"_qs, wholeWord, u"a cat."_qs, {{2, 3}}},
        {"WholeWordInParentheses", u"cat"_qs, wholeWord, u"(cat)"_qs, {{1, 3}}},
        {"WholeWordNotInPlural", u"cat"_qs, wholeWord, u"cats"_qs, {}},
        {"WholeWordNotAtWordEnd", u"cat"_qs, wholeWord, u"concat"_qs, {}},
        {"WholeWordUnderscoreIsWordCharacter", u"cat"_qs, wholeWord, u"cat_2"_qs, {}},
        {"WholeWordFindsLaterOverlap", u"cat"_qs, wholeWord, u"catcat cat"_qs, {{7, 3}}},
        {"WholeWordAccentedNeighbour", u"cat"_qs, wholeWord, u"\u00e9cat cat"_qs, {{5, 3}}},
        {"WholeWordWrapsAlternation", u"cat|dog"_qs, options(false, true, true), u"cats"_qs, {}},
        {"WholeWordAlternationLoneDog",
         u"cat|dog"_qs,
         options(false, true, true),
         u"a dog"_qs,
         {{2, 3}}},
        {"InvalidPatternFindsNothing", u"("_qs, regex, u"((("_qs, {}},
        {"AnchorsMatchLines", u"^# "_qs, regex, u"# a\n# b\nx # c"_qs, {{0, 2}, {4, 2}}},
        {"EmptyMatchesSkipped", u"x*"_qs, regex, u"abc"_qs, {}},
        {"ExpressionIgnoresCase", u"h[a-z]+o"_qs, regex, u"Hello"_qs, {{0, 5}}},
        {"ExpressionMatchCase", u"h[a-z]+o"_qs, options(true, false, true), u"Hello"_qs, {}},
        {"LimitOneGivesFirst", u"a"_qs, plain, u"a a a"_qs, {{0, 1}}, 1},
        {"LimitZeroGivesNothing", u"a"_qs, plain, u"a a a"_qs, {}, 0},
        {"LiteralRangesDoNotOverlap", u"aa"_qs, plain, u"aaaaa"_qs, {{0, 2}, {2, 2}}},
        {"CarriageReturnLineFeedStaysWhole", u"a\r"_qs, plain, u"a\r\nb a\r"_qs, {{5, 2}}},
    };
    for (const RangesCase& row : cases) {
        // Names the row in each failure message, because the expectations below are the same lines
        // for all rows.
        SCOPED_TRACE(row.name);
        const auto query = NoteSearchQuery::make(row.query, row.options);
        // Holds for the unbalanced "(" row too: a bad pattern still makes a query, one that finds
        // nothing. The assertion leaves the whole test on failure, which keeps the dereference
        // below valid.
        ASSERT_TRUE(query.has_value());
        EXPECT_EQ(query->ranges(row.text, row.limit), row.expected);
    }
}

// The occurrences of needle that folding the whole text finds, as
// NoteSearchQuery must find them.
std::vector<Range> foldedTextRanges(const QString& text, const QString& needle,
                                    StringCompareOptions options) {
    // The text is folded once, as a whole, so characters that join across any boundary are seen
    // together; that makes the result usable as the reference for the faster search.
    const FoldedText folded(text, options);
    std::vector<Range> found;
    for (qsizetype position = 0;;) {
        const Range range = folded.find(needle, position);
        // An empty range ends the loop as well, since its end would equal its start and the
        // position would stop advancing.
        if (range.isNotFound() || range.isEmpty()) {
            return found;
        }
        found.push_back(range);
        // Continuing from the end keeps ranges from overlapping: "aa" in "aaaaa" gives {0, 2},
        // then {2, 2}, and the last "a" stays unmatched.
        position = range.end();
    }
}

// The literal search takes shortcuts past folding the whole text (ASCII
// stretches, one line at a time); it must find exactly what folding the whole
// text finds, two-unit line breaks and accents included.
TEST(NoteSearchQueryTest, LiteralSearchFindsWhatWholeTextFoldingFinds) {
    // A fixed seed makes each run draw the same texts and needles, so a failing round can be
    // repeated.
    std::mt19937 random(7);
    // CR and LF are separate pieces, as are base letters and combining marks, so chance puts them
    // side by side and forms pairs and clusters across piece boundaries. Others fold to several
    // letters, such as U+00DF and the ligatures, or fold to an ASCII letter, such as U+212A.
    const QStringList pieces = {
        u"a"_qs,      u"A"_qs,          u"b"_qs,          u"B"_qs,      u" "_qs,
        u"\r"_qs,     u"\n"_qs,         u"\t"_qs,         u"\u00e9"_qs, u"e\u0301"_qs,
        u"\u00df"_qs, u"\u212a"_qs,     u"s"_qs,          u"e"_qs,      u"\u65e5"_qs,
        u"\u03a3"_qs, u"\U0001F44D"_qs, u"\ufb01"_qs,     u"\u0130"_qs, u"\u00f1"_qs,
        u"\u0301"_qs, u"\uD55C"_qs,     u"\u0401"_qs,     u"f"_qs,      u"i"_qs,
        u"\u200d"_qs, u"\ufe0f"_qs,     u"\u0600"_qs,     u"\u0085"_qs, u"\u093e"_qs,
        u"\u0915"_qs, u"\U0001F3FB"_qs, u"\U0001F1E9"_qs, u"\u00c5"_qs, u"\u212b"_qs,
        u"\u00c9"_qs, u"\u0302"_qs,     u"\uf900"_qs,     u"\u017f"_qs, u"\uff21"_qs,
        u"\u0131"_qs, u"\ufb00"_qs,     u"\ufb06"_qs,     u"\u20dd"_qs, u"\U000E0100"_qs};
    // Needles with line breaks inside or at their ends test matches that cross or touch the border
    // between two lines, where a search by line could lose them.
    const QStringList needles = {
        u"a"_qs, u"Ab"_qs, u"a\r"_qs, u"b\r\na"_qs, u"\nA"_qs, u"b a"_qs, u"\u212a"_qs,
        u"\u00df"_qs, u"aA"_qs, u"Ab aB"_qs, u"bab\r"_qs, u"e"_qs, u"\u00e9"_qs, u"ss"_qs, u"k"_qs,
        u"e\na"_qs, u"fi"_qs, u"i"_qs, u"n"_qs, u"\u65e5"_qs, u"e b"_qs, u"\u03c3"_qs, u"sab"_qs,
        u"ffa"_qs, u"ste"_qs, u"bees"_qs, u"as ab"_qs,
        // Needles that fold to more than ASCII find their lines by anchors.
        u"caf\u00e9"_qs, u"e\u0301"_qs, u"\u0301"_qs, u"\u00c5"_qs, u"\u212b"_qs, u"\U0001F44D"_qs,
        u"\u00c9b"_qs, u"\u8c48"_qs, u"ss\u00e9"_qs, u"\u00e9fi"_qs, u"\u00e9 i\u0307"_qs};
    for (int round = 0; round < 20'000; ++round) {
        QString text;
        // Draws 0 to 39 pieces, so empty texts occur too. A piece has at most two units, which
        // bounds a text at 78 units and keeps the limit of 1'000 below out of reach.
        for (unsigned length = random() % 40; length > 0; --length) {
            text += pieces[random() % pieces.size()];
        }
        const QString& needle = needles[random() % needles.size()];
        const auto query = NoteSearchQuery::make(needle, plain);
        ASSERT_TRUE(query);
        // The reference gets the query's own compare options, so both sides agree on whether
        // accents count for this needle. The text and needle are printed because a random round
        // has no row name.
        ASSERT_EQ(query->ranges(text, 1'000),
                  foldedTextRanges(text, needle, query->compareOptions()))
            << text.toStdString() << " / " << needle.toStdString();
    }
}

// An ASCII query that ignores case and accents meets the accented letters and
// the other scripts of a line a unit at a time; a line holding characters
// that may join their neighbours (emoji, marks, Hangul, "\u00df") is folded
// whole. Either way the ranges are those of the folded text.
TEST(NoteSearchQueryTest, AsciiQueryFindsItsFoldingAmongOtherScripts) {
    const std::vector<RangesCase> cases = {
        {"AccentsAndIdeographs",
         u"cafe"_qs,
         plain,
         u"Le Caf\u00e9 \u65e5\u672c CAF\u00c9\n"_qs,
         {{3, 4}, {11, 4}}},
        {"EmojiAndMarks",
         u"cafe"_qs,
         plain,
         u"x \U0001F44D cafe\u0301 na\u00efve \U0001F469\u200d\U0001F4BB cafe\n"_qs,
         {{5, 5}, {23, 4}}},
        {"Cyrillic",
         u"naive"_qs,
         plain,
         u"NA\u00cfVE \u041f\u0440\u0438\u0432\u0435\u0442 naive"_qs,
         {{0, 5}, {13, 5}}},
        {"SharpS", u"strasse"_qs, plain, u"Stra\u00dfe \u6771\u4eac strasse"_qs, {{0, 6}, {10, 7}}},
        {"WholeWordAfterAnIdeograph",
         u"cat"_qs,
         wholeWord,
         u"\u65e5cat cat \u00e9cat"_qs,
         {{5, 3}}},
        {"FoldingToTwoLetters", u"e"_qs, plain, u"\u01c5 \u00e9 e\u0301"_qs, {{2, 1}, {4, 2}}},
        {"CrlfLines", u"cafe"_qs, plain, u"caf\u00e9\r\nCAF\u00c9"_qs, {{0, 4}, {6, 4}}},
        {"Ligature", u"fi"_qs, plain, u"\ufb01le fi"_qs, {{0, 1}, {4, 2}}},
    };
    for (const RangesCase& row : cases) {
        SCOPED_TRACE(row.name);
        const auto query = NoteSearchQuery::make(row.query, row.options);
        ASSERT_TRUE(query.has_value());
        EXPECT_EQ(query->ranges(row.text, row.limit), row.expected);
    }
}

// An ASCII query folds only the lines whose characters could fold to it; on
// every line it finds what folding that line whole finds. The lines hold the
// characters that fold to ASCII letters in more ways than one for one (or to
// other letters than they look like), next to other scripts, each alone and
// all in one text.
TEST(NoteSearchQueryTest, AsciiQueryFindsWhatFoldingEveryLineFinds) {
    const QStringList lines = {
        u"Stra\u00dfe notes \u6771\u4eac"_qs,
        u"STRASSE NOTES und stra\u00dfe Notes"_qs,
        u"\u1e9e \u017ftra\u00dfe \u017f\u017f"_qs,
        u"\ufb01le o\ufb03ce \ufb06rasse \ufb05 \ufb00"_qs,
        u"\u0131stanbul \u0130stanbul KIRMIZI \u0130\u0307"_qs,
        u"273 \u212a \u212aelvin \u212b \u00c5ngstr\u00f6m"_qs,
        u"cafe\u0301 notes pyt\u0301hon p\u0301ython python\u0301"_qs,
        u"\uff30\uff39\uff34\uff28\uff2f\uff2e \uff43\uff41\uff46\uff45"_qs,
        u"\u65e5\u672c python \U0001F44D\U0001F3FD stra\u00dfe \ud55c\uad6d"_qs,
        u"py\u200dthon cafe\u20dd notes \u01c4 \u01c5 \u0149"_qs,
        u"\u0600python e\u0301\u0301 \U000E0100zyzzyva zyz\U000E0100zyva"_qs,
        u"python\r\nstrasse\rzyzzyva"_qs,
    };
    // "n\r" is here for the line "python\r\n...", where the CR belongs to a CRLF pair and the end
    // of the needle falls inside it.
    const QStringList queries = {u"strasse"_qs,  u"STRASSE NOTES"_qs, u"ss"_qs,         u"s"_qs,
                                 u"fi"_qs,       u"file"_qs,          u"ffi"_qs,        u"st"_qs,
                                 u"k"_qs,        u"kelvin"_qs,        u"a"_qs,          u"i"_qs,
                                 u"istanbul"_qs, u"python"_qs,        u"cafe notes"_qs, u"e"_qs,
                                 u"dz"_qs,       u"zyzzyva"_qs,       u"n\r"_qs};
    QStringList texts = lines;
    // The joined text repeats the search with line starts other than 0, so a range reported
    // relative to its line instead of the text would show up as a difference.
    texts.append(lines.join(u'\n'));
    for (const QString& needle : queries) {
        const auto query = NoteSearchQuery::make(needle, plain);
        ASSERT_TRUE(query);
        for (const QString& text : texts) {
            // A plain expectation lets the loops go on, so one run lists each needle and text that
            // differ.
            EXPECT_EQ(query->ranges(text, 1'000),
                      foldedTextRanges(text, needle, query->compareOptions()))
                << needle.toStdString() << " in " << text.toStdString();
        }
    }
}

// A query that folds to more than ASCII looks only at the lines holding one
// of its anchors, a unit at a time where each character folds to one unit,
// folding the line where one does not (marks, Hangul). Either way the ranges
// are those of the folded text.
TEST(NoteSearchQueryTest, OtherScriptQueryFindsItsFoldingAmongOtherScripts) {
    const std::vector<RangesCase> cases = {
        {"AccentedAmongIdeographsAndEmoji",
         u"caf\u00e9"_qs,
         plain,
         u"\u65e5 CAF\u00c9 \U0001F44D caf\u00e9\u2764 cafe\nno accent here"_qs,
         {{2, 4}, {10, 4}}},
        {"DecomposedAccent", u"caf\u00e9"_qs, plain, u"CAFE\u0301 cafe\u0300"_qs, {{0, 5}}},
        {"CompatibilityIdeograph", u"\u8c48"_qs, plain, u"\uf900 \u8c48"_qs, {{0, 1}, {2, 1}}},
        {"FinalSigma", u"\u03c3"_qs, plain, u"\u03a3\u03c2 x"_qs, {{0, 1}, {1, 1}}},
        {"CyrillicIgnoringDiacritics",
         u"\u0435\u0436"_qs,
         plain,
         u"\u0401\u0416 \u0435\u0436"_qs,
         {{0, 2}, {3, 2}}},
        {"HangulJamo", u"\ud55c"_qs, plain, u"\u1112\u1161\u11ab \ud55c"_qs, {{0, 3}, {4, 1}}},
    };
    for (const RangesCase& row : cases) {
        SCOPED_TRACE(row.name);
        const auto query = NoteSearchQuery::make(row.query, row.options);
        ASSERT_TRUE(query.has_value());
        EXPECT_EQ(query->ranges(row.text, row.limit), row.expected);
    }
}

TEST(NoteSearchQueryTest, BuildsQueriesFromTypedText) {
    // Text of nothing but white space makes no query at all, unlike a bad expression, which makes
    // one that reports itself invalid.
    EXPECT_FALSE(NoteSearchQuery::make(u"   "_qs, plain));
    EXPECT_FALSE(NoteSearchQuery::make(u" \n\t"_qs, plain));

    // The same word gives 129 without an accent and 1 with one, so typing an accent is what makes
    // accents count. Match case gives 2 whatever the accents of the row tests above.
    const auto unaccented = NoteSearchQuery::make(u"cafe"_qs, plain);
    EXPECT_EQ(unaccented->compareOptions().toInt(), 129);
    const auto accented = NoteSearchQuery::make(u"caf\u00e9"_qs, plain);
    EXPECT_EQ(accented->compareOptions().toInt(), 1);
    const auto exact = NoteSearchQuery::make(u"cafe"_qs, options(true, false, false));
    EXPECT_EQ(exact->compareOptions().toInt(), 2);

    // Callers can tell an invalid expression from one without matches: the query exists, is
    // flagged, and holds no expression.
    const auto invalid = NoteSearchQuery::make(u"("_qs, regex);
    ASSERT_TRUE(invalid);
    EXPECT_TRUE(invalid->isInvalidExpression());
    EXPECT_FALSE(invalid->expression());
    const auto valid = NoteSearchQuery::make(u"a+"_qs, regex);
    EXPECT_FALSE(valid->isInvalidExpression());
    // An expression carries no compare options, even though this one ignores case.
    EXPECT_EQ(valid->compareOptions().toInt(), 0);
}

struct MatchCase {
    const char* name;
    QString query;
    QString text;
    int lineNumber;
    QString preview;
    // Counts from the start of the preview, including a leading ellipsis, and not from the start
    // of the text.
    Range previewRange;
};

TEST(TextMatchesTest, GivesLineNumbersAndPreviews) {
    // The line has 400 units with the match at 100, far enough from both ends for the preview to
    // cut each side.
    const QString longLine = QString(100, u'a') + u"match"_qs + QString(295, u'b');
    const std::vector<MatchCase> cases = {
        {"LongLineIsCutAtBothEnds", u"match"_qs, longLine, 1, u"\u2026"_qs + longLine.mid(88, 240),
         Range(13, 5)},
        {"IndentationIsDropped", u"match"_qs, u"    abcdefmatch"_qs, 1, u"abcdefmatch"_qs,
         Range(6, 5)},
        {"CarriageReturnAndLineFeedAreNotPreviewed", u"bar"_qs, u"foo bar\r\nnext"_qs, 1,
         u"foo bar"_qs, Range(4, 3)},
        {"LineFeedsCountLines", u"needle"_qs, u"a\nb\r\nc\rd needle"_qs, 3, u"d needle"_qs,
         Range(2, 6)},
        {"MatchLongerThanCutIsKept", u"b+c"_qs,
         u"x"_qs.repeated(30) + u"b"_qs.repeated(300) + u"c"_qs, 1,
         u"\u2026"_qs + u"x"_qs.repeated(12) + u"b"_qs.repeated(300) + u"c"_qs, Range(13, 301)},
        {"MatchPastLineEndIsShortened", u"b\\nc"_qs, u"ab\ncd"_qs, 1, u"ab"_qs, Range(1, 1)},
    };
    for (const MatchCase& row : cases) {
        SCOPED_TRACE(row.name);
        // All rows run as expressions, which the "b+c" and "b\\nc" rows need and which changes
        // nothing for the plain words.
        const auto query = NoteSearchQuery::make(row.query, regex);
        const std::vector<NoteSearchMatch> matches = textMatches(row.text, true, *query, 10);
        ASSERT_EQ(matches.size(), 1u);
        EXPECT_EQ(matches[0].lineNumber, row.lineNumber);
        EXPECT_EQ(matches[0].preview, row.preview);
        EXPECT_EQ(matches[0].previewRange, row.previewRange);
        // The preview range may be shorter than the match: "b\nc" is previewed as "b" alone, so
        // just that many units of the matched text are compared.
        EXPECT_EQ(matches[0].preview.mid(row.previewRange.location, row.previewRange.length),
                  matches[0].matchedText.left(row.previewRange.length));
    }
}

// The flag says whether the text is a file's own content. With it each match carries a range into
// the text; without it the range is empty, though matches are still found.
TEST(TextMatchesTest, ReportsRangesOnlyForFileText) {
    const auto query = NoteSearchQuery::make(u"ab"_qs, plain);
    const QString text = u"ab x AB\nab"_qs;
    const auto fileMatches = textMatches(text, true, *query, 10);
    ASSERT_EQ(fileMatches.size(), 3u);
    EXPECT_EQ(fileMatches[1].range, Range(5, 2));
    // The matched text is what the text holds, "AB", and not the query "ab"; resolving a range
    // later depends on it.
    EXPECT_EQ(fileMatches[1].matchedText, u"AB"_qs);
    EXPECT_EQ(fileMatches[0].lineNumber, 1);
    EXPECT_EQ(fileMatches[1].lineNumber, 1);
    EXPECT_EQ(fileMatches[2].lineNumber, 2);
    EXPECT_EQ(fileMatches[0].preview, fileMatches[1].preview);

    const auto messageMatches = textMatches(text, false, *query, 2);
    // The text has three matches, so two show that the limit is applied.
    ASSERT_EQ(messageMatches.size(), 2u);
    EXPECT_FALSE(messageMatches[0].range);
}

TEST(NoteSearchMatchTest, ResolvesRangeInChangedText) {
    NoteSearchMatch match;
    match.range = Range(4, 3);
    match.matchedText = u"cat"_qs;
    EXPECT_EQ(match.resolvedRange(u"the cat sat"_qs), Range(4, 3));
    // The occurrences start at 0 and 12, which is 4 and 8 away from the old start 4, so the first
    // wins. In the next text they start at 0 and 8, both 4 away, and the earlier one is taken.
    EXPECT_EQ(match.resolvedRange(u"cat and the cat sat"_qs), Range(0, 3))
        << "nearest to the old start, the earlier one on a tie";
    EXPECT_EQ(match.resolvedRange(u"cat xxxxcat"_qs), Range(0, 3));
    EXPECT_EQ(match.resolvedRange(u"oh, and the cat sat"_qs), Range(12, 3));
    EXPECT_EQ(match.resolvedRange(u"the dog sat"_qs), std::nullopt);
    EXPECT_EQ(match.resolvedRange(u""_qs), std::nullopt);
    // Without a range there is no old start to measure from, so nothing is resolved even though
    // the text holds the word.
    match.range.reset();
    EXPECT_EQ(match.resolvedRange(u"the cat sat"_qs), std::nullopt);
}

} // namespace
} // namespace quillmar
