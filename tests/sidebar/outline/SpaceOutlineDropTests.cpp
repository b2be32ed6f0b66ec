/*
 * Drives drops onto the outline and checks what they do to the files on disk, to the pins and to
 * the calls the delegate receives. Most tests write files into the source, start the outline and
 * call validateDrop or acceptDrop with a row as the target. One test goes through real Qt drag
 * events instead, to cover how the viewport reads mime data and a position between rows. File
 * moves are finished when acceptDrop returns, while pins and delegate calls follow later and are
 * waited for.
 */
#include "OutlineFixture.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "storage/FileModel.h"
#include "storage/ItemNames.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QStorageInfo>
#include <QTemporaryDir>

namespace quillmar::test {
namespace {

using Operation = SpaceOutline::DropOperation;

// Adds a shown outline, a lookup of the Pinned row and a simulated drag from outside to the common
// outline fixture.
class OutlineDropTest : public OutlineTest {
protected:
    SpaceOutline& startShown() {
        start();
        outline_->show();
        return *outline_;
    }

    // Looks the section up on every call, because it comes and goes with the pins. The index is
    // invalid until the section exists, so tests wait for isValid() after pinning.
    QModelIndex pinnedRow() const {
        return outline_->outlineModel()->sectionIndex(QStringLiteral("pinned_items"));
    }

    // Drags the data from outside the application to just inside the top
    // edge of the row (between it and the row above) and drops it there;
    // answers whether the drop was taken.
    bool dropFromOutside(QMimeData* data, const QModelIndex& row) {
        // Item views receive drag events through their viewport, and visualRect gives viewport
        // coordinates, so no mapping is needed.
        QWidget* viewport = outline_->viewport();
        const QPoint point = outline_->visualRect(row).topLeft() + QPoint(30, 1);
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        QDragEnterEvent enter(point, actions, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        // A refused enter or move ends the drag here, just as a real drag would never deliver its
        // drop to a widget that refused it.
        if (!enter.isAccepted()) {
            return false;
        }
        QDragMoveEvent move(point, actions, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        if (!move.isAccepted()) {
            return false;
        }
        QDropEvent drop(point, actions, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        return drop.isAccepted();
    }
};

TEST_F(OutlineDropTest, DropsMoveIntoSourcesAndFoldersAndLinkOnPinned) {
    write(QStringLiteral("note.md"));
    write(QStringLiteral("pin.md"));
    write(QStringLiteral("Folder/inner.md"));
    makeFolder(QStringLiteral("Board.kanban"));
    const QString outside = folder_.write(QStringLiteral("outside.md"), "x");
    startShown();
    outline_->setPinned(true, {QUrl::fromLocalFile(sourcePath("pin.md"))});
    // The table below stores plain QModelIndex values, which do not survive changes to the model.
    // Both extra sections must therefore be in place before any index is taken.
    ASSERT_TRUE(waitUntil([this] { return pinnedRow().isValid(); }));
    outline_->setUnmanagedItems({FileModel::create(QUrl::fromLocalFile(outside))});
    const QModelIndex unmanaged =
        outline_->outlineModel()->sectionIndex(QStringLiteral("unmanaged_files"));

    // A drop onto the row and one between its children are the same.
    struct Case {
        const char* name;
        QModelIndex target;
        Operation operation;
    };
    // Pinned answers link because pinning leaves the file where it is. A board is a directory on
    // disk but takes no drops, and the invalid index stands for the top level.
    const Case cases[] = {
        {"Pinned", pinnedRow(), Operation::link},
        {"a source", sourceRow(), Operation::move},
        {"a folder", rowAt(sourcePath("Folder")), Operation::move},
        {"a board", rowAt(sourcePath("Board.kanban")), Operation::none},
        {"Unmanaged Files", unmanaged, Operation::none},
        {"a file", rowAt(sourcePath("note.md")), Operation::none},
        {"the top level", QModelIndex(), Operation::none},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(outline_->validateDrop(row.target), row.operation) << row.name;
    }
}

TEST_F(OutlineDropTest, AMovedOpenNoteStaysSelectedAndOpenAtItsNewPlace) {
    write(QStringLiteral("open.md"));
    write(QStringLiteral("Folder/inner.md"));
    write(QStringLiteral("Folder/open.md"), "already there");
    startShown();
    outline_->expand(rowAt(sourcePath("Folder")));
    outline_->selectionModel()->select(rowAt(sourcePath("open.md")),
                                       QItemSelectionModel::ClearAndSelect);
    // Drops the call reported for the selection above, so the list checked below holds only what
    // the move causes.
    delegate_.calls.clear();

    // Folder already holds an open.md, so the moved file has to take another name: open.md becomes
    // open.1.md and the existing note is kept.
    ASSERT_TRUE(outline_->acceptDrop({sourcePath("open.md")}, rowAt(sourcePath("Folder"))));
    const QString moved = sourcePath("Folder/open.1.md");
    EXPECT_TRUE(QFileInfo::exists(moved)) << "a taken name gets the next free one";
    EXPECT_FALSE(QFileInfo::exists(sourcePath("open.md")));
    // The file is already moved at this point, but the delegate hears of it only after the outline
    // has caught up.
    ASSERT_TRUE(waitUntil([this] { return delegate_.calls.size() >= 3; }));
    // The order matters: the delegate learns the new path before that path is selected and
    // focused.
    EXPECT_EQ(delegate_.calls, (QStringList{"move:" + sourcePath("open.md") + ">" + moved,
                                            "select:" + moved, "focus:" + moved}));
    EXPECT_EQ(selectedPaths(), QStringList{moved});
}

TEST_F(OutlineDropTest, RefusedDropsChangeNothing) {
    write(QStringLiteral("Outer/Inner/deep.md"));
    write(QStringLiteral("note.md"));
    makeFolder(QStringLiteral("Board.kanban"));
    startShown();
    // A folder lists its children only once expanded, so without this there would be no row for
    // Outer/Inner to drop on.
    outline_->expand(rowAt(sourcePath("Outer")));
    struct Case {
        const char* name;
        QStringList paths;
        QModelIndex parent;
    };
    // An item dropped into the folder it already lies in is refused, not renamed: note.md must not
    // turn into note.1.md.
    const Case cases[] = {
        {"a folder into its own subtree", {sourcePath("Outer")}, rowAt(sourcePath("Outer/Inner"))},
        {"a folder into itself", {sourcePath("Outer")}, rowAt(sourcePath("Outer"))},
        {"into a board", {sourcePath("note.md")}, rowAt(sourcePath("Board.kanban"))},
        {"a path that does not exist", {sourcePath("missing.md")}, sourceRow()},
        {"an item already there", {sourcePath("note.md")}, sourceRow()},
        {"nothing", {}, sourceRow()},
    };
    for (const Case& row : cases) {
        EXPECT_FALSE(outline_->acceptDrop(row.paths, row.parent)) << row.name;
    }
    EXPECT_TRUE(QFileInfo::exists(sourcePath("Outer/Inner/deep.md")));
    EXPECT_TRUE(QFileInfo::exists(sourcePath("note.md")));
    // A refusal also has to be silent: no move, selection or focus may reach the delegate.
    EXPECT_TRUE(delegate_.calls.isEmpty()) << delegate_.calls.join(", ").toStdString();
}

TEST_F(OutlineDropTest, DroppingOnPinnedPinsItemsOfASourceOnce) {
    write(QStringLiteral("a.md"));
    write(QStringLiteral("b.md"));
    const QString outside = folder_.write(QStringLiteral("outside.md"), "x");
    startShown();
    outline_->setPinned(true, {QUrl::fromLocalFile(sourcePath("a.md"))});
    ASSERT_TRUE(waitUntil([this] { return pinnedRow().isValid(); }));

    EXPECT_TRUE(outline_->acceptDrop({sourcePath("b.md")}, pinnedRow()));
    // acceptDrop answers before the new pin shows up in pinnedPaths, and the next check needs b.md
    // to be pinned already.
    ASSERT_TRUE(waitUntil([this] { return outline_->pinnedPaths().size() == 2; }));
    EXPECT_FALSE(outline_->acceptDrop({sourcePath("b.md")}, pinnedRow())) << "pinned already";
    EXPECT_FALSE(outline_->acceptDrop({outside}, pinnedRow())) << "outside every source";
    // The saved list holds b.md once, after the older pin, and has no trace of the outside file.
    EXPECT_EQ(pinPathsOnDisk(), (QStringList{sourcePath("a.md"), sourcePath("b.md")}));
}

TEST_F(OutlineDropTest, FilesFromAFileManagerMoveInButPlainTextIsRefused) {
    write(QStringLiteral("Folder/inner.md"));
    const QString outside = folder_.write(QStringLiteral("outside.md"), "x");
    startShown();
    outline_->expand(rowAt(sourcePath("Folder")));
    // A drop at the top edge of this row counts as one between the children of Folder, so the file
    // should land in Folder.
    const QModelIndex inner = rowAt(sourcePath("Folder/inner.md"));

    QMimeData text;
    // The text is the path of an existing file, yet only URLs count as files, so the drag must be
    // refused.
    text.setText(outside);
    EXPECT_FALSE(dropFromOutside(&text, inner));
    EXPECT_TRUE(QFileInfo::exists(outside));

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(outside)});
    EXPECT_TRUE(dropFromOutside(&files, inner));
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(sourcePath("Folder/outside.md")));
}

TEST_F(OutlineDropTest, AMoveFromAnotherFileSystemCopiesThenRemoves) {
    // On Linux /dev/shm is usually a memory file system of its own. QTemporaryDir replaces the X
    // characters and removes the directory at the end.
    QTemporaryDir other(QStringLiteral("/dev/shm/quillmar-drop-XXXXXX"));
    // On one and the same device a plain rename would do and the copying would go untested, so the
    // test is skipped there.
    if (!other.isValid() ||
        QStorageInfo(other.path()).device() == QStorageInfo(folder_.path()).device()) {
        GTEST_SKIP() << "no second file system at hand";
    }
    const QString from = other.filePath(QStringLiteral("far.md"));
    QFile file(from);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("far away");
    // Closing writes out the buffered bytes. Otherwise the move could copy a file that is still
    // empty.
    file.close();
    write(QStringLiteral("a.md"));
    startShown();
    ASSERT_TRUE(outline_->acceptDrop({from}, sourceRow()));
    EXPECT_FALSE(QFileInfo::exists(from));
    QFile moved(sourcePath("far.md"));
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    // Comparing the contents shows that the bytes were copied, not just that a file of that name
    // was made.
    EXPECT_EQ(moved.readAll(), QByteArray("far away"));
}

} // namespace
} // namespace quillmar::test
