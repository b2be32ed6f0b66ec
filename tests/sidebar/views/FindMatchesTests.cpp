/*
 * Checks the functions that relate a list of match ranges to a selection: which match it is, which
 * comes next, which ones it covers, and what text replaces one. They work on plain ranges and
 * strings, so no view is built. A range is a location and a length, and the index tests share one
 * ordered list whose gaps leave room for selections between matches. An empty list of matches
 * gives no index.
 */
#include "sidebar/NoteSearchQuery.h"
#include "sidebar/views/FindMatches.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using namespace find_matches;

// The matches cover positions 2 to 4, 10 to 12 and 20 to 22.
const std::vector<Range> threeMatches{{2, 3}, {10, 3}, {20, 3}};

TEST(FindMatches, CurrentMatchIsTheOneTheSelectionEqualsExactly) {
    EXPECT_EQ(indexOfMatch(threeMatches, Range(10, 3)), 1u);
    EXPECT_EQ(indexOfMatch(threeMatches, Range(10, 2)), std::nullopt);
    // A caret at the start of a match has the right location but not the length, so it is not that
    // match.
    EXPECT_EQ(indexOfMatch(threeMatches, Range(10, 0)), std::nullopt);
    EXPECT_EQ(indexOfMatch({}, Range(10, 3)), std::nullopt);
}

TEST(FindMatches, FirstMatchFromAnchorWrapsToTheFirst) {
    EXPECT_EQ(firstIndexFrom(threeMatches, 0), 0u);
    EXPECT_EQ(firstIndexFrom(threeMatches, 10), 1u);
    EXPECT_EQ(firstIndexFrom(threeMatches, 11), 2u);
    // The match at 20 starts before 21 and no later one exists, so the search wraps to index 0.
    EXPECT_EQ(firstIndexFrom(threeMatches, 21), 0u);
    EXPECT_EQ(firstIndexFrom({}, 0), std::nullopt);
}

TEST(FindMatches, NextAndPreviousMoveFromTheSelectionAndWrap) {
    struct Case {
        const char* name;
        Range selection;
        bool forward;
        std::size_t expected;
    };
    // Forward takes the first match starting at or after the end of the selection: {9, 3} ends at
    // 12, so the match at 10 is passed over for the one at 20. Backward takes the last match
    // starting before the selection, so {3, 1} goes back to the match at 2.
    const Case cases[] = {
        {"forward from caret before all", {0, 0}, true, 0},
        {"forward from a match", {2, 3}, true, 1},
        {"forward from inside a match", {11, 0}, true, 2},
        {"forward from the last match wraps", {20, 3}, true, 0},
        {"forward from a selection reaching into a match skips it", {9, 3}, true, 2},
        {"backward from the last match", {20, 3}, false, 1},
        {"backward from inside the first selects it", {3, 1}, false, 0},
        {"backward from the first match wraps", {2, 3}, false, 2},
        {"backward from caret at the end", {30, 0}, false, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nextIndex(threeMatches, c.selection, c.forward), c.expected) << c.name;
    EXPECT_EQ(nextIndex({}, Range(0, 0), true), std::nullopt);
}

TEST(FindMatches, MatchesInsideTheSelectionAreThoseWhollyCovered) {
    // The first selection covers one match and half of another.
    EXPECT_EQ(matchesInside(threeMatches, {Range(0, 11), Range(19, 5)}),
              (std::vector<Range>{{2, 3}, {20, 3}}));
    // A caret covers no text, so even one at the start of a match contains none.
    EXPECT_TRUE(matchesInside(threeMatches, {Range(2, 0)}).empty());
}

TEST(FindMatches, RegularExpressionReplacementExpandsGroups) {
    const auto query =
        NoteSearchQuery::make(QStringLiteral("(\\w+):"), {.useRegularExpression = true});
    ASSERT_TRUE(query);
    const QString text = QStringLiteral("a key: b");
    // The range (2, 4) is "key:", whose group holds "key", so the template gives "[key]".
    EXPECT_EQ(replacementFor(*query, text, Range(2, 4), QStringLiteral("[$1]")), "[key]");
    // A range the expression does not match exactly takes the template as it is.
    EXPECT_EQ(replacementFor(*query, text, Range(2, 3), QStringLiteral("[$1]")), "[$1]");
}

TEST(FindMatches, LiteralReplacementIsTheTextAsGiven) {
    const auto query = NoteSearchQuery::make(QStringLiteral("cat"), {});
    ASSERT_TRUE(query);
    // A literal query has no groups, so "$1" stays in the result as plain text.
    EXPECT_EQ(replacementFor(*query, u"cat", Range(0, 3), QStringLiteral("$1 dog")), "$1 dog");
}

} // namespace
} // namespace quillmar
