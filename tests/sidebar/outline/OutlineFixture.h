#pragma once

#include "sidebar/outline/SpaceOutline.h"
#include "sidebar/outline/SpaceOutlineDelegate.h"
#include "support/TestSupport.h"

#include <QContextMenuEvent>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace quillmar::test {

// Records every report of the outline as "kind:path" (or "kind").
class RecordingOutlineDelegate : public SpaceOutlineDelegate {
public:
    QStringList calls;

    void spaceOutlineDidSelectItem(SpaceOutline&, const TreeItem& item) override;
    void spaceOutlineDidSelectMatch(SpaceOutline&, const NoteSearchMatch&,
                                    const QUrl& file) override;
    void spaceOutlineDidTrashItem(SpaceOutline&, const QUrl& url) override;
    void spaceOutlineFocusItem(SpaceOutline&, const TreeItem& item) override;
    void spaceOutlineDidMoveItem(SpaceOutline&, const QUrl& from, const QUrl& to) override;
    void spaceOutlineDidRemoveReference(SpaceOutline&, const QUrl& url) override;
    void spaceOutlineDidClearSelection(SpaceOutline&) override;
};

// One source "Notes" (id "notes") in a temporary folder, an outline over it
// alone, and clean state files and defaults for every test.
class OutlineTest : public testing::Test {
protected:
    OutlineTest();
    ~OutlineTest() override;

    // Writes a file below the source folder.
    QString write(const QString& relativePath, const QByteArray& bytes = "text");
    QString makeFolder(const QString& relativePath);
    QString sourcePath(const QString& relativePath = {}) const;
    // The paths of the source's pins whose items exist, as the settings
    // store reads them once the pin edits asked for have ended.
    QStringList pinPathsOnDisk() const;

    // Makes the outline, sets it up and waits until the source has loaded.
    SpaceOutline& start();
    // Titles of the rows below parent (the top level by default).
    QStringList titles(const QModelIndex& parent = {}) const;
    QModelIndex sourceRow() const;
    // The row showing the item at the path, among the rows that exist.
    QModelIndex rowAt(const QString& path,
                      const QString& sectionID = QStringLiteral("notes")) const;
    // The paths of the selected rows.
    QStringList selectedPaths() const;
    // Waits until the source section shows at least one row.
    bool waitForSourceRows();
    // Opens the context menu as a right click on the row does (on empty space
    // for an invalid row) and answers the titles of the items it shows;
    // chooses the item titled choose, if given, before the menu closes. An
    // empty list when no menu opened.
    QStringList openContextMenu(const QModelIndex& row, const QString& choose = {});
    // The same as the menu key opens it, on the current row.
    QStringList openContextMenuFromKeyboard();
    // A mouse click on the row with the modifiers, as the user makes it.
    void clickRow(const QModelIndex& row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    QStringList showContextMenu(QContextMenuEvent::Reason reason, QPoint point,
                                const QString& choose);

    TemporaryFolder folder_;
    std::shared_ptr<SectionModel> section_;
    RecordingOutlineDelegate delegate_;
    std::unique_ptr<SpaceOutline> outline_;
};

} // namespace quillmar::test
