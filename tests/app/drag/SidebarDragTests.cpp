#include "OtherApplication.h"
#include "SidebarHandFixture.h"
#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "editor/NoteTextView.h"
#include "sidebar/outline/SpaceOutline.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "storage/ItemNames.h"
#include "support/FolderLockTimeout.h"
#include "support/HeldFolderLock.h"

#include <QDir>
#include <QDragMoveEvent>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <chrono>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>

namespace quillmar::test {
namespace {

// Rows of the left sidebar dragged with the real pointer, moved by hand
// under a window manager.
class SidebarDragTest : public SidebarHandTest {
protected:
    QRect rectOf(const QString& path) const { return outline().visualRect(rowAt(path)); }

    // The shown row of the item at path in the section (a source's id, or
    // the Pinned section's); invalid while it has none there.
    QModelIndex rowIn(const QString& section, const QString& path) const {
        const QString wanted = standardizedPath(QUrl::fromLocalFile(path));
        for (const QModelIndex& index : outline().outlineModel()->allIndexes()) {
            const auto identifier = outline().selectionIdentifier(index);
            if (identifier && identifier->sectionID == section && identifier->path == wanted &&
                !identifier->matchKey && outline().visualRect(index).isValid()) {
                return index;
            }
        }
        return {};
    }
    QModelIndex pinnedRow(const QString& path) const {
        return rowIn(QString(SpaceOutline::pinnedSectionID), path);
    }
    QModelIndex notesRow(const QString& path) const {
        return rowIn(QStringLiteral("default_icloud"), path);
    }

    // Opens the note with a click on its Pinned row; whether the main pane
    // then shows its text.
    bool opensFromPinnedRow(const QString& path, const QString& text) const {
        if (!waitUntil([&] { return pinnedRow(path).isValid(); }) || !clickRow(pinnedRow(path))) {
            return false;
        }
        return waitUntil([&] {
            NoteViewController* note = app().mainViewController().shownNote();
            return openedPath() == path && note && note->textView()->string() == text;
        });
    }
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

// Another program keeps the notes folder's lock while a person renames one
// pinned note with F2 in the Notes tree and drags the other into a folder
// there, then quits and starts again with the lock still held. Pinned shows
// both notes under their new paths while the changes wait for the lock,
// before and after the restart, and each opens from its row; once the lock
// is free the settings file pins them there.
TEST_F(SidebarDragTest, PinnedNotesRenamedAndMovedInTheTreeWhileTheFolderIsLockedStayPinned) {
    writeFile("Documents/Quillmar/a.md", "# A\n");
    writeFile("Documents/Quillmar/b.md", "# B\n");
    writeFile("Documents/Quillmar/.quillmar.json", R"({"pinned": [
        {"path": "a.md", "pinned_at": "2024-01-01T00:00:00.000Z"},
        {"path": "b.md", "pinned_at": "2024-01-02T00:00:00.000Z"}]})");
    QDir().mkpath(notesFolder() + "/Folder");
    const auto pathOf = [&](const QString& name) {
        return standardizedPath(QUrl::fromLocalFile(notesFolder() + name));
    };
    const QString a = pathOf("/a.md");
    const QString b = pathOf("/b.md");
    const QString folder = pathOf("/Folder");
    const QString renamed = pathOf("/Plans.md");
    const QString moved = pathOf("/Folder/b.md");
    launchShown({a, b, folder});
    ASSERT_TRUE(waitUntil([&] { return pinnedRow(a).isValid() && pinnedRow(b).isValid(); }));
    const QString settings = notesFolder() + "/.quillmar.json";
    const QByteArray pinnedBefore = readFile(settings);
    HeldFolderLock holder(notesFolder());
    ASSERT_TRUE(holder.isHeld());
    // Only the quit and the release end a wait for the lock.
    const FolderLockTimeout waits(std::chrono::hours(1), std::chrono::hours(1));

    ASSERT_TRUE(clickRow(notesRow(a)));
    ASSERT_TRUE(waitUntil([&] { return openedPath() == a; }));
    ASSERT_TRUE(pressKeys({"F2"}));
    ASSERT_TRUE(waitUntil([&] { return renameField() && renameField()->hasFocus(); }));
    ASSERT_TRUE(pressKeys({"ctrl+a"}));
    ASSERT_TRUE(typeText("Plans"));
    ASSERT_TRUE(waitUntil([&] { return renameField()->text() == "Plans"; }));
    ASSERT_TRUE(pressKeys({"Return"}));
    ASSERT_TRUE(waitUntil([&] { return notesRow(renamed).isValid(); }));
    // Pinned has the new name once its rows are built again, which the drag
    // waits for so that no row moves under the hand.
    ASSERT_TRUE(waitUntil([&] { return pinnedRow(renamed).isValid(); }));
    ASSERT_TRUE(hand.drag(*outline().viewport(), outline().visualRect(notesRow(b)).center(),
                          *outline().viewport(), outline().visualRect(notesRow(folder)).center()));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(moved); }));

    EXPECT_TRUE(opensFromPinnedRow(renamed, "# A\n"));
    EXPECT_TRUE(opensFromPinnedRow(moved, "# B\n"));
    EXPECT_EQ(outline().pinnedPaths(), (QSet<QString>{renamed, moved}));

    relaunch();
    ASSERT_TRUE(showActive(window()));
    EXPECT_TRUE(opensFromPinnedRow(renamed, "# A\n"));
    EXPECT_TRUE(opensFromPinnedRow(moved, "# B\n"));
    EXPECT_EQ(outline().pinnedPaths(), (QSet<QString>{renamed, moved}));
    EXPECT_EQ(readFile(settings), pinnedBefore);

    holder.release();
    EXPECT_TRUE(waitUntil([&] {
        const auto file = nlohmann::json::parse(readFile(settings).toStdString(), nullptr, false);
        const auto pinned = file.is_object() ? file.value("pinned", nlohmann::json()) : file;
        return pinned.is_array() && pinned.size() == 2 &&
               pinned[0].value("path", "") == "Plans.md" &&
               pinned[1].value("path", "") == "Folder/b.md";
    })) << readFile(settings).toStdString();
    EXPECT_TRUE(alerts.isEmpty());
}

} // namespace
} // namespace quillmar::test
