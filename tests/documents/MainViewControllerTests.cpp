#include "NotePaneFixture.h"
#include "documents/FileContentReader.h"
#include "documents/GenericFileViewController.h"
#include "documents/StatusMessageView.h"
#include "storage/FolderModel.h"
#include "storage/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

namespace quillmar::test {
namespace {

using MainViewControllerTests = NotePaneFixture;

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the pane shows for each kind of file, as a person sees it.
TEST_F(MainViewControllerTests, ShowsEachKindOfFileInItsController) {
    source.write("Plan.md", "# Plan\n");
    source.write("Note.MD", "# Plan\n");
    source.write("data.bin", QByteArray("a\0b", 3));
    source.write("chat.llm", "{}");
    ASSERT_TRUE(QDir(source.path()).mkpath("Board.kanban"));

    openFile("Plan.md");
    ASSERT_NE(note(), nullptr);
    EXPECT_FALSE(note()->isPlainTextMode());
    EXPECT_EQ(textView()->string(), "# Plan\n");
    EXPECT_TRUE(textView()->isEditable());

    openFile("Note.MD");
    ASSERT_NE(note(), nullptr);
    EXPECT_TRUE(note()->isPlainTextMode());

    openFile("data.bin");
    EXPECT_NE(dynamic_cast<GenericFileViewController*>(pane->shownChild()), nullptr);

    // Boards and chats show a note until their controllers are provided.
    for (const QString name : {"chat.llm", "Board.kanban"}) {
        openFile(name);
        auto* message = qobject_cast<StatusMessageView*>(pane->shownChild()->view());
        ASSERT_NE(message, nullptr) << name.toStdString();
        EXPECT_FALSE(message->messageLabel()->text().isEmpty());
        EXPECT_EQ(message->retryButton(), nullptr);
    }
    EXPECT_EQ(pane->childControllers().size(), 1u);
}

TEST_F(MainViewControllerTests, UnreadableNoteFailsWithRetryAndIsNeverWritten) {
    const QByteArray latin1 = "caf\xe9 au lait";
    source.write("Latin.md", latin1);
    openFile("Latin.md");
    ASSERT_NE(pane->retryView(), nullptr);
    EXPECT_EQ(pane->shownChild(), nullptr);
    EXPECT_EQ(pane->retryView()->messageLabel()->text(), FileContentReader::unableToLoadMessage());

    // Closing and leaving write nothing over it.
    pane->saveCurrentContent();
    pane->closeCurrentFile(false, true);
    EXPECT_EQ(readFile(sourcePath("Latin.md")), latin1);

    openFile("Latin.md");
    source.write("Latin.md", "caf\xc3\xa9");
    QTest::mouseClick(pane->retryView()->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return note() != nullptr; }));
    EXPECT_EQ(textView()->string(), QStringLiteral(u"café"));
    EXPECT_EQ(pane->retryView(), nullptr);
}

// Nothing here ever downloads a cloud placeholder: the note fails with Retry
// instead of waiting for ever.
TEST_F(MainViewControllerTests, CloudPlaceholderFailsWithRetry) {
    source.write(".Remote.md.icloud", "placeholder");
    openFile("Remote.md");
    ASSERT_NE(pane->retryView(), nullptr);
    EXPECT_NE(pane->retryView()->retryButton(), nullptr);
}

TEST_F(MainViewControllerTests, OpeningAnotherItemWhileLoadingShowsOnlyTheLast) {
    // Long enough to be prepared in the background, so its read takes a while.
    source.write("Long.md", QByteArray(1'200'000, 'a'));
    source.write("Short.md", "short");
    pane->open(TreeItem(fileModel("Long.md")));
    pane->open(TreeItem(fileModel("Short.md")));
    ASSERT_TRUE(waitUntil([this] { return note() != nullptr; }));
    const auto generation = pane->loadGeneration();
    // Let the long read finish and arrive late.
    QTest::qWait(0);
    ASSERT_TRUE(waitUntil([] {
        QCoreApplication::processEvents();
        return QThreadPool::globalInstance()->activeThreadCount() == 0;
    }));
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->childControllers().size(), 1u);
    EXPECT_EQ(textView()->string(), "short");
    EXPECT_EQ(pane->loadGeneration(), generation);
}

// A note long enough to be prepared off the main thread (its storage and
// outline) opens from that preparation styled and ready to type. The editor
// adopts a copy of the prepared outline; reading its headings used to pull
// them from under the styling pass and crash.
TEST_F(MainViewControllerTests, ALongNoteOpensFromItsPreparedTextStyledAndTakesTyping) {
    QByteArray text;
    while (text.size() < 1'200'000) {
        text += "## Section\n\nSome **bold** words in a paragraph.\n\n";
    }
    source.write("Long.md", text);
    openFile("Long.md");
    ASSERT_NE(note(), nullptr);
    NoteTextView& editor = *textView();
    ASSERT_EQ(editor.string(), QString::fromUtf8(text));
    ASSERT_TRUE(editor.editorOutline().outline());
    const QVariant font = editor.textStorage()
                              ->attribute(AttributeName::Font, text.indexOf("bold"))
                              .value_or(QVariant());
    EXPECT_TRUE(font.value<QFont>().bold());

    editor.setSelectedRange(Range(0, 0));
    editor.insertText(QStringLiteral("x"));
    EXPECT_TRUE(editor.string().startsWith(QStringLiteral("x## Section")));
    EXPECT_EQ(editor.editorOutline().outline()->text(), editor.string());
}

TEST_F(MainViewControllerTests, ReselectingTheOpenItemOnlyRebinds) {
    source.write("Plan.md", "text");
    openFile("Plan.md");
    NoteViewController* shown = note();
    const auto generation = pane->loadGeneration();
    auto again = fileModel("Plan.md");
    pane->open(TreeItem(again));
    EXPECT_EQ(note(), shown);
    EXPECT_EQ(note()->fileModel(), again);
    EXPECT_EQ(pane->loadGeneration(), generation);
}

TEST_F(MainViewControllerTests, TypingWritesOnceAfterTheLastKey) {
    source.write("Plan.md", "");
    openFile("Plan.md");
    FileWriteCounter writes(source.path(), "Plan.md");
    type("abc");
    // Typed from a timer due before the save's, so the pause ends before the
    // save however late a busy machine runs them.
    bool typed = false;
    QTimer::singleShot(saveDelay / 3, Qt::PreciseTimer, [&] {
        type("def");
        typed = true;
    });
    ASSERT_TRUE(waitUntil([&] { return typed; }));
    ASSERT_TRUE(waitForFile("Plan.md", "abcdef"));
    EXPECT_FALSE(note()->shouldSaveData());
    EXPECT_EQ(writes.count(), 1);
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(MainViewControllerTests, FailedSaveAlertsAndKeepsTheNoteDirty) {
    source.write("Plan.md", "");
    openFile("Plan.md");
    // A folder where the note was: no write can replace it.
    ASSERT_TRUE(QFile::remove(sourcePath("Plan.md")));
    ASSERT_TRUE(QDir(source.path()).mkdir("Plan.md"));
    type("x");
    ASSERT_TRUE(waitUntil([this] { return !alerts.isEmpty(); }));
    EXPECT_EQ(alerts.front(), "Unable to Save File");
    EXPECT_TRUE(note()->shouldSaveData());

    // Leaving would lose the edit: the note stays while it cannot be written.
    source.write("Other.md", "other");
    NoteViewController* shown = note();
    pane->open(TreeItem(fileModel("Other.md")));
    EXPECT_EQ(note(), shown);
    EXPECT_EQ(textView()->string(), "x");

    // Once the place is free again, the next save writes the edit.
    ASSERT_TRUE(QDir(source.path()).rmdir("Plan.md"));
    note()->saveChanges();
    EXPECT_EQ(readFile(sourcePath("Plan.md")), "x");
    EXPECT_FALSE(note()->shouldSaveData());
}

// At a termination no alert waits for an answer, and what cannot be written
// goes to the draft; a secret note's text never does, as the draft would
// hold it unsealed.
TEST_F(MainViewControllerTests, ATerminationNeverKeepsASecretNotesTextUnsealed) {
    source.write("Secret.md", "secret words");
    openFile("Secret.md");
    setupAnswers = {{"pw", "pw"}};
    enableSecretContent();
    ASSERT_TRUE(pane->isSecretContentUnlocked());
    // A folder where the note was: no write can replace it.
    ASSERT_TRUE(QFile::remove(sourcePath("Secret.md")));
    ASSERT_TRUE(QDir(source.path()).mkdir("Secret.md"));
    type(" and more");
    const qsizetype alertsBefore = alerts.size() + secretAlerts.size();

    pane->saveContentAtTermination();
    EXPECT_EQ(alerts.size() + secretAlerts.size(), alertsBefore);
    EXPECT_TRUE(note()->shouldSaveData());
    EXPECT_FALSE(QFile::exists(QDir(support.path()).filePath("Draft.md")));
}

TEST_F(MainViewControllerTests, LeavingANoteWritesItsEdits) {
    source.write("Plan.md", "");
    source.write("Other.md", "other");
    ASSERT_TRUE(QDir(source.path()).mkdir("Folder"));

    openFile("Plan.md");
    type("one");
    // Selecting a plain folder closes the note: its edits are written first.
    pane->open(
        TreeItem(FolderModel::create(QUrl::fromLocalFile(sourcePath("Folder")), {}, false, false)));
    EXPECT_EQ(readFile(sourcePath("Plan.md")), "one");
    ASSERT_NE(note(), nullptr);
    EXPECT_TRUE(note()->isDraft());

    openFile("Plan.md");
    textView()->setSelectedRange(Range(3, 0));
    type("two");
    openFile("Other.md");
    EXPECT_EQ(readFile(sourcePath("Plan.md")), "onetwo");
}

// Another program deleted the open note (a file manager, `git checkout`, a
// sync client carrying a deletion over), or the file the open note links to:
// clicking elsewhere wrote it back although nothing was typed, undoing the
// deletion. Only text that is on no disk goes back where the note was, and
// the notice says which of the two leaving does, from the first key on. On an
// overlay whose layers lie on two file systems (a live session), whose files
// report another device than their folders, a deleted note is as gone, and
// not on a drive that is away.
TEST_F(MainViewControllerTests, AGoneNoteIsWrittenBackOnlyWithTextTypedSinceItWasRead) {
    source.write("Other.md", "other");
    ASSERT_TRUE(QDir(source.path()).mkdir("Notes"));
    ASSERT_TRUE(QFile::link("Notes/Plan.md", sourcePath("Plan link.md")));
    const UnpluggableDrive overlay(sourcePath("Live"),
                                   UnpluggableDrive::Kind::overlayOfTwoFileSystems);
    const struct {
        const char* name;
        const char* opened;
        const char* file;
        bool onOverlay;
    } places[] = {{"in a folder", "Plan.md", "Plan.md", false},
                  {"a link to a note in another folder", "Plan link.md", "Notes/Plan.md", false},
                  {"on an overlay of two file systems", "Live/Plan.md", "Live/Plan.md", true}};
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        if (place.onOverlay && !overlay.skipReason().isEmpty()) {
            GTEST_SKIP() << "no overlay: " << overlay.skipReason().toStdString();
        }
        const QString opened = sourcePath(place.opened);
        const QString name = QFileInfo(opened).fileName();
        for (const QString typed : {"", "typed "}) {
            SCOPED_TRACE(typed.toStdString());
            source.write(place.file, "# Plan\n");
            openFile(place.opened);
            ASSERT_TRUE(QFile::remove(sourcePath(place.file)));
            ASSERT_TRUE(waitUntil([&] { return noticeText().contains(name); }));
            EXPECT_TRUE(noticeText().contains("was deleted or moved away by another program. Its "
                                              "text is still here; as nothing of it is unsaved, "
                                              "leaving the note closes it without writing it back"))
                << noticeText().toStdString();
            if (!typed.isEmpty()) {
                type(typed);
                EXPECT_TRUE(noticeText().contains("will be written back to its old place when you "
                                                  "leave the note"))
                    << noticeText().toStdString();
            }

            openFile("Other.md");
            EXPECT_EQ(textView()->string(), "other");
            EXPECT_EQ(QFile::exists(opened), !typed.isEmpty());
            if (!typed.isEmpty()) {
                EXPECT_EQ(readFile(opened), typed.toUtf8() + "# Plan\n");
            }
        }
    }
    EXPECT_TRUE(QFileInfo(sourcePath("Plan link.md")).isSymLink());
    EXPECT_TRUE(alerts.isEmpty());
}

// The notes are on a drive mounted at a folder (a USB stick in fstab, a FUSE
// mount, a folder of the same disk bound there), and it was unplugged while a
// note on it was open, or a note elsewhere that is a link to one on it:
// typing and leaving the note wrote it onto the empty mount point, on the
// system disk, where the drive hides it once it is back. Nothing is written
// onto another file system, or into the folder an unmounted drive left,
// whether the mount point is left empty or another drive is mounted there:
// the text is kept in the draft, the notice says so, and it goes to the note
// once the drive is back with it, whether the note is open then or not:
// leaving it loses nothing.
TEST_F(MainViewControllerTests, ANoteWhoseDriveIsAwayIsKeptInTheDraftUntilTheDriveIsBack) {
    using Kind = UnpluggableDrive::Kind;
    const QString draft = support.path() + "/Draft.md";
    const struct {
        const char* name;
        Kind kind;
        const char* note;
        // Where a link to the note is made and opened, in the source folder
        // beside the drive; the note itself is opened when empty.
        const char* link;
        bool otherDriveInPlace;
    } rows[] = {
        {"at the drive's root", Kind::ownFileSystem, "Plan.md", "", false},
        {"in a folder of the drive", Kind::ownFileSystem, "Notes/Trip.md", "", false},
        {"another drive mounted in its place", Kind::ownFileSystem, "Plan.md", "", true},
        {"a folder of the same disk bound there", Kind::folderOfTheSameDisk, "Notes/Trip.md", "",
         false},
        {"through a link to the note", Kind::ownFileSystem, "Notes/Trip.md", "Trip.md", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto drive = mountSourceDrive(row.kind);
        if (!drive->skipReason().isEmpty()) {
            GTEST_SKIP() << "no drive to unplug: " << drive->skipReason().toStdString();
        }
        const QString mountPoint = section->path();
        const QString path = mountPoint + "/" + row.note;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("# Note\n") == 7);
        }
        const QString opened = *row.link ? sourcePath(row.link) : path;
        if (*row.link) {
            ASSERT_TRUE(QFile::link(path, opened));
        }
        pane->open(TreeItem(FileModel::create(QUrl::fromLocalFile(opened))));
        ASSERT_TRUE(waitUntil([&] { return note() && textView()->string() == "# Note\n"; }));
        ASSERT_EQ(drive->unplug(), QString());
        std::optional<UnpluggableDrive> otherDrive;
        if (row.otherDriveInPlace) {
            otherDrive.emplace(mountPoint);
            ASSERT_EQ(otherDrive->skipReason(), QString());
        }
        ASSERT_TRUE(waitUntil([this] { return noticeText().contains("is not there"); }))
            << noticeText().toStdString();
        textView()->setSelectedRange(Range(7, 0));
        type("typed");
        ASSERT_TRUE(waitUntil([&] { return readFile(draft) == "# Note\ntyped"; }));
        EXPECT_TRUE(noticeText().contains(draft)) << noticeText().toStdString();
        // What is typed meanwhile follows into the draft.
        type("!");
        ASSERT_TRUE(waitUntil([&] { return readFile(draft) == "# Note\ntyped!"; }));

        pane->closeCurrentFile(false, true);
        EXPECT_EQ(pane->fileModel(), nullptr);
        EXPECT_TRUE(
            QDir(mountPoint).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        EXPECT_EQ(readFile(draft), "# Note\ntyped!");
        EXPECT_TRUE(noticeText().contains(draft)) << noticeText().toStdString();
        EXPECT_TRUE(alerts.isEmpty()) << alerts.join(", ").toStdString();

        otherDrive.reset();
        ASSERT_EQ(drive->plugIn(), QString());
        ASSERT_TRUE(waitUntil([&] { return readFile(path) == "# Note\ntyped!"; }));
        EXPECT_TRUE(waitUntil([&] { return !QFile::exists(draft); }));
        EXPECT_EQ(QFileInfo(opened).isSymLink(), *row.link != '\0');
        pane->closeCurrentFile(false, true);
    }
}

// A save that fails leaves the note's text on no disk whole: a crash or a
// kill then lost it. It is kept in the draft, after the draft's own text,
// until a save of the note succeeds; each failure replaces the copy of the
// one before, and a save that succeeds at once keeps nothing.
TEST_F(MainViewControllerTests, TextThatCannotBeSavedWaitsInTheDraftUntilASaveSucceeds) {
    support.write("Draft.md", "an earlier draft");
    pane.reset();
    pane = std::make_unique<MainViewController>(environment());
    pane->view()->resize(600, 400);
    source.write("Plan.md", "");
    openFile("Plan.md");
    type("a");
    ASSERT_TRUE(waitForFile("Plan.md", "a"));
    EXPECT_EQ(support.read("Draft.md"), "an earlier draft");

    // A folder where the note was: no write can replace it.
    ASSERT_TRUE(QFile::remove(sourcePath("Plan.md")));
    ASSERT_TRUE(QDir(source.path()).mkdir("Plan.md"));
    for (const QString typed : {"b", "c"}) {
        const qsizetype alertsBefore = alerts.size();
        type(typed);
        ASSERT_TRUE(waitUntil([&] { return alerts.size() > alertsBefore; }));
        EXPECT_EQ(support.read("Draft.md"), "an earlier draft\n\n" + textView()->string().toUtf8());
    }

    ASSERT_TRUE(QDir(source.path()).rmdir("Plan.md"));
    note()->saveChanges();
    EXPECT_EQ(readFile(sourcePath("Plan.md")), "abc");
    EXPECT_EQ(support.read("Draft.md"), "an earlier draft");
}

TEST_F(MainViewControllerTests, TrashingTheOpenNoteClosesItWithoutWriting) {
    source.write("Plan.md", "kept");
    openFile("Plan.md");
    type("x");
    ASSERT_TRUE(QFile::remove(sourcePath("Plan.md")));
    pane->handleItemTrashed(QUrl::fromLocalFile(sourcePath("Plan.md")));
    ASSERT_TRUE(note()->isDraft());
    ASSERT_TRUE(waitForTimersDueWithin(saveDelay * 2));
    EXPECT_FALSE(QFile::exists(sourcePath("Plan.md")));
}

TEST_F(MainViewControllerTests, OutsideChangesReloadButOwnSavesDoNot) {
    source.write("Plan.md", "first");
    openFile("Plan.md");
    NoteViewController* shown = note();
    source.write("Plan.md", "changed elsewhere");
    ASSERT_TRUE(waitUntil([this] { return textView()->string() == "changed elsewhere"; }));

    textView()->setSelectedRange(Range(0, 0));
    type(">");
    ASSERT_TRUE(waitForFile("Plan.md", ">changed elsewhere"));
    const auto date = shown->modifiedDate();
    pane->refreshContentFromDisk();
    EXPECT_EQ(shown->modifiedDate(), date);
    EXPECT_EQ(textView()->string(), ">changed elsewhere");
}

TEST_F(MainViewControllerTests, DraftIsKeptAndSavedAsANamedNote) {
    pane->showDraftEditor();
    ASSERT_NE(note(), nullptr);
    ASSERT_TRUE(note()->isDraft());
    type("## Plan.");
    QTest::keyClick(textView(), Qt::Key_Return);
    type("body");
    pane->saveCurrentContent();
    EXPECT_EQ(support.read("Draft.md"), "## Plan.\nbody");

    // A new pane starts with the kept draft.
    pane.reset();
    pane = std::make_unique<MainViewController>(environment());
    pane->view()->resize(600, 400);
    pane->showDraftEditor();
    EXPECT_EQ(textView()->string(), "## Plan.\nbody");

    pane->saveDocument();
    EXPECT_EQ(readFile(sourcePath("Plan.md")), "## Plan.\nbody");
    EXPECT_FALSE(QFile::exists(support.path() + "/Draft.md"));
    ASSERT_NE(pane->fileModel(), nullptr);
    EXPECT_FALSE(note()->isDraft());

    // The same title again counts up.
    pane->closeCurrentFile(false, true);
    ASSERT_TRUE(note()->isDraft());
    type("## Plan.");
    pane->saveDocument();
    EXPECT_TRUE(QFile::exists(sourcePath("Plan.1.md")));
}

// The first source lies on a drive that is not plugged in: saving a draft
// makes no folder at its path, says it could not save, and keeps the draft.
TEST_F(MainViewControllerTests, ADraftIsNotSavedWhereTheFirstSourcesFolderIsMissing) {
    const QString stick = source.path() + "/Stick";
    section = std::make_shared<SectionModel>(QStringLiteral("stick"), QStringLiteral("Stick"),
                                             stick + "/Notes", std::nullopt, true);
    pane->showDraftEditor();
    type("## Plan.");
    pane->saveDocument();
    EXPECT_FALSE(QFileInfo::exists(stick));
    EXPECT_EQ(alerts, QStringList{"Unable to Save File"});
    EXPECT_TRUE(note()->isDraft());
    EXPECT_EQ(textView()->string(), "## Plan.");
}

TEST_F(MainViewControllerTests, CommandsWithoutASuitableChildAnswerFalse) {
    source.write("data.bin", QByteArray("a\0b", 3));
    openFile("data.bin");
    EXPECT_FALSE(pane->canZoomIn());
    EXPECT_FALSE(pane->canToggleSecretContent());
    EXPECT_FALSE(pane->lockSecretContent());
    EXPECT_FALSE(pane->isShowingNote());
    pane->zoomIn();
    pane->setSecretContentEnabled(true);
    EXPECT_TRUE(secretAlerts.isEmpty());
}

} // namespace
} // namespace quillmar::test
