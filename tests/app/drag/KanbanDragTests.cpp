#include "KanbanBoardWindowSupport.h"
#include "app/MainWindow.h"
#include "kanban/views/KanbanBoardView.h"
#include "kanban/views/KanbanCardListScrollView.h"
#include "kanban/views/KanbanCardView.h"
#include "kanban/views/KanbanViewController.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

namespace quillmar::test {
namespace {

// Drags with the real pointer: xdotool moves it on the private X server
// while the application runs its own drag loop.
class KanbanDragTest : public KanbanBoardWindowTest {
protected:
    void SetUp() override {
        // Every machine that runs the tests has it (scripts/install-deps.sh).
        ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty())
            << "xdotool is not installed";
        KanbanBoardWindowTest::SetUp();
    }

    void open(const QList<QStringList>& columns) {
        writeBoard("Drags", columns);
        ASSERT_TRUE(openFromSidebar(package_));
        window().move(0, 0);
        window().resize(1200, 760);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        ASSERT_TRUE(waitUntil([&] { return column(0)->isVisible() && column(0)->width() == 280; }));
    }

    // Runs xdotool and waits for it while the application handles what it
    // sends (the drag loop among it).
    void xdotool(const QStringList& arguments) {
        QProcess process;
        process.start(QStringLiteral("xdotool"), arguments);
        ASSERT_TRUE(process.waitForStarted());
        ASSERT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }, 30000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    static QStringList at(const QPoint& global) {
        return {QStringLiteral("mousemove"), QString::number(global.x()),
                QString::number(global.y())};
    }

    // Points at the grip of a view and waits until the view shows it; then
    // presses, moves in steps to the target and releases there.
    void drag(QWidget* grip, const QPoint& from, const std::function<bool()>& gripShown,
              const QPoint& to) {
        const QPoint start = grip->mapToGlobal(from);
        xdotool(at(start + QPoint(0, 30)));
        xdotool(at(start));
        ASSERT_TRUE(waitUntil(gripShown)) << "the drag strip did not show";
        QStringList steps{QStringLiteral("mousedown"), QStringLiteral("1")};
        const QPoint nudge = start + QPoint(12, 12);
        steps << at(nudge) << QStringLiteral("sleep") << QStringLiteral("0.3");
        for (int i = 1; i <= 4; ++i) {
            steps << at(nudge + (to - nudge) * i / 4) << QStringLiteral("sleep")
                  << QStringLiteral("0.2");
        }
        steps << at(to + QPoint(1, 1)) << QStringLiteral("sleep") << QStringLiteral("0.3");
        steps << QStringLiteral("mouseup") << QStringLiteral("1");
        xdotool(steps);
    }

    void dragCard(KanbanCardView* card, const QPoint& to) {
        drag(
            card, QPoint(card->width() / 2, 6),
            [card] { return card->dragHandleView()->isVisible(); }, to);
    }
};

TEST_F(KanbanDragTest, DraggingACardDownItsColumnReordersIt) {
    open({{"one", "two", "three"}});
    KanbanCardView* second = column(0)->cardViews()[1];
    const QPoint belowSecond =
        second->mapToGlobal(QPoint(second->width() / 2, second->height() / 2 + 8));
    dragCard(column(0)->cardViews()[0], belowSecond);
    ASSERT_TRUE(waitUntil(
        [&] {
            return cardIDs(boardOnDisk().containers.value(0)) == QStringList{"A-1", "A-0", "A-2"};
        },
        10000))
        << cardIDs(boardOnDisk().containers.value(0)).join(',').toStdString();
    ASSERT_TRUE(waitUntil([&] { return column(0)->cardViews()[1]->card().id == "A-0"; }));
}

TEST_F(KanbanDragTest, DraggingACardToAnotherColumnMovesItsFile) {
    open({{"travels", "stays"}, {"there"}});
    KanbanBoardView* target = column(1);
    const QPoint belowLast = target->mapToGlobal(QPoint(140, target->height() - 80));
    dragCard(column(0)->cardViews()[0], belowLast);
    ASSERT_TRUE(waitUntil(
        [&] {
            return cardIDs(boardOnDisk().containers.value(1)) == QStringList{"B-0", "A-0"};
        },
        10000))
        << cardIDs(boardOnDisk().containers.value(1)).join(',').toStdString();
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
    const QPoint rightOfSecond = second->mapToGlobal(QPoint(second->width() - 40, 200));
    drag(
        first, QPoint(140, 6), [first] { return first->dragHandleView()->isVisible(); },
        rightOfSecond);
    const auto order = [&] {
        QStringList ids;
        for (const KanbanContainerModel& container : boardOnDisk().containers) {
            ids.append(container.id);
        }
        return ids;
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            return order() == QStringList{"B", "A", "C"};
        },
        10000))
        << order().join(',').toStdString();
    ASSERT_TRUE(waitUntil([&] { return column(1)->board().id == "A"; }));
}

} // namespace
} // namespace quillmar::test
