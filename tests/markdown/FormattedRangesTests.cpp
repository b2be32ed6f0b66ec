/*
 * Checks a set of text ranges that stays sorted and joins ranges as they are inserted, and that
 * can cut ranges out, list the gaps and follow text edits. The tests fill a set through insert and
 * compare the complete list of ranges, so order and splits count too.
 */
#include "markdown/FormattedRanges.h"

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

FormattedRanges setOf(std::initializer_list<Range> ranges) {
    FormattedRanges set;
    for (const Range& range : ranges) {
        set.insert(range);
    }
    return set;
}

} // namespace

TEST(FormattedRanges, InsertMergesWhatItTouches) {
    FormattedRanges set = setOf({Range(0, 5)});
    set.insert(Range(5, 3));
    EXPECT_EQ(set.ranges(), QList<Range>{Range(0, 8)});

    set = setOf({Range(0, 5), Range(10, 5)});
    // 6 to 10 touches the range that starts at 10 and joins it, while the free position 5 keeps 0
    // to 5 separate.
    set.insert(Range(6, 4));
    EXPECT_EQ(set.ranges(), (QList<Range>{Range(0, 5), Range(6, 9)}));

    set = setOf({Range(20, 2), Range(0, 2), Range(10, 2)});
    EXPECT_EQ(set.ranges(), (QList<Range>{Range(0, 2), Range(10, 2), Range(20, 2)}));
    set.insert(Range(1, 20));
    EXPECT_EQ(set.ranges(), QList<Range>{Range(0, 22)});
}

TEST(FormattedRanges, EmptyRangesChangeNothing) {
    FormattedRanges set = setOf({Range(0, 10)});
    set.insert(Range(20, 0));
    set.remove(Range(5, 0));
    set.insert(Range(30, -2));
    EXPECT_EQ(set.ranges(), QList<Range>{Range(0, 10)});
}

TEST(FormattedRanges, RemoveSplitsOverlappedRanges) {
    FormattedRanges set = setOf({Range(0, 10)});
    set.remove(Range(2, 2));
    EXPECT_EQ(set.ranges(), (QList<Range>{Range(0, 2), Range(4, 6)}));

    set = setOf({Range(0, 10)});
    // Ends are exclusive: the removal starts at 10, where the range has already stopped.
    set.remove(Range(10, 5));
    EXPECT_EQ(set.ranges(), QList<Range>{Range(0, 10)});

    set = setOf({Range(0, 4), Range(6, 4)});
    set.remove(Range(2, 6));
    EXPECT_EQ(set.ranges(), (QList<Range>{Range(0, 2), Range(8, 2)}));
}

TEST(FormattedRanges, UncoveredRangesAreTheGaps) {
    const FormattedRanges set = setOf({Range(2, 3), Range(10, 5)});
    EXPECT_EQ(set.uncoveredRanges(Range(0, 20)),
              (QList<Range>{Range(0, 2), Range(5, 5), Range(15, 5)}));
    EXPECT_EQ(set.uncoveredRanges(Range(3, 9)), QList<Range>{Range(5, 5)});
    EXPECT_TRUE(set.uncoveredRanges(Range(4, 0)).isEmpty());
    EXPECT_EQ(FormattedRanges().uncoveredRanges(Range(0, 20)), QList<Range>{Range(0, 20)});
    EXPECT_TRUE(FormattedRanges().uncoveredRanges(Range(3, 0)).isEmpty());
}

TEST(FormattedRanges, EditsMoveAndUncoverRanges) {
    FormattedRanges set = setOf({Range(0, 10), Range(20, 5)});
    // The range is in positions of the text after the edit, and the second argument is the change
    // in length. Here two characters were inserted at 4: the old 4 to 10 becomes 6 to 12, and the
    // new text stays uncovered.
    set.applyEdit(Range(4, 2), 2);
    EXPECT_EQ(set.ranges(), (QList<Range>{Range(0, 4), Range(6, 6), Range(22, 5)}));

    set = setOf({Range(0, 10)});
    // An empty new range with a change of -5 means that 3 to 8 was deleted. The rest, 8 to 10,
    // lands at 3 and is not joined with 0 to 3, though insert would join them.
    set.applyEdit(Range(3, 0), -5);
    EXPECT_EQ(set.ranges(), (QList<Range>{Range(0, 3), Range(3, 2)}));

    set = setOf({Range(0, 4), Range(6, 2)});
    set.applyEdit(Range(4, 1), -1);
    EXPECT_EQ(set.ranges(), (QList<Range>{Range(0, 4), Range(5, 2)}));
}
