/*
 * Checks toggling one checkbox in Markdown text and moving its item among its siblings, along with
 * carets and selections. The helpers form a chain: one finds the checkbox token's range from the
 * start of its line, the sorter turns that range into an optional single replacement, and another
 * applies it so that whole texts can be compared. The later tests call the sorter directly to look
 * at replaced ranges, mapped selections and refusals.
 */
#include "TokenDescription.h"
#include "markdown/MarkdownChecklistSorter.h"

#include <gtest/gtest.h>

using namespace quillmar;
using namespace Qt::StringLiterals;
using Placement = Settings::ChecklistCheckedPlacement;

namespace {

// The range of the checkbox token on the line that starts with prefix.
Range boxOn(const QString& text, const QString& linePrefix) {
    // Only the first occurrence of the prefix counts, so a case must use a prefix that does not
    // appear earlier in its text.
    const qsizetype line = text.indexOf(linePrefix);
    for (const MDToken& token : MarkdownChecklistSorter::allTokens(text)) {
        if (token.kind() == MDTokenKind::checkbox && token.range().location >= line) {
            return token.range();
        }
    }
    ADD_FAILURE() << "no checkbox on " << linePrefix.toStdString();
    return {};
}

QString applied(const QString& text, const MarkdownChecklistSorter::Result& result) {
    QString edited = text;
    edited.replace(result.range.location, result.range.length, result.replacement);
    return edited;
}

QString sorted(const QString& text, const QString& linePrefix, Placement placement) {
    const auto result = MarkdownChecklistSorter::sort(text, boxOn(text, linePrefix), placement, {});
    // A refusal becomes a text that no case expects, so it shows up as a mismatch instead of
    // dereferencing an empty result.
    return result ? applied(text, *result) : u"<none>"_s;
}

} // namespace

TEST(ChecklistSorter, TogglesAndMovesCheckedItemsByPlacement) {
    struct Case {
        const char* name;
        QString text;
        QString line;
        Placement placement;
        QString expected;
    };
    const QString three = u"- [ ] a\n- [ ] b\n- [ ] c\n"_s;
    // The expected texts have the box already toggled, and the new state decides the place:
    // unchecking a in "[x] a, [X] b, [ ] c" with top puts it after b, the last checked item. Lines
    // that only move keep their own marker, so the capital X stays.
    const Case cases[] = {
        {"top moves first", three, u"- [ ] b"_s, Placement::top, u"- [x] b\n- [ ] a\n- [ ] c\n"_s},
        {"bottom moves last", three, u"- [ ] b"_s, Placement::bottom,
         u"- [ ] a\n- [ ] c\n- [x] b\n"_s},
        {"do not move", three, u"- [ ] b"_s, Placement::doNotMove,
         u"- [ ] a\n- [x] b\n- [ ] c\n"_s},
        {"unchecking with top goes after the checked", u"- [x] a\n- [X] b\n- [ ] c"_s, u"- [x] a"_s,
         Placement::top, u"- [X] b\n- [ ] a\n- [ ] c"_s},
        {"unchecking with bottom goes before the checked", u"- [ ] c\n- [x] a\n- [x] b"_s,
         u"- [x] b"_s, Placement::bottom, u"- [ ] c\n- [ ] b\n- [x] a"_s},
        {"no final newline", u"- [ ] a\n- [ ] b"_s, u"- [ ] b"_s, Placement::top,
         u"- [x] b\n- [ ] a"_s},
        {"already in place", u"- [ ] a\n- [ ] b"_s, u"- [ ] a"_s, Placement::top,
         u"- [x] a\n- [ ] b"_s},
        {"nested lines travel along", u"- [ ] a\n  - [ ] n\n  more\n- [ ] b\n"_s, u"- [ ] b"_s,
         Placement::top, u"- [x] b\n- [ ] a\n  - [ ] n\n  more\n"_s},
        {"nested box sorts among its siblings", u"- [ ] a\n  * [ ] m\n  * [ ] n\n- [ ] b"_s,
         u"  * [ ] n"_s, Placement::top, u"- [ ] a\n  * [x] n\n  * [ ] m\n- [ ] b"_s},
        {"blank line ends the list", u"- [ ] a\n\n- [ ] b"_s, u"- [ ] b"_s, Placement::top,
         u"- [ ] a\n\n- [x] b"_s},
        {"heading ends the list", u"- [ ] a\n# h\n- [ ] b\n- [ ] c"_s, u"- [ ] c"_s, Placement::top,
         u"- [ ] a\n# h\n- [x] c\n- [ ] b"_s},
        {"line without box ends the list", u"- [ ] a\n- b\n- [ ] c\n- [ ] d"_s, u"- [ ] d"_s,
         Placement::top, u"- [ ] a\n- b\n- [x] d\n- [ ] c"_s},
        {"code block ends the list", u"- [ ] a\n```\nx\n```\n- [ ] b\n- [ ] c"_s, u"- [ ] c"_s,
         Placement::top, u"- [ ] a\n```\nx\n```\n- [x] c\n- [ ] b"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sorted(c.text, c.line, c.placement), c.expected) << c.name;
    }
}

TEST(ChecklistSorter, DoNotMoveReplacesOnlyTheMarker) {
    const QString text = u"- [X] done\n"_s;
    const auto result =
        MarkdownChecklistSorter::sort(text, boxOn(text, u"-"_s), Placement::doNotMove, {});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->range, Range(3, 1));
    EXPECT_EQ(result->replacement, u" "_s);
}

TEST(ChecklistSorter, CaretsAndSelectionsStayOnTheirItems) {
    //                   0       8         18     25
    const QString text = u"- [ ] a\n  - [ ] n\n- [ ] b\n"_s;
    // Item a with its nested line moves forward by 8 and b moves back by 18, so the carets at 17,
    // 25 and 20 go to 25, 7 and 2. The selection covers 16 to 20: n goes from 16 to 24, the first
    // two characters of b's line from 18 to 0, and the break at 17 becomes the one at 7.
    const QList<Range> selections{Range(25, 0), Range(17, 0), Range(20, 0), Range(26, 0),
                                  Range(16, 4)};
    const auto result =
        MarkdownChecklistSorter::sort(text, boxOn(text, u"- [ ] b"_s), Placement::top, selections);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->range, Range(0, 26));
    EXPECT_EQ(applied(text, *result), u"- [x] b\n- [ ] a\n  - [ ] n\n"_s);
    // End of b's text stays at its end; end of the nested line follows it;
    // a caret inside b moves with it; the list end stays; the selection over
    // "n", the break and "- [" splits into three pieces.
    const QList<Range> expected{Range(0, 2),  Range(2, 0),  Range(7, 0), Range(7, 1),
                                Range(24, 1), Range(25, 0), Range(26, 0)};
    // The order counts too: sorted by location, with the caret at 7 ahead of the selection
    // starting there.
    EXPECT_EQ(result->selectedRanges, expected);
}

TEST(ChecklistSorter, RefusesRangesThatMatchNoBoxOrLeaveTheText) {
    const QString text = u"- [ ] a\n- [ ] b\n"_s;
    EXPECT_FALSE(MarkdownChecklistSorter::sort(text, Range(0, 5), Placement::top, {}));
    EXPECT_FALSE(MarkdownChecklistSorter::sort(text, Range(40, 6), Placement::top, {}));
    EXPECT_FALSE(MarkdownChecklistSorter::sort(text, Range::notFound(), Placement::top, {}));
    // The text has 16 characters and this selection would end at 30; one selection outside the
    // text is enough for a refusal.
    EXPECT_FALSE(MarkdownChecklistSorter::sort(text, Range(0, 6), Placement::top, {Range(10, 20)}));
}

TEST(ChecklistSorter, MergedRangesJoinTouchingAndDropEmpty) {
    // 1 to 3 touches 3 to 4 and gives 1 to 4; 5 to 7 overlaps 6 to 10 and gives 5 to 10. The free
    // position 4 keeps the two apart.
    const QList<Range> merged = MarkdownChecklistSorter::mergedRanges(
        {Range(5, 2), Range(0, 0), Range(1, 2), Range(3, 1), Range(6, 4)});
    EXPECT_EQ(merged, (QList<Range>{Range(1, 3), Range(5, 5)}));
}
