#include "platform/core/ChangedStretch.h"

#include <QString>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using quillmar::ChangedStretch;
using quillmar::Range;

namespace {

// Where a caret (marked "|" in before) lands in after: marked "|" there too.
struct Row {
    const char* name;
    const char16_t* before;
    const char16_t* after;
};

TEST(ChangedStretch, CaretsKeepTheirPlaceInTheTextAroundAChange) {
    const Row rows[] = {
        // The case: typing at the end of the note, a line appended outside.
        {"append after the caret", u"# Shakshuka\nEggs|", u"# Shakshuka\nEggs|\nBread\n"},
        {"insert before the caret", u"Eggs and mil|k", u"Fresh eggs and mil|k"},
        {"replace before the caret", u"one two| three", u"1 2| three"},
        {"change after the caret", u"ab|cdef", u"ab|cXYf"},
        {"insertion right at the caret", u"ab|cd", u"ab|XXcd"},
        {"caret in a removed stretch", u"keep [gone|] keep", u"keep | keep"},
        {"caret in a replaced stretch", u"a [ol|d] b", u"a [new|] b"},
        {"same text", u"same| text", u"same| text"},
        {"text gone", u"all|", u"|"},
        {"caret at the start", u"|text", u"|new text"},
    };
    for (const Row& row : rows) {
        QString before = QString::fromUtf16(row.before);
        QString after = QString::fromUtf16(row.after);
        const qsizetype caret = before.indexOf(u'|');
        const qsizetype expected = after.indexOf(u'|');
        before.remove(caret, 1);
        after.remove(expected, 1);
        EXPECT_EQ(ChangedStretch::between(before, after).mapLocation(caret), expected) << row.name;
    }
}

TEST(ChangedStretch, PositionsOutsideTheStretchKeepTheirPlaceAndInsideGoToItsEnd) {
    const auto change = ChangedStretch::between(u"Hello old world", u"Hello new big world");
    EXPECT_EQ(change.oldStretch(), Range(6, 3));
    EXPECT_EQ(change.newStretch(), Range(6, 7));
    // Unchanged text keeps its place; a position inside the stretch goes to
    // the end of what replaced it.
    for (const auto& [before, after] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {0, 0}, {5, 5}, {2, 2}, {10, 14}, {12, 16}, {15, 19}, {7, 13}, {8, 13}}) {
        EXPECT_EQ(change.mapLocation(before), after) << before;
    }
}

TEST(ChangedStretch, NeverSplitsASurrogatePair) {
    // Both emoji share their first unit: the stretch still covers the whole pair.
    const QString smile = QString::fromUtf16(u"a\U0001F600b");
    const QString grin = QString::fromUtf16(u"a\U0001F601b");
    const auto change = ChangedStretch::between(smile, grin);
    EXPECT_EQ(change.oldStretch(), Range(1, 2));
    EXPECT_EQ(change.mapLocation(3), 3);

    // Both share their second unit.
    const QString first = QString::fromUtf16(u"x\U0001F600");
    const QString second = QString::fromUtf16(u"x\U0001F200");
    EXPECT_EQ(ChangedStretch::between(first, second).oldStretch(), Range(1, 2));
}

TEST(ChangedStretch, MapsPositionsInAnyListOfEqualComparableItems) {
    const std::vector<int> before{1, 2, 3, 4};
    const std::vector<int> after{1, 2, 9, 9, 3, 4};
    const auto change = ChangedStretch::betweenSequences(before, after);
    EXPECT_EQ(change.mapLocation(1), 1);
    EXPECT_EQ(change.mapLocation(3), 5);
    EXPECT_TRUE(ChangedStretch::betweenSequences(before, before).isEmpty());
}

} // namespace
