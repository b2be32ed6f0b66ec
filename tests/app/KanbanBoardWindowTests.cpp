#include "KanbanBoardWindowSupport.h"
#include "kanban/views/KanbanBoardView.h"
#include "kanban/views/KanbanCardTextView.h"
#include "kanban/views/KanbanCardView.h"
#include "kanban/views/KanbanViewController.h"
#include "support/TestSupport.h"
#include "widgets/MDCheckboxViewController.h"

#include <QTest>
#include <gtest/gtest.h>

namespace quillmar::test {
namespace {

// A person opens a board from the sidebar, sees its columns and cards in
// the centre pane, types into a card and finds the text in its file; a card
// written by another program meanwhile shows up on the board.
TEST_F(KanbanBoardWindowTest, ABoardOpenedFromTheSidebarShowsItsCardsAndSavesTyping) {
    writeBoard("Plans", {{"Write the plan", "Ship it"}, {"Done already"}});
    ASSERT_TRUE(openFromSidebar(package_));
    ASSERT_TRUE(column(0) && column(1));
    EXPECT_TRUE(column(0)->isVisible());
    EXPECT_EQ(column(0)->cardViews().size(), 2);
    EXPECT_EQ(column(1)->cardViews()[0]->contentTextView()->string(), "Done already");

    KanbanCardTextView* editor = column(0)->cardViews()[1]->contentTextView();
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(200, 5));
    ASSERT_TRUE(waitUntil([&] { return editor->hasFocus(); }));
    editor->setSelectedRange(Range{7, 0});
    QTest::keyClicks(editor, " on Friday");
    ASSERT_TRUE(waitUntil(
        [&] {
            return boardOnDisk().containers.value(0).cards.value(1).body == "Ship it on Friday";
        },
        10000));

    QFile outside(package_.toLocalFile() + "/boards/B/B-0.json");
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly | QIODevice::Truncate));
    outside.write(R"({"body": "Changed elsewhere"})");
    outside.close();
    ASSERT_TRUE(waitUntil(
        [&] {
            return column(1)->cardViews().value(0) &&
                   column(1)->cardViews()[0]->contentTextView()->string() == "Changed elsewhere";
        },
        10000));
}

// A person ticks a task inside a card: the card's file follows.
TEST_F(KanbanBoardWindowTest, ClickingATaskInACardTicksItInItsFile) {
    writeBoard("Chores", {{"- [ ] water plants"}});
    ASSERT_TRUE(openFromSidebar(package_));
    ASSERT_TRUE(column(0));
    KanbanCardTextView* editor = column(0)->cardViews()[0]->contentTextView();
    ASSERT_TRUE(waitUntil([&] { return editor->checkboxViews.size() == 1; }));

    const QPoint center = editor->checkboxViews.at(0)->view()->geometry().center();
    // The click reaches the card's editor, not a view stacked above it.
    QWidget* window = editor->window();
    EXPECT_EQ(window->childAt(editor->viewport()->mapTo(window, center)), editor->viewport());
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, center);
    EXPECT_EQ(editor->string(), "- [x] water plants");
    EXPECT_TRUE(waitUntil(
        [&] {
            return boardOnDisk().containers.value(0).cards.value(0).body == "- [x] water plants";
        },
        10000));
}

} // namespace
} // namespace quillmar::test
