/*
 * Exercises the outline's commands as the user reaches them, by key, mouse, context menu or public
 * call: creating, renaming, trashing, pinning, revealing, choosing emoji and opening files from
 * outside the sources. Most tests write files, start a visible outline, select rows and issue a
 * command. They then compare the disk, the tree, the selection and the delegate's recorded calls.
 * The fixture replaces the outline's dialogs and file manager hook with recorders, so nothing
 * waits for a person. Reloads may end later than the command, so rows that should appear or vanish
 * are waited for.
 */
#include "OutlineFixture.h"
#include "kanban/KanbanStorePackageCreator.h"
#include "platform/core/NotificationCenter.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "storage/FileModel.h"
#include "storage/FolderModel.h"
#include "storage/ItemNames.h"
#include "storage/KanbanPackageCreator.h"
#include "storage/Notifications.h"
#include "storage/SectionModel.h"
#include "theme/EmojiChooser.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

namespace quillmar::test {
namespace {

using NewFileKind = SpaceOutline::NewFileKind;

// Whether the freedesktop Trash holds a record of the item at path.
bool trashRecords(const QString& path) {
    // Each trashed item has a .trashinfo file that names its former place in a Path line. The
    // search runs in the data folder named by the environment.
    QDirIterator records(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/info",
                         {QStringLiteral("*.trashinfo")}, QDir::Files);
    while (records.hasNext()) {
        QFile record(records.next());
        // The newline after the path makes the match end there: a record of "/n/a.md.bak" does not
        // count as one of "/n/a.md". A record that cannot be opened is passed over.
        if (record.open(QIODevice::ReadOnly) &&
            record.readAll().contains(("Path=" + path + "\n").toUtf8())) {
            return true;
        }
    }
    return false;
}

// Adds to the outline fixture a service for making boards, recorders in place of the outline's
// dialogs, and helpers for selecting and renaming.
class OutlineCommandsTest : public OutlineTest {
protected:
    OutlineCommandsTest() {
        // Installed for the whole process, so the destructor takes it out again to keep it from
        // reaching other tests.
        InstalledService<KanbanPackageCreator>::install(
            std::make_shared<KanbanStorePackageCreator>());
    }
    ~OutlineCommandsTest() override { InstalledService<KanbanPackageCreator>::install(nullptr); }

    // Shows the outline as well as starting it, because keys, clicks and inline editors need a
    // visible widget. The hooks are set before any command runs; confirmTrash answers whatever
    // confirmAnswer holds at that moment, so a test can change its mind between two commands.
    SpaceOutline& startShown() {
        start();
        outline_->show();
        outline_->activateWindow();
        outline_->confirmTrash = [this](int count) {
            confirmations.append(count);
            return confirmAnswer;
        };
        outline_->showError = [this](const QString& message, const QString& text) {
            errors.append(message + ": " + text);
        };
        outline_->revealInFileManager = [this](const QUrl& url) {
            revealed.append(standardizedPath(url));
        };
        return *outline_;
    }

    // Qt keeps the selected rows and the current row apart. Both are set, so that commands for the
    // selection and keys for the current row meet the same item.
    void selectOnly(const QString& path) {
        outline_->selectionModel()->select(rowAt(path), QItemSelectionModel::ClearAndSelect);
        outline_->setCurrentIndex(rowAt(path));
    }

    // The inline rename field, once editing has begun.
    QLineEdit* renameField() const {
        // Item editors are children of the viewport. A closed one is hidden first and deleted
        // later, so only a visible field counts as editing.
        for (QLineEdit* field : outline_->viewport()->findChildren<QLineEdit*>()) {
            if (field->isVisible()) {
                return field;
            }
        }
        return nullptr;
    }

    // One entry for each question asked, holding the number of items it was about; an empty list
    // proves that nothing was asked.
    QList<int> confirmations;
    bool confirmAnswer = true;
    QStringList errors;
    QStringList revealed;
};

// Where each kind of new item lands, under which name, what it holds, and
// whether its name is then edited.
TEST_F(OutlineCommandsTest, NewItemsLandInTheFolderOfTheRowUnderFreeNames) {
    write(QStringLiteral("Ideas/seed.md"));
    makeFolder(QStringLiteral("Plan.kanban"));
    startShown();
    // The rows below Ideas must exist before rowAt can find the file to select.
    outline_->expand(rowAt(sourcePath("Ideas")));
    struct Case {
        const char* name;
        QString selected;
        std::function<void()> create;
        QString created;
        QByteArray contents; // of a created file
        // What the delegate hears, %1 the created path: a new file or board
        // opens; a new folder is only selected.
        QString reports;
        bool renames;
    };
    // The cases run in this order on one tree and build on each other. The first note takes
    // "Untitled.md", so the second becomes "Untitled.1.md", while the chat and the folder find
    // their full names still free. A selected file or board places the new item beside it, a
    // selected folder takes it inside.
    const Case cases[] = {
        {"note beside the selected file", sourcePath("Ideas/seed.md"),
         [this] { outline_->addNewFile(NewFileKind::note); }, sourcePath("Ideas/Untitled.md"), "",
         "select:%1, focus:%1", true},
        {"second note takes the next free name", sourcePath("Ideas/seed.md"),
         [this] { outline_->addNewFile(NewFileKind::note); }, sourcePath("Ideas/Untitled.1.md"), "",
         "select:%1, focus:%1", true},
        {"chat keeps its name", sourcePath("Ideas/seed.md"),
         [this] { outline_->addNewFile(NewFileKind::chat); }, sourcePath("Ideas/Untitled.llm"),
         "{}", "select:%1, focus:%1", false},
        {"board beside a selected board",
         sourcePath("Plan.kanban"),
         [this] { outline_->addNewFile(NewFileKind::kanban); },
         sourcePath("Untitled.kanban"),
         {},
         "select:%1",
         true},
        {"folder in the selected folder",
         sourcePath("Ideas"),
         [this] { outline_->addNewFolder(); },
         sourcePath("Ideas/Untitled"),
         {},
         "",
         true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        selectOnly(row.selected);
        // Selecting the row may have been reported too, so only calls made by the command remain
        // to be compared.
        delegate_.calls.clear();
        row.create();
        ASSERT_TRUE(waitUntil([&] { return rowAt(row.created).isValid(); }));
        EXPECT_TRUE(QFileInfo::exists(row.created));
        // An empty literal makes an empty but not null array, so the notes are checked to be
        // empty. The board and the folder have a null one and are not read as files.
        if (!row.contents.isNull()) {
            QFile file(row.created);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll().trimmed(), row.contents);
        }
        // Comparing joined standard strings makes a failure print readable text.
        EXPECT_EQ(selectedPaths().join(", ").toStdString(), row.created.toStdString());
        EXPECT_EQ(delegate_.calls.join(", ").toStdString(),
                  QString(row.reports).replace("%1", row.created).toStdString());
        EXPECT_EQ(renameField() != nullptr, row.renames);
        if (QLineEdit* field = renameField()) {
            // The unchanged name is committed; its update is awaited.
            int updates = 0;
            QObject counter;
            // Observed before the key is pressed, so that an update posted while the key is
            // handled counts too. Waiting for it keeps a late reload from running into the next
            // case.
            NotificationCenter::defaultCenter().addObserver(
                &counter, QString(notifications::sourceListUpdated),
                [&updates](const Notification&) { ++updates; });
            QTest::keyClick(field, Qt::Key_Escape);
            ASSERT_TRUE(waitUntil([&] { return updates > 0; }));
        }
    }
}

TEST_F(OutlineCommandsTest, ANewNoteWithNothingSelectedGoesToTheFirstSourceAndIsRenamedThere) {
    write(QStringLiteral("existing.md"));
    startShown();
    outline_->addNewFile(NewFileKind::note);
    ASSERT_TRUE(waitUntil([this] { return renameField() != nullptr; }));
    QLineEdit* field = renameField();
    // The field leaves out the extension, and renaming puts it back: "Groceries" ends up as
    // "Groceries.md".
    EXPECT_EQ(field->text(), QStringLiteral("Untitled"));
    field->setText(QStringLiteral("Groceries"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return rowAt(sourcePath("Groceries.md")).isValid(); }));
    EXPECT_FALSE(QFileInfo::exists(sourcePath("Untitled.md")));
    // After the rename the keyboard belongs to the outline again, so the user can go on with the
    // arrow keys.
    EXPECT_TRUE(outline_->hasFocus());
}

TEST_F(OutlineCommandsTest, EscapeEndsARenameWithoutRenaming) {
    write(QStringLiteral("keep.md"));
    startShown();
    selectOnly(sourcePath("keep.md"));
    QTest::keyClick(outline_->viewport(), Qt::Key_F2);
    ASSERT_NE(renameField(), nullptr);
    renameField()->setText(QStringLiteral("changed"));
    QTest::keyClick(renameField(), Qt::Key_Escape);
    // Lets events already queued run, so that a rename wrongly left pending would show in the
    // checks below.
    QTest::qWait(0);
    ASSERT_TRUE(waitUntil([this] { return rowAt(sourcePath("keep.md")).isValid(); }));
    EXPECT_TRUE(QFileInfo::exists(sourcePath("keep.md")));
    EXPECT_FALSE(QFileInfo::exists(sourcePath("changed.md")));
}

// Three rounds on one tree: a single item goes without a question, two items are kept when the
// answer is no, and the same two go when it is yes.
TEST_F(OutlineCommandsTest, DeleteTrashesOneItemAtOnceAndSeveralOnlyAfterConfirming) {
    const QString a = write(QStringLiteral("a.md"));
    const QString b = write(QStringLiteral("b.md"));
    const QString c = write(QStringLiteral("Folder/c.md"));
    startShown();
    outline_->setPinned(true, {QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    // Pinning ends later than the call, and the pins must be in place before the check that
    // trashing removes them means anything.
    ASSERT_TRUE(waitUntil([this] { return outline_->pinnedPaths().size() == 2; }));

    selectOnly(sourcePath("a.md"));
    delegate_.calls.clear();
    QTest::keyClick(outline_->viewport(), Qt::Key_Delete);
    EXPECT_TRUE(confirmations.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_TRUE(trashRecords(a));
    // Trashing drops the pin of the item that went and leaves the other one alone.
    EXPECT_EQ(pinPathsOnDisk(), QStringList{b});
    EXPECT_EQ(delegate_.calls, QStringList{"trash:" + a}) << "no close for the deselection";
    ASSERT_TRUE(waitUntil([this] { return !rowAt(sourcePath("a.md")).isValid(); }));

    QItemSelection both;
    // Each row is its own range, since a single range from one to the other would also take in any
    // rows between them.
    both.select(rowAt(sourcePath("b.md")), rowAt(sourcePath("b.md")));
    both.select(rowAt(sourcePath("Folder")), rowAt(sourcePath("Folder")));
    outline_->selectionModel()->select(both, QItemSelectionModel::ClearAndSelect);
    confirmAnswer = false;
    QTest::keyClick(outline_->viewport(), Qt::Key_Delete);
    // One question for both items together, not one for each.
    EXPECT_EQ(confirmations, QList<int>{2});
    EXPECT_TRUE(QFileInfo::exists(b));
    EXPECT_EQ(selectedPaths().size(), 2) << "a refusal keeps the selection";

    // The selection is not made again: this round relies on the refusal having kept it.
    confirmAnswer = true;
    QTest::keyClick(outline_->viewport(), Qt::Key_Delete);
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_FALSE(QFileInfo::exists(c));
    // The folder goes as a whole, with c.md inside it, so the record looked for is the folder's
    // own.
    EXPECT_TRUE(trashRecords(sourcePath("Folder")));
    EXPECT_TRUE(pinPathsOnDisk().isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(OutlineCommandsTest, TheMenuOfAnUnselectedRowTrashesThatRowAlone) {
    write(QStringLiteral("a.md"));
    write(QStringLiteral("b.md"));
    const QString c = write(QStringLiteral("c.md"));
    startShown();
    QItemSelection both;
    // The two notes are neighbours in the tree, so one range covers them.
    both.select(rowAt(sourcePath("a.md")), rowAt(sourcePath("b.md")));
    outline_->selectionModel()->select(both, QItemSelectionModel::ClearAndSelect);
    openContextMenu(rowAt(sourcePath("c.md")), QStringLiteral("Move to Trash"));
    EXPECT_FALSE(QFileInfo::exists(c));
    EXPECT_TRUE(confirmations.isEmpty());
    // The menu acted on the row under the pointer, not on the selection, which stays as it was.
    // With one item concerned, no question came up either.
    EXPECT_EQ(selectedPaths(), (QStringList{sourcePath("a.md"), sourcePath("b.md")}));
}

TEST_F(OutlineCommandsTest, TrashingAFileStopsItsPendingSaves) {
    write(QStringLiteral("open.md"), "old");
    startShown();
    // The model is held from before the deletion, as an open editor would hold it, because its row
    // goes away with the file.
    const auto file = outline_->outlineModel()->file(rowAt(sourcePath("open.md")));
    selectOnly(sourcePath("open.md"));
    QTest::keyClick(outline_->viewport(), Qt::Key_Delete);
    ASSERT_TRUE(file->willNotSave());
    // A late save would bring the file back at its old path. The result is dropped on purpose;
    // what counts is that nothing appears on disk.
    static_cast<void>(file->save(QStringLiteral("late edit")));
    EXPECT_FALSE(QFileInfo::exists(sourcePath("open.md")));
}

TEST_F(OutlineCommandsTest, AnOutsideFileIsListedOnceAndItsReferenceRemovedWithoutTouchingIt) {
    write(QStringLiteral("a.md"));
    // Written to the temporary folder itself, beside the source folder and thus outside every
    // source.
    const QString outside = folder_.write(QStringLiteral("outside.md"), "x");
    startShown();
    outline_->openFile(QUrl::fromLocalFile(outside));
    // Opening the file a second time selects the row it already has instead of adding another.
    outline_->openFile(QUrl::fromLocalFile(outside));
    EXPECT_EQ(titles(), (QStringList{"Unmanaged Files", "Notes"}));
    EXPECT_EQ(outline_->sectionItems(QStringLiteral("unmanaged_files")).size(), 1);
    EXPECT_EQ(selectedPaths(), QStringList{standardizedPath(QUrl::fromLocalFile(outside))});

    const QModelIndex row = rowAt(outside, QStringLiteral("unmanaged_files"));
    // One call both reads the titles the menu offered and chooses one of them.
    const QStringList shown = openContextMenu(row, QStringLiteral("Remove from List"));
    EXPECT_FALSE(shown.contains(QStringLiteral("Pin"))) << "outside every source";
    // The section is shown only while it lists something, so removing its last item takes the
    // header away too.
    EXPECT_EQ(titles(), QStringList{"Notes"});
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_EQ(delegate_.calls.last(), "remove:" + outside);
    // The removed row was the selected one, yet its loss is reported as a removal only, not as a
    // cleared selection as well.
    EXPECT_FALSE(delegate_.calls.contains(QStringLiteral("clear")));
}

// What the menu offers on each kind of row.
TEST_F(OutlineCommandsTest, TheMenuShowsWhatAppliesToTheRow) {
    write(QStringLiteral("note.md"));
    write(QStringLiteral("pinned.md"));
    makeFolder(QStringLiteral("Plain"));
    makeFolder(QStringLiteral("\U0001F389Party"));
    makeFolder(QStringLiteral("Board.kanban"));
    startShown();
    outline_->setPinned(true, {QUrl::fromLocalFile(sourcePath("pinned.md"))});
    // The Pinned section has joined the source at the top level. The indexes in the cases below
    // are taken after this, because a model index does not survive changes to the model.
    ASSERT_TRUE(waitUntil([this] { return titles().size() == 2; }));

    const QStringList file{"New", "Rename", "Pin", "Show in File Manager", "Move to Trash"};
    struct Case {
        const char* name;
        QModelIndex row;
        QStringList shown;
    };
    // A board is a folder on disk but gets the menu of a note, without the emoji entries. "Remove
    // Emoji" appears only where the name starts with one, and a source can be neither renamed,
    // pinned nor trashed here.
    const Case cases[] = {
        {"empty space", {}, {"New"}},
        {"Pinned header",
         outline_->outlineModel()->sectionIndex(QStringLiteral("pinned_items")),
         {"New"}},
        {"source", sourceRow(), {"New", "Show in File Manager"}},
        {"note", rowAt(sourcePath("note.md")), file},
        {"pinned note",
         rowAt(sourcePath("pinned.md")),
         {"New", "Rename", "Unpin", "Show in File Manager", "Move to Trash"}},
        {"folder",
         rowAt(sourcePath("Plain")),
         {"New", "Rename", "Pin", "Show in File Manager", "Choose Emoji…", "Move to Trash"}},
        {"folder with an emoji",
         rowAt(sourcePath("\U0001F389Party")),
         {"New", "Rename", "Pin", "Show in File Manager", "Choose Emoji…", "Remove Emoji",
          "Move to Trash"}},
        {"board", rowAt(sourcePath("Board.kanban")), file},
    };
    for (const Case& row : cases) {
        // The joined titles are compared, so their order counts as well as their presence.
        EXPECT_EQ(openContextMenu(row.row).join(", "), row.shown.join(", ")) << row.name;
    }
    // The menu key opens it on the current row.
    outline_->setCurrentIndex(rowAt(sourcePath("note.md")));
    EXPECT_EQ(openContextMenuFromKeyboard().join(", "), file.join(", "));

    // One pinned and one unpinned note selected: "Pin" pins both.
    QItemSelection both;
    both.select(rowAt(sourcePath("note.md")), rowAt(sourcePath("pinned.md")));
    outline_->selectionModel()->select(both, QItemSelectionModel::ClearAndSelect);
    openContextMenu(rowAt(sourcePath("note.md")), QStringLiteral("Pin"));
    // The count grows from one to two, so the note already pinned stayed pinned.
    ASSERT_TRUE(waitUntil([this] { return outline_->pinnedPaths().size() == 2; }));
}

TEST_F(OutlineCommandsTest, ShowInFileManagerRevealsTheItemOrTheSourceFolder) {
    write(QStringLiteral("a.md"));
    startShown();
    openContextMenu(rowAt(sourcePath("a.md")), QStringLiteral("Show in File Manager"));
    openContextMenu(sourceRow(), QStringLiteral("Show in File Manager"));
    // The source row stands for its folder: sourcePath() without an argument is the source folder
    // itself.
    EXPECT_EQ(revealed, (QStringList{sourcePath("a.md"), sourcePath()}));
}

TEST_F(OutlineCommandsTest, AChosenEmojiGoesInFrontOfTheFolderNameAndCanBeRemoved) {
    makeFolder(QStringLiteral("\U0001F389Trips"));
    startShown();
    openContextMenu(rowAt(sourcePath("\U0001F389Trips")), QStringLiteral("Choose Emoji…"));
    // The chooser is looked up below the viewport and may not be visible at once, hence the wait
    // before typing.
    auto* chooser = outline_->viewport()->findChild<EmojiChooser*>();
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(waitUntil([chooser] { return chooser->isVisible(); }));
    QTest::keyClicks(chooser->searchField(), QStringLiteral("compass"));
    // Return takes the first emoji shown, so the search result is checked before the key is
    // pressed.
    ASSERT_EQ(chooser->shownEmoji().value(0), QStringLiteral("\U0001F9ED"));
    QTest::keyClick(chooser->searchField(), Qt::Key_Return);
    // The new emoji replaces the old one instead of being put before it; the rest of the name
    // stays "Trips".
    ASSERT_TRUE(waitUntil([this] { return rowAt(sourcePath("\U0001F9EDTrips")).isValid(); }));
    EXPECT_EQ(titles(sourceRow()), QStringList{"Trips"});

    openContextMenu(rowAt(sourcePath("\U0001F9EDTrips")), QStringLiteral("Remove Emoji"));
    ASSERT_TRUE(waitUntil([this] { return rowAt(sourcePath("Trips")).isValid(); }));
}

TEST_F(OutlineCommandsTest, ReturnOpensTheSelectedItemAndDoubleClicksRenameOrToggle) {
    write(QStringLiteral("a.md"));
    startShown();
    selectOnly(sourcePath("a.md"));
    delegate_.calls.clear();
    QTest::keyClick(outline_->viewport(), Qt::Key_Return);
    EXPECT_EQ(delegate_.calls,
              (QStringList{"select:" + sourcePath("a.md"), "focus:" + sourcePath("a.md")}));

    // A double click is a click and a second click soon after it.
    const auto doubleClick = [this](const QModelIndex& row) {
        const QPoint point = outline_->visualRect(row).center();
        QTest::mouseClick(outline_->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(outline_->viewport(), Qt::LeftButton, {}, point);
    };
    // On a source a double click folds or unfolds it, so two of them lead back to the expanded
    // state. On a file it starts a rename.
    doubleClick(sourceRow());
    EXPECT_FALSE(outline_->isExpanded(sourceRow()));
    doubleClick(sourceRow());
    EXPECT_TRUE(outline_->isExpanded(sourceRow()));
    // The file's row may come back only after the source is unfolded, and the next double click
    // needs its place on screen.
    ASSERT_TRUE(waitUntil([this] { return rowAt(sourcePath("a.md")).isValid(); }));
    doubleClick(rowAt(sourcePath("a.md")));
    EXPECT_NE(renameField(), nullptr);
}

TEST_F(OutlineCommandsTest, TheRecentNoteOutsideTheSourcesComesBackInUnmanagedFiles) {
    write(QStringLiteral("inside.md"));
    const QString text = folder_.write(QStringLiteral("outside.txt"), "x");
    const QString note = folder_.write(QStringLiteral("outside.md"), "x");
    startShown();
    // Two paths that must change nothing: a file outside the sources that is no note, and a note
    // that a source already shows.
    for (const QString& ignored : {text, sourcePath("inside.md")}) {
        outline_->restoreRecentItem(ignored);
        EXPECT_EQ(titles(), QStringList{"Notes"}) << ignored.toStdString();
    }
    delegate_.calls.clear();
    outline_->restoreRecentItem(note);
    EXPECT_EQ(titles(), (QStringList{"Unmanaged Files", "Notes"}));
    EXPECT_EQ(selectedPaths(), QStringList{note});
    // Restoring selects the note but asks for no focus, unlike the Return key, which reports both.
    EXPECT_EQ(delegate_.calls, QStringList{"select:" + note});
}

TEST_F(OutlineCommandsTest, RevealingAFileOutsideTheTreeStillReportsIt) {
    write(QStringLiteral("a.md"));
    startShown();
    selectOnly(sourcePath("a.md"));
    delegate_.calls.clear();
    // No such file was written, so there is no row to select. The path is reported all the same,
    // and the old selection goes without a "clear" among the calls.
    outline_->revealItem(QUrl::fromLocalFile(sourcePath("gone.md")));
    EXPECT_EQ(delegate_.calls, QStringList{"select:" + sourcePath("gone.md")});
    EXPECT_TRUE(selectedPaths().isEmpty());
}

} // namespace
} // namespace quillmar::test
