#include "ApplicationFixture.h"
#include "HandPointer.h"
#include "OtherApplication.h"
#include "WindowInput.h"
#include "documents/MainViewController.h"
#include "sidebar/outline/SpaceOutline.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "storage/FileModel.h"
#include "storage/ItemNames.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

namespace quillmar::test {
namespace {

// Rows of the left sidebar dragged with the real pointer, moved by hand
// under a window manager.
class SidebarDragTest : public ApplicationFixture {
protected:
    SpaceOutline& outline() const { return app().spaceOutline(); }

    QModelIndex rowAt(const QString& path) const { return shownOutlineRow(outline(), path); }

    QStringList selectedPaths() const {
        QStringList paths;
        for (const QModelIndex& row : outline().selectionModel()->selectedRows()) {
            if (const auto identifier = outline().selectionIdentifier(row)) {
                paths.append(identifier->path);
            }
        }
        return paths;
    }

    QString openedPath() const {
        const auto file = app().mainViewController().fileModel();
        return file ? standardizedPath(file->url()) : QString();
    }
};

// A person comes from another program, presses on the note, holds a moment
// and carries it between the children of an open folder. The click
// activates the window, and the sources reload on activation while the
// button is still down; the press still becomes a drag of that one note.
TEST_F(SidebarDragTest, ANoteCarriedBetweenTheChildrenOfAFolderMovesIntoIt) {
    writeFile("Documents/Quillmar/Folder/inner.md", "# Inner\n");
    writeFile("Documents/Quillmar/Folder/second.md", "# Second\n");
    writeFile("Documents/Quillmar/note.md", "# Note\n");
    launch();
    window().move(0, 0);
    window().resize(1200, 760);
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window(), hangGuardMs));
    const QString folder = notesFolder() + "/Folder";
    const QString note = notesFolder() + "/note.md";
    ASSERT_TRUE(waitUntil([&] { return rowAt(folder).isValid() && rowAt(note).isValid(); }));
    outline().expand(rowAt(folder));
    ASSERT_TRUE(waitUntil([&] { return rowAt(folder + "/second.md").isValid(); }));
    OtherApplication other;
    ASSERT_TRUE(other.takeFocus());

    // The upper half of a file row lies between it and the row above.
    const QRect from = outline().visualRect(rowAt(note));
    const QRect to = outline().visualRect(rowAt(folder + "/second.md"));
    ASSERT_TRUE(HandPointer(window()).drag(*outline().viewport(), from.center(),
                                           *outline().viewport(),
                                           QPoint(to.center().x(), to.top() + to.height() / 4)));

    const QString moved = folder + "/note.md";
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(moved) && !QFileInfo::exists(note); }));
    EXPECT_TRUE(waitUntil([&] { return selectedPaths() == QStringList{moved}; }))
        << selectedPaths().join(", ").toStdString();
    EXPECT_TRUE(waitUntil([&] { return openedPath() == moved; })) << openedPath().toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder + "/inner.md"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/second.md"));
}

} // namespace
} // namespace quillmar::test
