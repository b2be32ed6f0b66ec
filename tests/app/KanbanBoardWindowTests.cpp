#include "KanbanBoardWindowSupport.h"
#include "kanban/views/KanbanAddPlaceholderView.h"
#include "kanban/views/KanbanBoardCollectionView.h"
#include "kanban/views/KanbanBoardView.h"
#include "kanban/views/KanbanCardTextView.h"
#include "kanban/views/KanbanCardView.h"
#include "kanban/views/KanbanViewController.h"
#include "platform/core/AtomicWrite.h"
#include "support/TestSupport.h"
#include "widgets/MDCheckboxViewController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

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
    ASSERT_TRUE(waitUntil([&] {
        return boardOnDisk().containers.value(0).cards.value(1).body == "Ship it on Friday";
    }));

    QFile outside(package_.toLocalFile() + "/boards/B/B-0.json");
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly | QIODevice::Truncate));
    outside.write(R"({"body": "Changed elsewhere"})");
    outside.close();
    ASSERT_TRUE(waitUntil([&] {
        return column(1)->cardViews().value(0) &&
               column(1)->cardViews()[0]->contentTextView()->string() == "Changed elsewhere";
    }));
}

// Whether an inotify instance of this process watches the item at path: the
// process's descriptor table lists every watch with the inode it is on.
bool isWatched(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return false;
    }
    const QByteArray inode = " ino:" + QByteArray::number(quint64(status.st_ino), 16) + " ";
    for (const QFileInfo& descriptor : QDir("/proc/self/fdinfo").entryInfoList(QDir::Files)) {
        QFile info(descriptor.filePath());
        if (!info.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& line : info.readAll().split('\n')) {
            if (line.startsWith("inotify wd:") && line.contains(inode)) {
                return true;
            }
        }
    }
    return false;
}

// A person adds a column. The board follows it as it follows the columns it
// was opened with, so a card that another program puts into it later shows
// up.
TEST_F(KanbanBoardWindowTest, ACardPutElsewhereIntoANewColumnShowsUp) {
    writeBoard("Plans", {{"Write the plan"}});
    ASSERT_TRUE(openFromSidebar(package_));
    const QString firstColumn = package_.toLocalFile() + "/boards/A";
    ASSERT_TRUE(waitUntil([&] { return isWatched(firstColumn); }));

    KanbanAddPlaceholderView* addColumn = board_->collectionView()->addColumnView();
    QTest::mouseClick(addColumn, Qt::LeftButton, {}, addColumn->rect().center());
    ASSERT_TRUE(waitUntil([&] { return column(1) && boardOnDisk().containers.size() == 2; }));
    const QString folder = package_.toLocalFile() + "/boards/" + boardOnDisk().containers[1].id;
    // Another program writes there once the board follows the folder; a
    // change made earlier would be seen in the look after the board's own
    // writes.
    ASSERT_TRUE(waitUntil([&] { return isWatched(folder); }));

    ASSERT_TRUE(writeFileAtomically(folder + "/N-0.json", R"({"body": "Put here elsewhere"})"));
    ASSERT_TRUE(writeFileAtomically(folder + "/main.json",
                                    R"({"cardOrder": ["N-0"], "name": "Untitled"})"));
    EXPECT_TRUE(waitUntil([&] {
        return column(1) && column(1)->cardViews().size() == 1 &&
               column(1)->cardViews()[0]->contentTextView()->string() == "Put here elsewhere";
    }));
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
    EXPECT_TRUE(waitUntil([&] {
        return boardOnDisk().containers.value(0).cards.value(0).body == "- [x] water plants";
    }));
}

} // namespace
} // namespace quillmar::test
