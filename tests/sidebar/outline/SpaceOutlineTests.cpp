/*
 * Tests the outline as a tree: the order and lazy loading of rows, saved expansion, selection,
 * pins, scrolling, inline renaming, painting and clicks. A typical test writes files, calls
 * start() and then acts on the widget, on a row's model or through a posted sourceListUpdated.
 * Reloads finish later, so tests wait for a visible result before they check further. The
 * delegate's call log shows what the outline reported, and tests clear it when only later calls
 * matter. Row indexes are mostly looked up again by path after a reload, since the rows may have
 * been rebuilt.
 */
#include "OutlineFixture.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "sidebar/outline/RequestNodeCellViewDelegate.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "sidebar/outline/SpaceOutlineRowDelegate.h"
#include "storage/ApplicationStateStore.h"
#include "storage/FileModel.h"
#include "storage/FolderModel.h"
#include "storage/ItemNames.h"
#include "storage/Notifications.h"
#include "storage/SectionModel.h"
#include "storage/Settings.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>

namespace quillmar::test {
namespace {

using NodeKind = SpaceOutlineModel::NodeKind;

// Reads the saved expansion from disk, past the store's copy in memory. A file that cannot be
// opened or parsed gives an empty object, so waits can poll until it has been written.
QJsonObject sourceStateFile() {
    QFile file(QDir(*ApplicationStateStore::cacheDirectoryPath())
                   .filePath(QStringLiteral("source_states.json")));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

TEST_F(OutlineTest, ShowsFoldersBoardsThenFilesAndListsFoldersOnlyWhenExpanded) {
    write(QStringLiteral("b.md"));
    write(QStringLiteral("A.md"));
    write(QStringLiteral("x.kanban"));
    write(QStringLiteral(".quillmar.json"), "{}");
    write(QStringLiteral("Zeta/inner.md"));
    makeFolder(QStringLiteral("alpha"));
    makeFolder(QStringLiteral("Board.kanban"));
    start();

    EXPECT_EQ(titles(), QStringList{"Notes"});
    // Folders come first, then board folders, then files, each group sorted without regard to
    // case: alpha before Zeta, A before b. The file x.kanban sorts among the files, and the dot
    // file is left out.
    EXPECT_EQ(titles(sourceRow()), (QStringList{"alpha", "Zeta", "Board", "A", "b", "x"}));

    const QModelIndex board = rowAt(sourcePath("Board.kanban"));
    // A board is a directory but is shown as a single item, so it must not offer to expand.
    EXPECT_FALSE(outline_->outlineModel()->hasChildren(board));
    EXPECT_FALSE(outline_->outlineModel()->hasChildren(rowAt(sourcePath("x.kanban"))));

    const QModelIndex zeta = rowAt(sourcePath("Zeta"));
    const auto folder = outline_->outlineModel()->folder(zeta);
    // The folder claims children although it has no rows yet. That lets the view offer expansion
    // without reading the directory first.
    EXPECT_TRUE(outline_->outlineModel()->hasChildren(zeta));
    EXPECT_FALSE(folder->isLoaded());
    EXPECT_EQ(outline_->outlineModel()->rowCount(zeta), 0);

    outline_->expand(zeta);
    // Expanding loads the folder at once, so the rows can be checked without a wait.
    EXPECT_TRUE(folder->isLoaded());
    EXPECT_EQ(titles(zeta), QStringList{"inner"});
}

TEST_F(OutlineTest, SectionsAreNotSelectableAndChoicesAreReported) {
    write(QStringLiteral("a.md"));
    makeFolder(QStringLiteral("Board.kanban"));
    start();
    const auto* model = outline_->outlineModel();
    EXPECT_FALSE(model->flags(sourceRow()) & Qt::ItemIsSelectable);

    outline_->selectionModel()->select(rowAt(sourcePath("Board.kanban")),
                                       QItemSelectionModel::ClearAndSelect);
    outline_->selectionModel()->clearSelection();
    // A board is reported by its path like a file, and emptying the selection is reported as
    // "clear".
    EXPECT_EQ(delegate_.calls,
              (QStringList{"select:" + sourcePath("Board.kanban"), QStringLiteral("clear")}));
}

TEST_F(OutlineTest, FirstLaunchShowsSourcesExpandedAndWritesTheirState) {
    write(QStringLiteral("a.md"));
    start();
    EXPECT_TRUE(outline_->isExpanded(sourceRow()));
    // The outline is expanded right away, but its state reaches the disk later.
    ASSERT_TRUE(waitUntil([] { return !sourceStateFile().isEmpty(); }));
    const QJsonObject state = sourceStateFile();
    const QString text = QString::fromUtf8(QJsonDocument(state).toJson());
    // The text searched for includes the space after the colon, which toJson writes in its default
    // indented form.
    EXPECT_TRUE(text.contains(QStringLiteral("\"notes\": true"))) << text.toStdString();
    // The Pinned section gets an entry too, even though this test pins nothing.
    EXPECT_TRUE(text.contains(QStringLiteral("\"pinned_items\": true"))) << text.toStdString();
}

TEST_F(OutlineTest, RestoresExpandedFoldersAfterARestartButNotThoseUnderACollapsedParent) {
    write(QStringLiteral("Outer/Inner/deep.md"));
    write(QStringLiteral("Other/x.md"));
    start();
    // The parent has to be expanded first, since Inner has no row until Outer has loaded its
    // children.
    outline_->expand(rowAt(sourcePath("Outer")));
    outline_->expand(rowAt(sourcePath("Outer/Inner")));
    outline_->expand(rowAt(sourcePath("Other")));
    // Expanded and collapsed again, so the folder must come back closed: the last state counts,
    // not that it was once open.
    outline_->collapse(rowAt(sourcePath("Other")));
    outline_->collapse(sourceRow());
    // The store knows of the collapse at once. The source is then expanded again, because its rows
    // are needed after the restart.
    EXPECT_FALSE(ApplicationStateStore::isSourceExpanded(QStringLiteral("notes"), true));
    outline_->expand(sourceRow());

    // A new process: state read again from disk.
    outline_.reset();
    // Both copies in memory have to go. Otherwise the second start could restore the folders
    // without reading anything from disk.
    ApplicationStateStore::discardCachedState();
    FolderModel::forgetFolderExpansion();
    start();
    EXPECT_TRUE(outline_->isExpanded(rowAt(sourcePath("Outer"))));
    EXPECT_TRUE(outline_->isExpanded(rowAt(sourcePath("Outer/Inner"))));
    EXPECT_FALSE(outline_->isExpanded(rowAt(sourcePath("Other"))));
    EXPECT_EQ(titles(rowAt(sourcePath("Outer/Inner"))), QStringList{"deep"});

    // Collapsing the parent drops the child from the next rebuilt state.
    outline_->collapse(rowAt(sourcePath("Outer")));
    // The update makes the outline rebuild the saved state from what is expanded now.
    NotificationCenter::defaultCenter().post(QString(notifications::sourceListUpdated));
    // "Outer" is also part of the path of Outer/Inner, so its absence shows that both entries are
    // gone.
    ASSERT_TRUE(waitUntil([] {
        const QString text = QString::fromUtf8(QJsonDocument(sourceStateFile()).toJson());
        return !text.contains(QStringLiteral("Outer"));
    }));
}

TEST_F(OutlineTest, SelectionFollowsARenamedFileAndFilesInsideAMovedFolder) {
    write(QStringLiteral("Work/plan.md"));
    write(QStringLiteral("Work/todo.md"));
    start();
    outline_->expand(rowAt(sourcePath("Work")));
    outline_->selectionModel()->select(rowAt(sourcePath("Work/plan.md")),
                                       QItemSelectionModel::ClearAndSelect);
    delegate_.calls.clear();

    // The new name is given without its extension, and the file keeps .md: plan.md becomes Plan
    // B.md.
    outline_->outlineModel()
        ->file(rowAt(sourcePath("Work/plan.md")))
        ->rename(QStringLiteral("Plan B"));
    ASSERT_TRUE(
        waitUntil([this] { return selectedPaths() == QStringList{sourcePath("Work/Plan B.md")}; }));
    // value(0) gives an empty string when nothing was reported, so the check fails cleanly where
    // an index would run out of range.
    EXPECT_EQ(
        delegate_.calls.value(0),
        QStringLiteral("move:%1>%2").arg(sourcePath("Work/plan.md"), sourcePath("Work/Plan B.md")));

    // The selected file is not renamed itself here. Only the folder part of its path changes, and
    // the selection has to follow.
    outline_->outlineModel()->folder(rowAt(sourcePath("Work")))->rename(QStringLiteral("Done"));
    ASSERT_TRUE(
        waitUntil([this] { return selectedPaths() == QStringList{sourcePath("Done/Plan B.md")}; }));
    // The folder's expansion is carried over to its new path as well.
    EXPECT_TRUE(outline_->isExpanded(rowAt(sourcePath("Done"))));

    // The sources load one by one: while the tree does not show the move
    // yet, the row keeps its selection.
    outline_->restoreSelection(outline_->selectionSnapshot(),
                               std::pair(QUrl::fromLocalFile(sourcePath("Done")),
                                         QUrl::fromLocalFile(sourcePath("Elsewhere"))));
    // The move from Done to Elsewhere was only announced and never made, so no row exists at the
    // new place and the old one has to stay selected.
    EXPECT_EQ(selectedPaths(), QStringList{sourcePath("Done/Plan B.md")});

    // An update without a move (the window's activation sends one) that
    // comes before the move has shown still carries the selection along.
    outline_->outlineModel()->folder(rowAt(sourcePath("Done")))->rename(QStringLiteral("Archive"));
    // Posted right after the rename, before the tree has shown it, and without naming the old and
    // new paths.
    NotificationCenter::defaultCenter().post(QString(notifications::sourceListUpdated));
    ASSERT_TRUE(waitUntil([this] { return rowAt(sourcePath("Archive/Plan B.md")).isValid(); }));
    EXPECT_EQ(selectedPaths(), QStringList{sourcePath("Archive/Plan B.md")});
    // Covers the log since the first rename: a selection that moves along must never look to the
    // delegate like one that was cleared.
    EXPECT_FALSE(delegate_.calls.contains(QStringLiteral("clear")));
}

TEST_F(OutlineTest, OpensTheRememberedItemOnceItsSourceHasLoaded) {
    write(QStringLiteral("Deep/recent.md"));
    // Set before start(), because the remembered item is taken up while the outline first loads.
    static_cast<void>(UserDefaults::standard()->setObject(QString(Settings::Key::recentItem),
                                                          sourcePath("Deep/recent.md")));
    start();
    ASSERT_TRUE(waitUntil([this] { return delegate_.calls.size() >= 2; }));
    EXPECT_EQ(delegate_.calls, (QStringList{"select:" + sourcePath("Deep/recent.md"),
                                            "focus:" + sourcePath("Deep/recent.md")}));
    // The file is inside a closed folder: the folder opens to show it chosen.
    EXPECT_EQ(selectedPaths(), QStringList{sourcePath("Deep/recent.md")});
    // The item was not visible at first, so its parent folder had to be expanded before its row
    // could be selected.
    EXPECT_TRUE(outline_->isExpanded(rowAt(sourcePath("Deep"))));
}

TEST_F(OutlineTest, SelectsTheRememberedFileRowAndReportsAMissingOneAnyway) {
    write(QStringLiteral("top.md"));
    static_cast<void>(UserDefaults::standard()->setObject(QString(Settings::Key::recentItem),
                                                          sourcePath("top.md")));
    start();
    ASSERT_TRUE(waitUntil([this] { return delegate_.calls.size() >= 2; }));
    EXPECT_EQ(selectedPaths(), QStringList{sourcePath("top.md")});

    // Starts a second outline in the same test, with an empty log, so the calls below belong to
    // the missing file alone.
    outline_.reset();
    delegate_.calls.clear();
    static_cast<void>(UserDefaults::standard()->setObject(QString(Settings::Key::recentItem),
                                                          sourcePath("gone.md")));
    start();
    ASSERT_TRUE(waitUntil([this] { return delegate_.calls.size() >= 2; }));
    // The path is reported although no row exists for it. What to do about a missing file is left
    // to the delegate.
    EXPECT_EQ(delegate_.calls,
              (QStringList{"select:" + sourcePath("gone.md"), "focus:" + sourcePath("gone.md")}));
    // Nothing in the tree matches the path, and no other row is selected in its place.
    EXPECT_TRUE(selectedPaths().isEmpty());
}

TEST_F(OutlineTest, PinnedSectionAppearsFirstWithPinsOldestFirstAndGoesWithTheLastPin) {
    write(QStringLiteral("a.md"));
    write(QStringLiteral("b.md"));
    write(QStringLiteral("Folder/c.md"));
    start();
    outline_->setPinned(true, {QUrl::fromLocalFile(sourcePath("b.md"))});
    // The section appears only with the reload that follows the pin, so the second top-level row
    // is the sign to go on.
    ASSERT_TRUE(waitUntil([this] { return titles().size() == 2; }));
    // b.md is pinned already and named again. It must neither appear twice nor lose its older
    // place, so the count ends at 2.
    outline_->setPinned(
        true, {QUrl::fromLocalFile(sourcePath("Folder")), QUrl::fromLocalFile(sourcePath("b.md"))});
    ASSERT_TRUE(waitUntil([this] { return outline_->pinnedPaths().size() == 2; }));

    EXPECT_EQ(titles(), (QStringList{"Pinned", "Notes"}));
    const QModelIndex pinned =
        outline_->outlineModel()->sectionIndex(QStringLiteral("pinned_items"));
    EXPECT_TRUE(outline_->isExpanded(pinned));
    // b was pinned before Folder. The order follows the age of the pins, not the folders-first
    // order used inside a source.
    EXPECT_EQ(titles(pinned), (QStringList{"b", "Folder"}));

    // A folder expanded inside Pinned stays so when pins change, and is
    // never written to the saved folder expansion.
    const QModelIndex pinnedFolder = rowAt(sourcePath("Folder"), QStringLiteral("pinned_items"));
    outline_->expand(pinnedFolder);
    outline_->setPinned(true, {QUrl::fromLocalFile(sourcePath("a.md"))});
    ASSERT_TRUE(waitUntil([this] { return outline_->pinnedPaths().size() == 3; }));
    // The row is looked up again in the Pinned section, since the same folder also has a row under
    // its source.
    EXPECT_TRUE(outline_->isExpanded(rowAt(sourcePath("Folder"), QStringLiteral("pinned_items"))));
    // Expanding the pinned copy must not open the folder in its source after the next start.
    EXPECT_FALSE(FolderModel::folderExpansion().contains(sourcePath("Folder")));

    outline_->setPinned(false, {QUrl::fromLocalFile(sourcePath("a.md")),
                                QUrl::fromLocalFile(sourcePath("b.md")),
                                QUrl::fromLocalFile(sourcePath("Folder"))});
    // Removing the last pin takes the section itself away and leaves no empty heading behind.
    ASSERT_TRUE(waitUntil([this] { return titles() == QStringList{"Notes"}; }));
}

TEST_F(OutlineTest, TogglePinPinsTheClickedRowOrUnpinsWhenAllArePinned) {
    write(QStringLiteral("a.md"));
    write(QStringLiteral("b.md"));
    start();
    outline_->setPinned(true, {QUrl::fromLocalFile(sourcePath("a.md"))});
    ASSERT_TRUE(waitUntil([this] { return outline_->pinnedPaths().size() == 1; }));

    // Selected a and b, one pinned: both end pinned.
    QItemSelection both;
    // The two rows are put in as separate ranges of one selection, so it holds exactly these
    // files.
    both.select(rowAt(sourcePath("a.md")), rowAt(sourcePath("a.md")));
    both.select(rowAt(sourcePath("b.md")), rowAt(sourcePath("b.md")));
    outline_->selectionModel()->select(both, QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(outline_->pinTargetURLs(sourceRow()).isEmpty()) << "a source row is no target";
    // An invalid index means no row was clicked, so the selection is used. As b is not pinned yet,
    // the toggle pins and does not unpin a.
    outline_->togglePin({});
    ASSERT_TRUE(waitUntil([this] { return outline_->pinnedPaths().size() == 2; }));

    // A click on an unselected row acts on that row alone.
    outline_->selectionModel()->select(rowAt(sourcePath("a.md")),
                                       QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(outline_->pinTargetURLs(rowAt(sourcePath("b.md"))),
              QList<QUrl>{QUrl::fromLocalFile(sourcePath("b.md"))});
    // b alone is the target and is pinned by now, so it is unpinned. The selected a keeps its pin.
    outline_->togglePin(rowAt(sourcePath("b.md")));
    ASSERT_TRUE(waitUntil([this] { return outline_->pinnedPaths().size() == 1; }));
    EXPECT_TRUE(outline_->pinnedPaths().contains(sourcePath("a.md")));
}

// Runs on made-up entries without an outline, so the dates can be set exactly and no file has to
// exist.
TEST(PinnedEntryOrderTests, SortsByDateThenByPathInNaturalOrder) {
    const QDateTime early = QDateTime::fromSecsSinceEpoch(1000);
    const QDateTime late = QDateTime::fromSecsSinceEpoch(2000);
    QList<PinnedEntry> entries{
        {QUrl::fromLocalFile("/s/late.md"), late, false},
        {QUrl::fromLocalFile("/s/note10.md"), early, false},
        {QUrl::fromLocalFile("/t/b.md"), early, false},
        {QUrl::fromLocalFile("/s/note9.md"), early, false},
    };
    sortPinnedEntries(entries);
    QStringList paths;
    for (const auto& entry : entries) {
        paths.append(entry.url.path());
    }
    // The later date puts late.md last although its path sorts early. Among equal dates digits
    // compare as numbers, so note9 precedes note10, which a plain text comparison would turn
    // round.
    EXPECT_EQ(paths, (QStringList{"/s/note9.md", "/s/note10.md", "/t/b.md", "/s/late.md"}));
}

TEST_F(OutlineTest, UnmanagedFilesSitBetweenPinnedAndTheSources) {
    write(QStringLiteral("a.md"));
    const QString outside = folder_.write(QStringLiteral("outside.md"), "x");
    start();
    outline_->setUnmanagedItems({FileModel::create(QUrl::fromLocalFile(outside))});
    // Unmanaged items show at once, unlike pins, which need the wait below.
    EXPECT_EQ(titles(), (QStringList{"Unmanaged Files", "Notes"}));
    outline_->setPinned(true, {QUrl::fromLocalFile(sourcePath("a.md"))});
    ASSERT_TRUE(waitUntil([this] { return titles().size() == 3; }));
    // The place of a section is fixed and does not depend on the order in which sections were
    // added: Pinned still goes on top.
    EXPECT_EQ(titles(), (QStringList{"Pinned", "Unmanaged Files", "Notes"}));
    EXPECT_TRUE(outline_->isExpanded(
        outline_->outlineModel()->sectionIndex(QStringLiteral("unmanaged_files"))));
}

TEST_F(OutlineTest, FileRowShowsLoadingWhileItsPathIsMarked) {
    write(QStringLiteral("a.md"));
    write(QStringLiteral("b.md"));
    start();
    const QModelIndex a = rowAt(sourcePath("a.md"));
    const QModelIndex b = rowAt(sourcePath("b.md"));
    // Another model of the same file shares the mark.
    const auto other = FileModel::create(QUrl::fromLocalFile(sourcePath("a.md")));
    // The mark is set on a model the outline has never seen, so the row can only learn of it
    // through the shared path.
    other->setLoading(true);
    EXPECT_TRUE(a.data(SpaceOutlineModel::loadingRole).toBool());
    EXPECT_FALSE(b.data(SpaceOutlineModel::loadingRole).toBool());
    // Clearing goes the same way, and the row's existing index shows it without a reload.
    other->setLoading(false);
    EXPECT_FALSE(a.data(SpaceOutlineModel::loadingRole).toBool());
}

TEST_F(OutlineTest, RowsFollowTheInterfaceBaseFontSize) {
    write(QStringLiteral("a.md"));
    start();
    outline_->show();
    EXPECT_EQ(outline_->visualRect(rowAt(sourcePath("a.md"))).height(), 28);
    Settings::setInterfaceBaseFontSize(24);
    // The row is laid out anew as soon as the setting changes. At both sizes set here it is 15
    // pixels taller than the font size: 24 gives 39 and 10 gives 25.
    EXPECT_EQ(outline_->visualRect(rowAt(sourcePath("a.md"))).height(), 39);
    Settings::setInterfaceBaseFontSize(10);
    EXPECT_EQ(outline_->visualRect(rowAt(sourcePath("a.md"))).height(), 25);
}

TEST_F(OutlineTest, LoadsOfAnOverriddenUpdateChangeNothing) {
    write(QStringLiteral("a.md"));
    start();
    write(QStringLiteral("b.md"));
    // The second update is posted without waiting for the first, so the loads of the first are
    // overtaken.
    NotificationCenter::defaultCenter().post(QString(notifications::sourceListUpdated));
    write(QStringLiteral("c.md"));
    NotificationCenter::defaultCenter().post(QString(notifications::sourceListUpdated));
    ASSERT_TRUE(waitUntil([this] { return titles(sourceRow()).size() == 3; }));
    // Each file is listed once. Rows from the overtaken loads must neither be added to the newer
    // ones nor replace them.
    EXPECT_EQ(titles(sourceRow()), (QStringList{"a", "b", "c"}));
}

} // namespace
} // namespace quillmar::test

namespace quillmar::test {
namespace {

TEST_F(OutlineTest, ScrollPositionStaysOnTheRenamedRow) {
    // Two-digit numbers make the order of names the same as that of the numbers, and 60 rows are
    // far more than a height of 200 pixels can show.
    for (int i = 10; i < 70; ++i) {
        write(QStringLiteral("f%1.md").arg(i));
    }
    start();
    outline_->resize(300, 200);
    outline_->show();
    const QModelIndex target = rowAt(sourcePath("f40.md"));
    // Scrolls so that the row's top edge lies 5 pixels above the viewport. The rectangle is
    // relative to the present scroll position, so the current value has to be added.
    outline_->verticalScrollBar()->setValue(outline_->verticalScrollBar()->value() +
                                            outline_->visualRect(target).top() + 5);
    const ScrollPosition before = outline_->captureScrollPosition();
    ASSERT_TRUE(before.anchor);
    EXPECT_EQ(before.offsetWithinRow, 5);

    // "f40 renamed" still sorts between f40 and f41, so the row keeps its place in the list while
    // its path changes.
    outline_->outlineModel()->file(target)->rename(QStringLiteral("f40 renamed"));
    ASSERT_TRUE(waitUntil([this] { return rowAt(sourcePath("f40 renamed.md")).isValid(); }));
    const QModelIndex top = outline_->indexAt(QPoint(0, 0));
    EXPECT_EQ(outline_->selectionIdentifier(top)->path, sourcePath("f40 renamed.md"));
    // The offset within the row survives too. Restoring only the row would put its top at 0.
    EXPECT_EQ(outline_->visualRect(top).top(), -5);
}

TEST_F(OutlineTest, CreatedItemsAreOpenedOrSelectedAfterTheReload) {
    write(QStringLiteral("a.md"));
    start();
    delegate_.calls.clear();

    // A new file posted as the object is opened and focused.
    const QString created = write(QStringLiteral("new.md"));
    const auto file = FileModel::create(QUrl::fromLocalFile(created));
    // The notification carries a bare pointer, so the owner above has to live until the outline
    // has dealt with it.
    NotificationCenter::defaultCenter().post(QString(notifications::sourceListUpdated),
                                             QVariant::fromValue(file.get()));
    ASSERT_TRUE(waitUntil([this] { return delegate_.calls.size() >= 2; }));
    EXPECT_EQ(delegate_.calls,
              (QStringList{"select:" + sourcePath("new.md"), "focus:" + sourcePath("new.md")}));
    EXPECT_EQ(selectedPaths(), QStringList{sourcePath("new.md")});

    // A new folder posted as the object is selected and reported.
    delegate_.calls.clear();
    const auto folder =
        FolderModel::create(QUrl::fromLocalFile(makeFolder("Fresh")), {}, false, false);
    NotificationCenter::defaultCenter().post(QString(notifications::sourceListUpdated),
                                             QVariant::fromValue(folder.get()));
    ASSERT_TRUE(waitUntil([this] { return !delegate_.calls.isEmpty(); }));
    // A folder gets no "focus" call, unlike the new file above.
    EXPECT_EQ(delegate_.calls, QStringList{"select:" + sourcePath("Fresh")});
    EXPECT_EQ(selectedPaths(), QStringList{sourcePath("Fresh")});
}

} // namespace
} // namespace quillmar::test

namespace quillmar::test {
namespace {

// Writes down rename requests and leaves the disk alone. The row therefore keeps its old name, and
// the same row can be edited again.
class RecordingRenames : public RequestNodeCellViewDelegate {
public:
    QStringList renames;
    void commitRename(const TreeItem& item, const QString& name) override {
        // The item is a variant of models, and each of them offers url(), so one generic lambda
        // serves them all.
        const QString path =
            std::visit([](const auto& model) { return standardizedPath(model->url()); }, item);
        renames.append(path + " > " + name);
    }
};

TEST_F(OutlineTest, InlineRenameHandsTheTypedNameToTheDelegateUntilItIsGone) {
    write(QStringLiteral("a.md"));
    start();
    outline_->show();
    RecordingRenames renames;
    outline_->rowDelegate()->setRenameDelegate(&renames);
    const QModelIndex row = rowAt(sourcePath("a.md"));

    // Plays one round of inline editing: opens the editor, replaces its text and closes it. It
    // fails early if no line edit appears.
    const auto rename = [&](const QString& typed) {
        outline_->edit(row);
        auto* field = qobject_cast<QLineEdit*>(outline_->indexWidget(row));
        ASSERT_NE(field, nullptr);
        // The editor offers the name without its extension, so the user cannot change the file
        // type by accident.
        EXPECT_EQ(field->text(), QStringLiteral("a"));
        field->setText(typed);
        // Closing is signalled directly, without a key press. The typed name is handed over even
        // though the hint says to revert.
        emit outline_->rowDelegate()->closeEditor(field, QAbstractItemDelegate::RevertModelCache);
    };
    rename(QStringLiteral("b"));
    EXPECT_EQ(renames.renames, QStringList{sourcePath("a.md") + " > b"});

    // From here on the name has no receiver. Editing must still open and close normally, and the
    // recorder must get nothing more.
    outline_->rowDelegate()->setRenameDelegate(nullptr);
    rename(QStringLiteral("c"));
    EXPECT_EQ(renames.renames.size(), 1);
}

} // namespace
} // namespace quillmar::test

namespace quillmar::test {
namespace {

TEST_F(OutlineTest, ACollapsedSourceStaysCollapsedThroughTheNextUpdate) {
    write(QStringLiteral("a.md"));
    start();
    outline_->collapse(sourceRow());
    // Waits until the collapse is on disk, so the update below meets a saved state that already
    // says false.
    ASSERT_TRUE(waitUntil(
        [] { return QJsonDocument(sourceStateFile()).toJson().contains("\"notes\": false"); }));
    // The new file makes the end of the reload visible: the source goes from one row to two, even
    // while it is collapsed.
    write(QStringLiteral("b.md"));
    NotificationCenter::defaultCenter().post(QString(notifications::sourceListUpdated));
    ASSERT_TRUE(waitUntil([this] { return titles(sourceRow()).size() == 2; }));
    EXPECT_FALSE(outline_->isExpanded(sourceRow()));
    // The update must not write the source back as expanded, or it would open at the next start.
    EXPECT_TRUE(QJsonDocument(sourceStateFile()).toJson().contains("\"notes\": false"));
}

TEST_F(OutlineTest, ASelectedFileThatDisappearsInAReloadReportsNoClearedSelection) {
    const QString gone = write(QStringLiteral("gone.md"));
    write(QStringLiteral("stays.md"));
    start();
    outline_->selectionModel()->select(rowAt(sourcePath("gone.md")),
                                       QItemSelectionModel::ClearAndSelect);
    delegate_.calls.clear();
    // Removed directly on disk, so the outline finds out only through the reload.
    QFile::remove(gone);
    NotificationCenter::defaultCenter().post(QString(notifications::sourceListUpdated));
    ASSERT_TRUE(waitUntil([this] { return titles(sourceRow()) == QStringList{"stays"}; }));
    EXPECT_TRUE(selectedPaths().isEmpty());
    // The selection did end, but the user did not end it, so no "clear" is sent. A report here
    // would look the same as a deliberate deselection.
    EXPECT_TRUE(delegate_.calls.isEmpty()) << delegate_.calls.join(", ").toStdString();
}

} // namespace
} // namespace quillmar::test

namespace quillmar::test {
namespace {

// Whether the icon box at the start of the row holds the note icon's green.
bool showsNoteIcon(SpaceOutline& outline, const QModelIndex& row) {
    // Grabs what is really painted, since the model alone cannot tell which icon the row delegate
    // draws.
    const QImage image = outline.viewport()->grab().toImage();
    const QRect rect = outline.visualRect(row);
    const qreal ratio = image.devicePixelRatio();
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x < rect.left() + 24; ++x) {
            // Row rectangles are in logical pixels and the image in device pixels. At a ratio of 2
            // the point (10, 4) is read at (20, 8).
            const QColor pixel = image.pixelColor(QPoint(x, y) * ratio);
            // Green has to stand out from the other two. White passes the green limit but fails on
            // red, so a light background is not taken for the icon.
            if (pixel.green() > 150 && pixel.red() < 140 && pixel.blue() < 150) {
                return true;
            }
        }
    }
    return false;
}

TEST_F(OutlineTest, ALoadingFileRowDrawsTheIndicatorInPlaceOfItsIcon) {
    write(QStringLiteral("a.md"));
    write(QStringLiteral("b.md"));
    start();
    outline_->show();
    const QModelIndex a = rowAt(sourcePath("a.md"));
    const QModelIndex b = rowAt(sourcePath("b.md"));
    // Shows first that the icon can be found at all. Without this the later check for its absence
    // could pass for the wrong reason.
    ASSERT_TRUE(showsNoteIcon(*outline_, a));

    const auto file = outline_->outlineModel()->file(a);
    file->setLoading(true);
    EXPECT_FALSE(showsNoteIcon(*outline_, a));
    // The other row keeps its icon, so the mark is not spread over the whole view.
    EXPECT_TRUE(showsNoteIcon(*outline_, b));
    file->setLoading(false);
    EXPECT_TRUE(showsNoteIcon(*outline_, a));
}

} // namespace
} // namespace quillmar::test

namespace quillmar::test {
namespace {

// Sends a press and a release at a viewport point. The release reports no button as held, since
// buttons() describes the state after the event.
void click(SpaceOutline& outline, QPoint point) {
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, point, outline.viewport()->mapToGlobal(point), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(outline.viewport(), &event);
    }
}

TEST_F(OutlineTest, ClickingASectionKeepsTheSelectionAndClickingEmptySpaceClearsIt) {
    write(QStringLiteral("a.md"));
    start();
    outline_->show();
    click(*outline_, outline_->visualRect(rowAt(sourcePath("a.md"))).center());
    EXPECT_EQ(selectedPaths(), QStringList{sourcePath("a.md")});

    // A section row cannot be selected, and clicking it must not drop the selection either.
    click(*outline_, outline_->visualRect(sourceRow()).center());
    EXPECT_EQ(selectedPaths(), QStringList{sourcePath("a.md")});

    // Two short rows leave the lower part of the viewport empty, so a point 5 pixels above its
    // bottom edge hits no row.
    click(*outline_, QPoint(50, outline_->viewport()->height() - 5));
    EXPECT_TRUE(selectedPaths().isEmpty());
    // The click on the section left no call between the two.
    EXPECT_EQ(delegate_.calls, (QStringList{"select:" + sourcePath("a.md"), "clear"}));
}

} // namespace
} // namespace quillmar::test

namespace quillmar::test {
namespace {

TEST_F(OutlineTest, PinMenuItemPinsTheRowTheMenuWasOpenedOn) {
    write(QStringLiteral("a.md"));
    write(QStringLiteral("b.md"));
    start();
    outline_->show();
    outline_->selectionModel()->select(rowAt(sourcePath("a.md")),
                                       QItemSelectionModel::ClearAndSelect);
    // Repeated calls return the same action, so callers can hold on to it.
    EXPECT_EQ(outline_->pinMenuItem(), outline_->pinMenuItem());
    // The menu opens on b while a is selected. Only b may end up pinned, as a click outside the
    // selection acts on that row alone.
    const QStringList shown = openContextMenu(rowAt(sourcePath("b.md")), QStringLiteral("Pin"));
    EXPECT_TRUE(shown.contains(QStringLiteral("Pin")));
    ASSERT_TRUE(waitUntil([this] { return !outline_->pinnedPaths().isEmpty(); }));
    EXPECT_EQ(outline_->pinnedPaths(), QSet<QString>{sourcePath("b.md")});
    // The clicked row is forgotten once the menu is done. If it stayed, a later command from
    // another menu would still act on b.
    EXPECT_FALSE(outline_->clickedRow().isValid())
        << "commands from elsewhere act on the selection";
}

} // namespace
} // namespace quillmar::test

namespace quillmar::test {
namespace {

// Only a row chosen alone opens: extending the selection by shift or ctrl
// opens nothing and closes nothing.
TEST_F(OutlineTest, OnlyASinglePlainChoiceOpensARow) {
    for (const char* name : {"a.md", "b.md", "c.md", "d.md"}) {
        write(QString::fromLatin1(name));
    }
    makeFolder(QStringLiteral("Folder"));
    start();
    outline_->show();
    clickRow(rowAt(sourcePath("a.md")));
    // The range runs from a to d, so 4 rows are selected. Folders are listed above the files, so
    // Folder lies outside it.
    clickRow(rowAt(sourcePath("d.md")), Qt::ShiftModifier);
    EXPECT_EQ(selectedPaths().size(), 4);
    // Adds Folder as the fifth row. It is a new choice but not the only one, so it is not
    // reported.
    clickRow(rowAt(sourcePath("Folder")), Qt::ControlModifier);
    EXPECT_EQ(selectedPaths().size(), 5);
    EXPECT_EQ(delegate_.calls, QStringList{"select:" + sourcePath("a.md")});

    // A plain click chooses one row; ctrl-clicking rows away down to one
    // opens nothing.
    delegate_.calls.clear();
    // Replaces the five rows by c alone, which is a plain single choice and is reported.
    clickRow(rowAt(sourcePath("c.md")));
    clickRow(rowAt(sourcePath("d.md")), Qt::ControlModifier);
    // Takes c away again and leaves d as the only selected row. One row remains, but it was not
    // chosen by a plain click, so d is not opened.
    clickRow(rowAt(sourcePath("c.md")), Qt::ControlModifier);
    EXPECT_EQ(selectedPaths(), QStringList{sourcePath("d.md")});
    EXPECT_EQ(delegate_.calls, QStringList{"select:" + sourcePath("c.md")});
}

} // namespace
} // namespace quillmar::test
