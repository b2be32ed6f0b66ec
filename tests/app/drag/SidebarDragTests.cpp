#include "OtherApplication.h"
#include "SidebarHandFixture.h"
#include "sidebar/outline/SpaceOutline.h"
#include "storage/ItemNames.h"

#include <QDir>
#include <QDragMoveEvent>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>
#include <optional>

namespace quillmar::test {
namespace {

// Rows of the left sidebar dragged with the real pointer, moved by hand
// under a window manager.
class SidebarDragTest : public SidebarHandTest {
protected:
    QRect rectOf(const QString& path) const { return outline().visualRect(rowAt(path)); }
};

// Where the drag the outline handled last was, in its viewport.
class DragMoves : public QObject {
public:
    explicit DragMoves(QWidget* viewport) { viewport->installEventFilter(this); }

    bool handledOver(const QRect& rect) const { return last_ && rect.contains(*last_); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::DragMove) {
            last_ = static_cast<QDragMoveEvent*>(event)->position().toPoint();
        }
        return false;
    }

private:
    std::optional<QPoint> last_;
};

// A person comes from another program, presses on the note, holds a moment
// and carries it between the children of an open folder. The click
// activates the window, and the sources reload on activation while the
// button is still down; the press still becomes a drag of that one note.
TEST_F(SidebarDragTest, ANoteCarriedBetweenTheChildrenOfAFolderMovesIntoIt) {
    writeFile("Documents/Quillmar/Folder/inner.md", "# Inner\n");
    writeFile("Documents/Quillmar/Folder/second.md", "# Second\n");
    writeFile("Documents/Quillmar/note.md", "# Note\n");
    const QString folder = notesFolder() + "/Folder";
    const QString note = notesFolder() + "/note.md";
    launchShown({folder, note});
    outline().expand(rowAt(folder));
    ASSERT_TRUE(waitUntil([&] { return rowAt(folder + "/second.md").isValid(); }));
    OtherApplication other;
    ASSERT_TRUE(other.takeFocus());

    // The upper half of a file row lies between it and the row above.
    const QRect to = rectOf(folder + "/second.md");
    ASSERT_TRUE(hand.drag(*outline().viewport(), rectOf(note).center(), *outline().viewport(),
                          QPoint(to.center().x(), to.top() + to.height() / 4)));

    const QString moved = folder + "/note.md";
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(moved) && !QFileInfo::exists(note); }));
    EXPECT_TRUE(waitUntil([&] { return selectedPaths() == QStringList{moved}; }))
        << selectedPaths().join(", ").toStdString();
    EXPECT_TRUE(waitUntil([&] { return openedPath() == moved; })) << openedPath().toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder + "/inner.md"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/second.md"));
}

// Notes carried onto a folder's own row go into it: a closed folder opens
// while the hand rests over it, and an empty one, which has no children to
// drop between, takes them as well.
TEST_F(SidebarDragTest, ANoteDroppedOntoAFoldersRowMovesIntoIt) {
    writeFile("Documents/Quillmar/Closed/inside.md", "# Inside\n");
    QDir().mkpath(notesFolder() + "/Empty");
    writeFile("Documents/Quillmar/first.md", "# First\n");
    writeFile("Documents/Quillmar/second.md", "# Second\n");
    const QString closed = notesFolder() + "/Closed";
    const QString empty = notesFolder() + "/Empty";
    const QString first = notesFolder() + "/first.md";
    const QString second = notesFolder() + "/second.md";
    launchShown({closed, empty, first, second});
    ASSERT_FALSE(outline().isExpanded(rowAt(closed)));

    ASSERT_TRUE(hand.drag(*outline().viewport(), rectOf(first).center(),
                          {{outline().viewport(), rectOf(closed).center(),
                            [&] { return outline().isExpanded(rowAt(closed)); }}}));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(closed + "/first.md"); }));
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_TRUE(waitUntil([&] { return openedPath() == closed + "/first.md"; }))
        << openedPath().toStdString();

    // The rows below the opened folder have moved down once it shows the note.
    ASSERT_TRUE(waitUntil([&] { return rowAt(closed + "/first.md").isValid(); }));
    ASSERT_TRUE(hand.drag(*outline().viewport(), rectOf(second).center(), *outline().viewport(),
                          rectOf(empty).center()));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(empty + "/second.md"); }));
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_TRUE(QFileInfo::exists(closed + "/inside.md"));
}

// The drop indicator shows only where the drop is taken: over a folder's
// row, not over a board's, which refuses notes.
TEST_F(SidebarDragTest, OnlyARowThatTakesTheDropIsDrawnAsItsTarget) {
    QDir().mkpath(notesFolder() + "/Folder");
    QDir().mkpath(notesFolder() + "/Board.kanban");
    writeFile("Documents/Quillmar/note.md", "# Note\n");
    const QString folder = notesFolder() + "/Folder";
    const QString board = notesFolder() + "/Board.kanban";
    const QString note = notesFolder() + "/note.md";
    launchShown({folder, board, note});
    QWidget* viewport = outline().viewport();
    const QRect folderRow = rectOf(folder);
    const QRect boardRow = rectOf(board);
    const QImage folderBefore = viewport->grab(folderRow).toImage();
    const QImage boardBefore = viewport->grab(boardRow).toImage();

    // The hand rests over the board, then over the folder, where it lets go.
    DragMoves moves(viewport);
    QImage overBoard;
    QImage overFolder;
    const auto shoot = [&](const QRect& row, QImage& shot) {
        return [&, row] {
            if (!moves.handledOver(row)) {
                return false;
            }
            shot = viewport->grab(row).toImage();
            return true;
        };
    };
    ASSERT_TRUE(hand.drag(*viewport, rectOf(note).center(),
                          {{viewport, boardRow.center(), shoot(boardRow, overBoard)},
                           {viewport, folderRow.center(), shoot(folderRow, overFolder)}}));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(folder + "/note.md"); }));
    EXPECT_EQ(overBoard, boardBefore) << "a board refuses notes: no indicator";
    EXPECT_NE(overFolder, folderBefore) << "a folder takes them: the indicator shows";
    EXPECT_TRUE(QDir(board).isEmpty());
}

} // namespace
} // namespace quillmar::test
