/*
 * Checks RegularExpression from compiling a pattern, through searching with options and bounds, to
 * replacing with templates. The tests get their expressions from a helper that turns a compile
 * error into a test failure, and compare matches as lists of Range. Locations and lengths count
 * UTF-16 units of the QString, not code points. The last test shares one compiled expression
 * between threads.
 */
#include "platform/core/RegularExpression.h"

#include <gtest/gtest.h>
#include <thread>

using namespace quillmar;
using namespace Qt::StringLiterals;

namespace {

// A pattern that does not compile is recorded as a failure without ending the test, since a fatal
// assertion cannot be used in a function that returns a value. The fallback (?!) matches nowhere,
// so the caller still gets a usable expression.
RegularExpression compiled(const QString& pattern, RegexOptions options = {}) {
    auto expression = RegularExpression::create(pattern, options);
    if (!expression) {
        ADD_FAILURE() << expression.error().description.toStdString();
        return RegularExpression::create(u"(?!)"_s).value();
    }
    return *expression;
}

// Keeps the range of the whole match and drops the capture groups.
std::vector<Range> wholeRanges(const std::vector<RegexMatch>& matches) {
    std::vector<Range> ranges;
    for (const RegexMatch& match : matches) {
        ranges.push_back(match.range());
    }
    return ranges;
}

} // namespace

TEST(RegularExpression, ReportsUtf16OffsetsAfterAstralCharacters) {
    // Each face is two UTF-16 units.
    const QString text = u"\U0001F600a\U0001F600bb \U0001F1E9\U0001F1EA cc"_s;
    // The two faces and the first a take units 0 to 4, so bb starts at 5; the flag's two code
    // points take 8 to 11, which puts cc at 13.
    EXPECT_EQ(wholeRanges(compiled(u"b+|c+"_s).matches(text)),
              (std::vector<Range>{{5, 2}, {13, 2}}));
    const auto match = compiled(u"(\\p{Emoji_Presentation})(a)?"_s).firstMatch(text);
    ASSERT_TRUE(match);
    // Entry 0 is the whole match and entry n is group n.
    EXPECT_EQ(match->ranges, (std::vector<Range>{{0, 3}, {0, 2}, {2, 1}}));
    EXPECT_EQ(compiled(u"."_s).matches(u"\U0001F600"_s).size(), 1u); // one code point
}

TEST(RegularExpression, CompileOptionsFollowThePlatformDialect) {
    using enum RegexOption;
    // The lookarounds reject a letter, digit, mark or underscore on either side: cats and cat_2
    // fail, while the brackets around the last cat let it match at 16.
    const QString wholeWord = uR"((?<![\p{L}\p{N}\p{M}_])(?:cat|dog)(?![\p{L}\p{N}\p{M}_]))"_s;
    const struct {
        const char* label;
        QString pattern;
        RegexOptions options;
        QString text;
        std::vector<Range> expected;
    } cases[] = {
        {"case sensitive", u"abc"_s, {}, u"ABC abc"_s, {{4, 3}}},
        {"case insensitive", u"abc"_s, CaseInsensitive, u"ABC abc"_s, {{0, 3}, {4, 3}}},
        {"anchors at text start", u"^# "_s, {}, u"# a\n# b"_s, {{0, 2}}},
        {"anchors match lines", u"^# "_s, AnchorsMatchLines, u"# a\n# b"_s, {{0, 2}, {4, 2}}},
        {"dot stops at line ends", u"a.b"_s, {}, u"a\nb"_s, {}},
        {"dot matches line ends", u"a.b"_s, DotMatchesLineSeparators, u"a\nb"_s, {{0, 3}}},
        {"comments", u"a b  # letters"_s, AllowCommentsAndWhitespace, u"a b ab"_s, {{4, 2}}},
        {"no metacharacters", u"a.b"_s, IgnoreMetacharacters, u"axb a.b"_s, {{4, 3}}},
        {"simple word boundaries", u"\\bdon\\b"_s, {}, u"don't"_s, {{0, 3}}},
        {"Unicode word boundaries", u"\\bdon\\b"_s, UseUnicodeWordBoundaries, u"don't"_s, {}},
        {"empty matches", u"x*"_s, {}, u"ab"_s, {{0, 0}, {1, 0}, {2, 0}}},
        {"whole words", wholeWord, CaseInsensitive, u"cats Dog cat_2 (cat)"_s, {{5, 3}, {16, 3}}},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(wholeRanges(compiled(row.pattern, row.options).matches(row.text)), row.expected)
            << row.label;
    }
}

TEST(RegularExpression, UncompilablePatternsGiveADescription) {
    for (const QString& pattern : {u"("_s, u"a{2,1}"_s, u"[z-a]"_s, u"\\"_s}) {
        const auto expression = RegularExpression::create(pattern);
        ASSERT_FALSE(expression) << pattern.toStdString();
        EXPECT_FALSE(expression.error().description.isEmpty());
    }
    EXPECT_TRUE(RegularExpression::create(u""_s));
}

TEST(RegularExpression, CaptureGroupsThatTookNoPartAreNotFound) {
    const auto match = compiled(u"(a)|(b)"_s).firstMatch(u"xb"_s);
    ASSERT_TRUE(match);
    // A group that took no part keeps its place in the list, so group 2 stays at index 2.
    EXPECT_EQ(match->ranges, (std::vector<Range>{{1, 1}, Range::notFound(), {1, 1}}));
    // Asking for a group beyond the last gives the same answer as one that took no part.
    EXPECT_EQ(match->range(7), Range::notFound());
    EXPECT_EQ(compiled(u"(a)|(b)"_s).numberOfCaptureGroups(), 2);
}

TEST(RegularExpression, SearchRangesBoundsAndAnchoring) {
    const RegularExpression caret = compiled(u"^b"_s);
    // By default the start of the search range counts as the start of the text for ^, although a
    // precedes it.
    EXPECT_EQ(caret.firstMatch(u"ab"_s, {1, 1})->range(), Range(1, 1));
    EXPECT_FALSE(caret.firstMatch(u"ab"_s, {1, 1}, RegexMatchingOption::WithoutAnchoringBounds));

    const RegularExpression lookAhead = compiled(u"a(?=b)"_s);
    // The range ends before b, so the lookahead cannot see it; transparent bounds let it look past
    // the end without making the match longer.
    EXPECT_FALSE(lookAhead.firstMatch(u"ab"_s, {0, 1}));
    EXPECT_EQ(
        lookAhead.firstMatch(u"ab"_s, {0, 1}, RegexMatchingOption::WithTransparentBounds)->range(),
        Range(0, 1));

    const RegularExpression letterA = compiled(u"a"_s);
    // Each anchored match must begin where the one before ended, so the b at 2 stops the search
    // and the a at 3 is not reported.
    EXPECT_EQ(wholeRanges(letterA.matches(u"aaba"_s, {0, 4}, RegexMatchingOption::Anchored)),
              (std::vector<Range>{{0, 1}, {1, 1}}));
    EXPECT_FALSE(letterA.firstMatch(u"ba"_s, {0, 2}, RegexMatchingOption::Anchored));
    EXPECT_TRUE(letterA.matches(u"aaa"_s, {5, 3}).empty()); // clamped to the text

    // The find bar's check of one match: anchored, transparent, without anchoring bounds.
    const RegexMatchingOptions exact = RegexMatchingOption::Anchored |
                                       RegexMatchingOption::WithTransparentBounds |
                                       RegexMatchingOption::WithoutAnchoringBounds;
    // Pins the combined numeric value, 4 + 8 + 16, so renumbering the flags can fail here.
    EXPECT_EQ(exact.toInt(), 28);
    const auto key = compiled(u"(\\w+):"_s).firstMatch(u"a key: b"_s, {2, 4}, exact);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->range(), Range(2, 4));
    // Transparent bounds show \b the k before location 3, so there is no word boundary at the e.
    EXPECT_FALSE(compiled(u"\\bey:"_s).firstMatch(u"a key: b"_s, {3, 3}, exact));
}

TEST(RegularExpression, ReplacesWithTemplates) {
    const RegularExpression keys = compiled(u"(\\w+):"_s);
    const struct {
        QString text;
        QString replacementTemplate;
        QString expected;
    } cases[] = {
        {u"key: v, k2: w"_s, u"[$1]"_s, u"[key] v, [k2] w"_s},
        {u"key:"_s, u"$0$0"_s, u"key:key:"_s},
        {u"key:"_s, u"$12"_s, u"key2"_s},        // only group 1 exists
        {u"key:"_s, u"$9"_s, u""_s},             // no such group
        {u"key:"_s, u"\\$1 \\\\"_s, u"$1 \\"_s}, // escapes
        {u"key:"_s, u"$x"_s, u"$x"_s},
        {u"\U0001F600k:"_s, u"<$1>"_s, u"\U0001F600<k>"_s},
        {u"none"_s, u"[$1]"_s, u"none"_s},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(keys.replacingMatches(row.text, row.replacementTemplate), row.expected)
            << row.replacementTemplate.toStdString();
    }
    // Units 3 to 7 hold the last two keys. The text outside the range is returned unchanged, not
    // cut off.
    EXPECT_EQ(keys.replacingMatches(u"a: b: c:"_s, u"-"_s, {3, 5}), u"a: - -"_s);
    const auto match = keys.firstMatch(u"x id: 1"_s);
    ASSERT_TRUE(match);
    // Expands the template for one match and returns just that, without the surrounding text. The
    // text is passed again beside the match, whose ranges are offsets into it.
    EXPECT_EQ(keys.replacementString(*match, u"x id: 1"_s, u"<$1>"_s), u"<id>"_s);
}

TEST(RegularExpression, EscapedPatternsAndTemplatesAreLiteral) {
    const QString text = u"a.b*(c)[d]{2}^$|\\/?+"_s;
    const RegularExpression literal = compiled(RegularExpression::escapedPattern(text));
    // The leading x moves the expected match to 1, and the length shows that the whole text
    // matched as plain characters.
    EXPECT_EQ(wholeRanges(literal.matches(u"x"_s + text)), (std::vector<Range>{{1, text.size()}}));
    // Unescaped, $1 would be read as a group reference, and this pattern has no groups.
    EXPECT_EQ(
        compiled(u"x"_s).replacingMatches(u"x"_s, RegularExpression::escapedTemplate(u"$1\\"_s)),
        u"$1\\"_s);
}

TEST(RegularExpression, OneExpressionServesSeveralThreadsAtOnce) {
    const RegularExpression words = compiled(u"\\w+"_s);
    QString text;
    for (int index = 0; index < 2000; ++index) {
        text += u"word "_s;
    }
    // Sized before the threads start, so no element moves while they run; each thread writes its
    // own element.
    std::vector<size_t> counts(4);
    std::vector<std::thread> threads;
    for (size_t thread = 0; thread < counts.size(); ++thread) {
        // The index is captured by value because the loop goes on changing its variable while the
        // thread runs.
        threads.emplace_back([&, thread] {
            for (int round = 0; round < 20; ++round) {
                counts[thread] = words.matches(text).size();
            }
        });
    }
    // The counts may be read only after every thread is joined, and destroying a thread that is
    // still joinable would end the process.
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(counts, std::vector<size_t>(4, 2000));
}
