/*
 * Checks the text and flag shown beside the find field, and the width given to the field's area,
 * as tables of inputs and results with no widget.
 */
#include "sidebar/views/FindStatus.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

TEST(FindStatus, CounterTextAndColourFollowTheSearch) {
    struct Case {
        const char* name;
        bool invalid;
        qsizetype length;
        qsizetype count;
        // The index counts from zero and the text from one, so index 1 of 3 matches reads "2 of
        // 3".
        std::optional<qsizetype> current;
        FindStatus expected;
    };
    // The flag needs text in the field: an invalid pattern of length 0 still says "Invalid" but
    // leaves it false.
    const Case cases[] = {
        {"empty field", false, 0, 0, std::nullopt, {}},
        {"only spaces find nothing", false, 2, 0, std::nullopt, {"No results", true}},
        {"current match", false, 3, 3, 1, {"2 of 3", false}},
        {"matches without a current one", false, 3, 3, std::nullopt, {"3", false}},
        {"invalid pattern with text", true, 2, 0, std::nullopt, {"Invalid", true}},
        {"invalid pattern, empty field", true, 0, 0, std::nullopt, {"Invalid", false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindStatus::make(c.invalid, c.length, c.count, c.current), c.expected) << c.name;
}

TEST(FindStatus, FieldAreaIsAQuarterOfThePaneWithinBounds) {
    // A quarter of 200 is 50, raised to the minimum of 80; a quarter of 2000 is 500, cut to the
    // maximum of 250.
    EXPECT_EQ(findFieldAreaWidth(200), 80);
    EXPECT_EQ(findFieldAreaWidth(2000), 250);
    EXPECT_EQ(findFieldAreaWidth(600), 150);
    EXPECT_EQ(findFieldAreaWidth(602), 151); // 150.5 rounds away from zero
}

} // namespace
} // namespace quillmar
