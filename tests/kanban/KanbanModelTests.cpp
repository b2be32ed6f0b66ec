/*
 * Pins down the value semantics of cards, columns and colours: how editor text becomes a body,
 * when two models count as equal, and which strings name a colour. The tests build models directly
 * and touch no files.
 */
#include "kanban/KanbanBoardModel.h"
#include "kanban/KanbanCardSystemColor.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using Color = KanbanCardSystemColor;

TEST(KanbanCardModelTest, EditorTextIsTrimmedIntoTheBody) {
    EXPECT_EQ(KanbanCardModel::fromText(QStringLiteral("  word\n"), QStringLiteral("C"),
                                        Color::systemMint),
              (KanbanCardModel{QStringLiteral("C"), QStringLiteral("word"), Color::systemMint}));
    // Text of nothing but white space, the line separator U+2028 included, gives no body rather
    // than an empty one.
    EXPECT_FALSE(
        KanbanCardModel::fromText(QStringLiteral(" \n\t \u2028"), QStringLiteral("C"), std::nullopt)
            .body);
}

TEST(KanbanCardModelTest, EqualityDistinguishesNoBodyFromEmptyAndFollowsCanonicalEquivalence) {
    const KanbanCardModel none{QStringLiteral("C"), std::nullopt, std::nullopt};
    const KanbanCardModel empty{QStringLiteral("C"), QString(), std::nullopt};
    EXPECT_NE(none, empty);

    // One accented letter is a single code point here and a letter plus U+0301 below; both id and
    // body must compare equal across the two forms.
    const KanbanCardModel composed{QStringLiteral("caf\u00e9"), QStringLiteral("\u00e9t\u00e9"),
                                   Color::systemRed};
    const KanbanCardModel decomposed{QStringLiteral("cafe\u0301"),
                                     QStringLiteral("e\u0301te\u0301"), Color::systemRed};
    EXPECT_EQ(composed, decomposed);
    EXPECT_NE(composed, (KanbanCardModel{composed.id, composed.body, Color::systemPink}));
}

TEST(KanbanBoardModelTest, BoardsWithColumnsInAnotherOrderDiffer) {
    const KanbanContainerModel a{QStringLiteral("A"), QStringLiteral("One"), {}};
    const KanbanContainerModel b{QStringLiteral("B"), QStringLiteral("Two"), {}};
    EXPECT_EQ((KanbanBoardModel{{a, b}}), (KanbanBoardModel{{a, b}}));
    // Same columns, swapped: the order is part of a board's value.
    EXPECT_NE((KanbanBoardModel{{a, b}}), (KanbanBoardModel{{b, a}}));
    EXPECT_NE((KanbanBoardModel{{a}}), (KanbanBoardModel{{a, b}}));
}

TEST(KanbanCardSystemColorTest, RawValuesAreExactlyTheCaseNamesInMenuOrder) {
    ASSERT_EQ(kanbancolor::allCases.size(), 13u);
    EXPECT_EQ(kanbancolor::allCases.front(), Color::systemRed);
    EXPECT_EQ(kanbancolor::allCases.back(), Color::systemGray);
    // Each colour must survive the trip to its raw string and back.
    for (const Color color : kanbancolor::allCases) {
        EXPECT_EQ(kanbancolor::fromRawValue(kanbancolor::rawValue(color).toString()), color);
    }
    EXPECT_EQ(kanbancolor::fromRawValue(u"systemGray"), Color::systemGray);
    // Matching is exact: neither another case nor the short menu name is accepted.
    EXPECT_FALSE(kanbancolor::fromRawValue(u"systemgray"));
    EXPECT_FALSE(kanbancolor::fromRawValue(u"Red"));
    EXPECT_FALSE(kanbancolor::fromRawValue(u""));
    EXPECT_EQ(kanbancolor::displayName(Color::systemIndigo), QStringLiteral("Indigo"));
}

} // namespace
} // namespace quillmar
