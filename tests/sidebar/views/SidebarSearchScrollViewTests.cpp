/*
 * Checks how the sidebar's list gives way to the controls floating over its bottom edge. The mask
 * sizes are tested as a plain calculation from the content height, then a real list is clicked and
 * scrolled. The clear part of the mask is also where clicks pass through, so the two tests depend
 * on the same numbers.
 */
#include "sidebar/views/SidebarSearchScrollView.h"

#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

TEST(SidebarSearchScrollView, TheFadeShrinksWithLowContentAndVanishesWithNone) {
    struct Case {
        const char* name;
        double height;
        std::optional<std::pair<double, double>> clearAndFade;
    };
    // The fade is 48 high, or as high as the content if that is lower, and its clear part is a
    // quarter of it: 48 gives 12, and 30 gives 7.5.
    const Case cases[] = {
        {"tall content", 600, std::pair(12.0, 48.0)},
        {"lower than the fade", 30, std::pair(7.5, 30.0)},
        {"no content", 0, std::nullopt},
    };
    for (const Case& row : cases) {
        const auto mask = SidebarSearchScrollView::fadeMask(row.height);
        ASSERT_EQ(mask.has_value(), row.clearAndFade.has_value()) << row.name;
        if (mask) {
            EXPECT_DOUBLE_EQ(mask->clearHeight, row.clearAndFade->first) << row.name;
            EXPECT_DOUBLE_EQ(mask->fadeHeight, row.clearAndFade->second) << row.name;
        }
    }
}

TEST(SidebarSearchScrollView, ClicksInTheBottomStripPassThroughAndAboveItReachTheRows) {
    // Forty rows are more than a list 300 high can show, so it has somewhere to scroll.
    QListWidget list;
    for (int i = 0; i < 40; ++i) {
        list.addItem(QStringLiteral("row %1").arg(i));
    }
    list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list.resize(200, 300);
    auto* scroll = new SidebarSearchScrollView(&list);
    list.show();
    const int height = list.viewport()->height();
    EXPECT_EQ(scroll->currentMask()->fadeHeight, 48);

    // Five pixels up is inside the clear strip of 12, so no row is selected; thirteen is just
    // above it.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(50, height - 5));
    EXPECT_TRUE(list.selectedItems().isEmpty());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(50, height - 13));
    EXPECT_EQ(list.selectedItems().size(), 1);

    // The scroll bar ends above the floating controls, and the last row
    // scrolls out from under them.
    EXPECT_LE(list.verticalScrollBar()->geometry().bottom(),
              list.height() - SidebarSearchScrollView::scrollerBottomInset);
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    EXPECT_LE(list.visualItemRect(list.item(39)).bottom(),
              height - SidebarSearchScrollView::scrollerBottomInset);
}

} // namespace
} // namespace quillmar
