/*
 * Pins how Range, built from a location and a length, behaves as a half-open interval in its set
 * operations and in the free functions locationInRange and maxRange.
 */
#include "platform/core/Range.h"

#include <gtest/gtest.h>

using quillmar::Range;

TEST(Range, IntersectionOfDisjointRangesIsEmptyAtZero) {
    EXPECT_EQ(Range(2, 3).intersection(Range(10, 4)), Range());
    EXPECT_EQ(Range(2, 6).intersection(Range(5, 10)), Range(5, 3));
    EXPECT_TRUE(Range(2, 3).intersection(Range(5, 1)).isEmpty());
}

TEST(Range, UnionCoversBothRanges) {
    EXPECT_EQ(Range(10, 2).united(Range(2, 3)), Range(2, 10));
    // Empty ranges still count by their location: 0 and 4 unite to the span between them.
    EXPECT_EQ(Range(0, 0).united(Range(4, 0)), Range(0, 4));
}

TEST(Range, LocationInRangeExcludesTheEnd) {
    const Range range(3, 2);
    EXPECT_FALSE(quillmar::locationInRange(2, range));
    EXPECT_TRUE(quillmar::locationInRange(3, range));
    EXPECT_TRUE(quillmar::locationInRange(4, range));
    EXPECT_FALSE(quillmar::locationInRange(5, range));
    EXPECT_FALSE(quillmar::locationInRange(3, Range(3, 0)));
    EXPECT_EQ(quillmar::maxRange(range), 5);
}

TEST(Range, ContainsAndIntersects) {
    // An empty range at the end, 2 + 5 = 7, is contained, though location 7 itself is outside.
    EXPECT_TRUE(Range(2, 5).contains(Range(7, 0)));
    EXPECT_FALSE(Range(2, 5).contains(Range(6, 2)));
    EXPECT_TRUE(Range(2, 5).intersects(Range(6, 2)));
    EXPECT_FALSE(Range(2, 5).intersects(Range(7, 2)));
}
