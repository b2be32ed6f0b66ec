/*
 * Drags cards and a column across a board with the real pointer and checks where they end up. Each
 * test writes a board, opens it from the sidebar, takes its drop point from the size of the view
 * it aims at, and lets HandPointer carry the drag. The drag returns once the button is up, so the
 * result is waited for, first in the files on disk and then in the views.
 */
#include "HandPointer.h"
#include "KanbanBoardWindowSupport.h"
#include "OtherApplication.h"
#include "app/MainWindow.h"
#include "kanban/views/KanbanBoardView.h"
#include "kanban/views/KanbanCardListScrollView.h"
#include "kanban/views/KanbanCardView.h"
#include "kanban/views/KanbanViewController.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

namespace quillmar::test {
namespace {

// Drags with the real pointer, moved by hand under a window manager, while
// the application runs its own drag loop.
class KanbanDragTest : public KanbanBoardWindowTest {
protected:
    // The check comes first: a fatal failure here leaves before the base class sets anything up,
    // and the test body is not run.
    void SetUp() override {
        // Every machine that runs the tests has it (scripts/install-deps.sh).
        ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty())
            << "xdotool is not installed";
        KanbanBoardWindowTest::SetUp();
    }

    void open(const QList<QStringList>& columns) {
        writeBoard("Drags", columns);
        ASSERT_TRUE(openFromSidebar(package_));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window(), hangGuardMs));
        // Drag points are computed from the views' geometry, so the first column must have its
        // final width before a test reads any.
        ASSERT_TRUE(waitUntil([&] { return column(0)->isVisible() && column(0)->width() == 280; }));
    }

    // Takes a card by its drag strip along the top edge.
    bool dragCard(const KanbanCardView& card, const QWidget& to, QPoint toPoint) {
        return HandPointer().drag(card, QPoint(card.width() / 2, 6), to, toPoint);
    }
};

TEST_F(KanbanDragTest, DraggingACardDownItsColumnReordersIt) {
    open({{"one", "two", "three"}});
    const KanbanCardView* second = column(0)->cardViews()[1];
    // Eight points below the middle of the second card, so the first one lands after it: A-0, A-1,
    // A-2 becomes A-1, A-0, A-2.
    ASSERT_TRUE(dragCard(*column(0)->cardViews()[0], *second,
                         QPoint(second->width() / 2, second->height() / 2 + 8)));
    ASSERT_TRUE(waitUntil([&] {
        return cardIDs(boardOnDisk().containers.value(0)) == QStringList{"A-1", "A-0", "A-2"};
    })) << cardIDs(boardOnDisk().containers.value(0)).join(',').toStdString();
    ASSERT_TRUE(waitUntil([&] { return column(0)->cardViews()[1]->card().id == "A-0"; }));
}

// Coming from another program: the press on the strip is what activates the
// window.
TEST_F(KanbanDragTest, DraggingACardToAnotherColumnMovesItsFile) {
    open({{"travels", "stays"}, {"there"}});
    OtherApplication other;
    ASSERT_TRUE(other.takeFocus());
    KanbanBoardView* target = column(1);
    // 140 is the middle of a column 280 wide; 80 points above its bottom the card is expected to
    // land after B-0.
    ASSERT_TRUE(dragCard(*column(0)->cardViews()[0], *target, QPoint(140, target->height() - 80)));
    ASSERT_TRUE(waitUntil([&] {
        return cardIDs(boardOnDisk().containers.value(1)) == QStringList{"B-0", "A-0"};
    })) << cardIDs(boardOnDisk().containers.value(1)).join(',').toStdString();
    // Asked without a further wait: once the target holds the card on disk, the source must
    // already be without it.
    EXPECT_EQ(cardIDs(boardOnDisk().containers.value(0)), QStringList{"A-1"});
    EXPECT_TRUE(QFileInfo::exists(package_.toLocalFile() + "/boards/B/A-0.json"));
    EXPECT_FALSE(QFileInfo::exists(package_.toLocalFile() + "/boards/A/A-0.json"));
    ASSERT_TRUE(waitUntil([&] { return target->cardViews().size() == 2; }));
    EXPECT_EQ(target->cardViews()[1]->card().body, "travels");
}

TEST_F(KanbanDragTest, DraggingAColumnByItsHandleMovesIt) {
    open({{"a"}, {"b"}, {"c"}});
    KanbanBoardView* first = column(0);
    KanbanBoardView* second = column(1);
    // Taken 6 points below the top edge and dropped 40 points short of the second column's right
    // edge, so A lands after B and before C.
    ASSERT_TRUE(
        HandPointer().drag(*first, QPoint(140, 6), *second, QPoint(second->width() - 40, 200)));
    // Reads the board from disk at each call, so the failure message shows the order as it is by
    // then.
    const auto order = [&] {
        QStringList ids;
        for (const KanbanContainerModel& container : boardOnDisk().containers) {
            ids.append(container.id);
        }
        return ids;
    };
    ASSERT_TRUE(waitUntil([&] {
        return order() == QStringList{"B", "A", "C"};
    })) << order().join(',').toStdString();
    ASSERT_TRUE(waitUntil([&] { return column(1)->board().id == "A"; }));
}

} // namespace
} // namespace quillmar::test
