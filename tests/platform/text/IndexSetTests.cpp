#include "platform/text/IndexSet.h"

#include <gtest/gtest.h>

using quillmar::IndexSet;
using quillmar::Range;

TEST(IndexSet, AddMergesTouchingRangesAndRemoveSplits) {
    IndexSet set;
    set.add(Range(10, 5));
    set.add(Range(0, 2));
    set.add(Range(15, 3)); // touches 10..15
    EXPECT_EQ(set.ranges(), (std::vector<Range>{Range(0, 2), Range(10, 8)}));
    set.add(Range(1, 10));
    EXPECT_EQ(set.ranges(), (std::vector<Range>{Range(0, 18)}));
    set.remove(Range(5, 3));
    EXPECT_EQ(set.ranges(), (std::vector<Range>{Range(0, 5), Range(8, 10)}));
    EXPECT_TRUE(set.contains(4));
    EXPECT_FALSE(set.contains(5));
    EXPECT_EQ(set.count(), 15);
}

TEST(IndexSet, FindsNeighboursAndPartsInARange) {
    IndexSet set;
    set.add(Range(3, 2));
    set.add(Range(10, 1));
    EXPECT_EQ(set.indexLessThan(10), 4);
    EXPECT_EQ(set.indexLessThan(4), 3);
    EXPECT_EQ(set.indexLessThan(3), std::nullopt);
    EXPECT_EQ(set.indexGreaterThan(3), 4);
    EXPECT_EQ(set.indexGreaterThan(4), 10);
    EXPECT_EQ(set.indexGreaterThan(10), std::nullopt);
    EXPECT_EQ(set.rangesIn(Range(4, 10)), (std::vector<Range>{Range(4, 1), Range(10, 1)}));
    EXPECT_TRUE(set.intersects(Range(0, 4)));
    EXPECT_FALSE(set.intersects(Range(5, 5)));
}

TEST(IndexSet, ShiftMovesIndexesBehindThePoint) {
    struct Case {
        const char* name;
        std::int64_t start;
        std::int64_t delta;
        std::vector<Range> expected;
    };
    const std::vector<Case> cases = {
        {"grow before all", 0, 5, {Range(7, 3), Range(15, 2)}},
        {"grow inside a range", 3, 4, {Range(2, 1), Range(7, 2), Range(14, 2)}},
        {"shrink joins", 10, -5, {Range(2, 5)}},
        {"shrink drops", 5, -3, {Range(7, 2)}},
    };
    for (const Case& c : cases) {
        IndexSet set;
        set.add(Range(2, 3));
        set.add(Range(10, 2));
        set.shiftIndexes(c.start, c.delta);
        EXPECT_EQ(set.ranges(), c.expected) << c.name;
    }
}
