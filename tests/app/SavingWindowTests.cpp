// Saving a note as a person sees it in the window, on the drives people keep
// notes on: what is typed reaches the disk, whatever the file system, sync
// tools or the shell do to the file meanwhile, and a save that cannot be
// made loses nothing without asking.
#include "ApplicationFixture.h"
#include "WindowInput.h"
#include "app/MainMenu.h"
#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "documents/PaneNoticeView.h"
#include "editor/NoteTextView.h"
#include "platform/core/UnprivilegedFileAccess.h"
#include "sidebar/outline/SpaceOutline.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "storage/FileModel.h"
#include "storage/PathReturnWatcher.h"
#include "storage/SourceService.h"
#include "support/DevicesByUuid.h"
#include "support/ExfatDrive.h"
#include "support/LimitedFileSystem.h"
#include "support/UnpluggableDrive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSemaphore>
#include <QStorageInfo>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <atomic>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmar::test {
namespace {

// `touch` from a shell: a later modification time, the same bytes.
void touchFromShell(const QString& path) {
    QProcess touch;
    touch.start("touch", {"-d", "+10 seconds", path});
    ASSERT_TRUE(touch.waitForFinished(hangGuardMs));
    ASSERT_EQ(touch.exitCode(), 0);
}

// The conflict copies of the note called name in folder, with or without the
// counter a copy made in the same second as another gets.
QStringList copiesOfNote(const QString& folder, const QString& name) {
    const QFileInfo note(name);
    const QString copy = note.completeBaseName() + " (conflict *)";
    return QDir(folder).entryList({copy + "." + note.suffix(), copy + ".*." + note.suffix()},
                                  QDir::Files, QDir::Name);
}

// Whether the widget shows anything a person could see: it is not one colour
// all over.
bool drawsSomething(QWidget& widget) {
    const QImage image = widget.grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != image.pixel(0, 0)) {
                return true;
            }
        }
    }
    return false;
}

// Holds each save below a folder right before its new file takes the note's
// name, on the thread that writes, until the test opens the gate. A write on
// the main thread is never held, as nothing could open the gate then: it is
// noted instead.
class SaveWriteGate {
public:
    explicit SaveWriteGate(const QString& folder)
        : beforeExchange_(folder, [this] { hold(); }) {}
    ~SaveWriteGate() { open(); }
    SaveWriteGate(const SaveWriteGate&) = delete;
    SaveWriteGate& operator=(const SaveWriteGate&) = delete;

    // A write waits at the gate, or one ran on the main thread.
    bool waitForAWrite() {
        return waitUntil([&] { return isHolding_ || wroteOnMainThread_; });
    }
    bool isHolding() const { return isHolding_; }
    bool wroteOnMainThread() const { return wroteOnMainThread_; }
    void open() {
        if (!std::exchange(isOpen_, true)) {
            gate_.release();
        }
    }

private:
    void hold() {
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            wroteOnMainThread_ = true;
            return;
        }
        isHolding_ = true;
        gate_.acquire();
        gate_.release();
        isHolding_ = false;
    }

    QSemaphore gate_;
    std::atomic<bool> isHolding_ = false;
    std::atomic<bool> wroteOnMainThread_ = false;
    bool isOpen_ = false;
    BeforeEachExchange beforeExchange_;
};

class SavingWindowTest : public ApplicationFixture {
protected:
    // Launches, clicks the note in the sidebar and waits until the editor
    // shows its text; null when it does not.
    NoteTextView* openNote(const QUrl& url) {
        launch();
        if (!clickInOutline(url)) {
            return nullptr;
        }
        MainViewController& pane = app().mainViewController();
        const QString text = QString::fromUtf8(readFile(url));
        if (!waitUntil([&] {
                return pane.shownNote() && pane.shownNote()->fileModel() &&
                       pane.shownNote()->textView()->string() == text;
            })) {
            return nullptr;
        }
        return pane.shownNote()->textView();
    }

    // Clicks the row of the item in the sidebar, opening the folder of the
    // notes folder that holds it; false when it has none.
    bool clickInOutline(const QUrl& url) {
        SpaceOutline& outline = app().spaceOutline();
        if (const QString folder = QFileInfo(url.toLocalFile()).path(); folder != notesFolder()) {
            if (!waitUntil([&] { return shownOutlineRow(outline, folder).isValid(); })) {
                return false;
            }
            outline.expand(shownOutlineRow(outline, folder));
        }
        const auto rowOfItem = [&] {
            for (const QModelIndex& index : outline.outlineModel()->allIndexes()) {
                if (const auto file = outline.outlineModel()->file(index);
                    file && file->url() == url) {
                    return index;
                }
            }
            return QModelIndex();
        };
        if (!waitUntil([&] { return rowOfItem().isValid(); })) {
            return false;
        }
        outline.scrollTo(rowOfItem());
        QTest::mouseClick(outline.viewport(), Qt::LeftButton, {},
                          outline.visualRect(rowOfItem()).center());
        return true;
    }

    // The paths of the rows selected in the sidebar.
    QStringList selectedInOutline() {
        QStringList paths;
        for (const auto& selected : app().spaceOutline().selectionSnapshot()) {
            paths.append(selected.path);
        }
        return paths;
    }

    bool isShown(const QUrl& url) {
        NoteViewController* note = app().mainViewController().shownNote();
        return note && note->fileModel() && note->fileModel()->url() == url &&
               note->textView()->string() == QString::fromUtf8(readFile(url));
    }

    // Opens the note trip on a stick mounted in the notes folder, with the
    // draft holding text of its own; types "first" and saves it; pulls the
    // stick (pull returns an error, empty on success), and types ", more"
    // while it is away.
    void typeInANoteWhileItsStickIsPulled(const std::function<QString()>& pull, const QUrl& trip) {
        writeFile(".local/share/com.corvantis.Quillmar/Draft.md", "my own draft");
        NoteTextView* text = openNote(trip);
        ASSERT_TRUE(text);
        typeAtEnd(text, "first");
        ASSERT_TRUE(saveAndWaitFor(trip.toLocalFile(), "# Trip\nfirst"));
        const QString failure = pull();
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        ASSERT_TRUE(waitUntil([&] { return noticeText().contains("is not there"); }));
        typeAtEnd(text, ", more");
    }

    // openNote(), and then the notes folder takes no new file from anyone
    // but root (UnprivilegedFileAccess), while the note may be written.
    NoteTextView* openNoteInAFolderThatCannotBeWritten(const QUrl& url) {
        NoteTextView* text = openNote(url);
        for (const QString& folder : {homePath(), homePath() + "/Documents"}) {
            EXPECT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        }
        EXPECT_EQ(::chmod(QFile::encodeName(url.toLocalFile()).constData(), 0666), 0);
        EXPECT_EQ(::chmod(QFile::encodeName(notesFolder()).constData(), 0555), 0);
        return text;
    }

    // Types at the end of the note, as a person who clicked there.
    static void typeAtEnd(NoteTextView* text, const QString& typed) {
        text->setFocus();
        text->setSelectedRange(Range(text->string().size(), 0));
        QTest::keyClicks(text, typed);
    }

    // File ▸ Save, then waits until the note holds bytes and the window has
    // taken in the save.
    bool saveAndWaitFor(const QString& path, const QByteArray& bytes) {
        app().mainMenu().saveDocument->trigger();
        return waitUntil([&] { return readFile(path) == bytes && !isSaving(); });
    }

    bool isSaving() {
        NoteViewController* note = app().mainViewController().shownNote();
        return note && note->hasPendingSave();
    }

    // The notes "Trip (unsaved ...).md" of the Local source.
    static QStringList ownNotesOfTrip() {
        return QDir(SourceService::localFolderPath())
            .entryList({"Trip (unsaved *).md"}, QDir::Files, QDir::Name);
    }

    QString noticeText() {
        MainViewController& pane = app().mainViewController();
        return pane.notice() && pane.notice()->isVisible() ? pane.notice()->messageLabel()->text()
                                                           : QString();
    }

    // What the notices of the main pane say, oldest first.
    QStringList noticeTexts() {
        QStringList texts;
        for (PaneNoticeView* notice : app().mainViewController().notices()) {
            texts.append(notice->messageLabel()->text());
        }
        return texts;
    }

    // Clicks the close button of the notice that says text; false when none
    // does.
    bool closeNotice(const QString& text) {
        for (PaneNoticeView* notice : app().mainViewController().notices()) {
            if (notice->messageLabel()->text() == text) {
                QTest::mouseClick(notice->closeButton(), Qt::LeftButton);
                return true;
            }
        }
        return false;
    }

    QString draftPath() const {
        return homePath() + "/.local/share/com.corvantis.Quillmar/Draft.md";
    }

    // typeInANoteWhileItsStickIsPulled() with Trip.md on the stick, then a
    // click on the note Home.md, where the notice says that the text of Trip
    // waits in the draft; the person closes that notice or not. They type in
    // Home while another program writes it, and the save keeps that version
    // as a conflict copy: its path.
    void keepAConflictCopyWhileAStickNotesTextWaits(ExfatDrive& drive, bool closesTheWaitNotice,
                                                    QString& copy) {
        const QUrl home = writeFile("Documents/Quillmar/Home.md", "# Home\n");
        const QUrl trip = writeFile("Documents/Quillmar/Stick/Trip.md", "# Trip\n");
        ASSERT_NO_FATAL_FAILURE(
            typeInANoteWhileItsStickIsPulled([&] { return drive.unmount(); }, trip));
        ASSERT_TRUE(clickInOutline(home));
        ASSERT_TRUE(waitUntil([&] { return isShown(home); }));
        ASSERT_EQ(noticeTexts(), QStringList{textWaitsInTheDraft()});
        if (closesTheWaitNotice) {
            ASSERT_TRUE(closeNotice(textWaitsInTheDraft()));
            ASSERT_TRUE(waitUntil([&] { return noticeTexts().isEmpty(); }));
        }
        const QString path = home.toLocalFile();
        typeAtEnd(app().mainViewController().shownNote()->textView(), "mine");
        replaceByRename(path, "# Home from the phone\n");
        ASSERT_TRUE(saveAndWaitFor(path, "# Home\nmine"));
        ASSERT_TRUE(waitForSavesToSettle(notesFolder()));
        const QStringList copies = copiesOfNote(notesFolder(), "Home.md");
        ASSERT_EQ(copies.size(), 1);
        copy = notesFolder() + "/" + copies[0];
        EXPECT_EQ(readFile(copy), "# Home from the phone\n");
    }

    QString textWaitsInTheDraft() const {
        return "The unsaved text of “Trip.md” is kept in “" + draftPath() +
               "” and is written to the note when its drive is back.";
    }

    static QString homeKeptAsConflictCopy(const QString& copy) {
        return "“Home.md” was changed by another program while you were editing it. Your version "
               "is saved; the other version was kept as “" +
               copy + "”.";
    }

    // Type, another computer's version arrives under the unsaved typing,
    // save, re-mount, type, save, type, quit: every typed word is in the note,
    // the other version in its conflict copy, and no error was shown.
    void typeThroughAnOutsideVersionAndARemount(const QUrl& url,
                                                const std::function<void()>& remount) {
        const QString path = url.toLocalFile();
        NoteTextView* text = openNote(url);
        ASSERT_TRUE(text);
        typeAtEnd(text, "day one");
        ASSERT_TRUE(saveAndWaitFor(path, "# Trip\nday one"));

        typeAtEnd(text, ", day two");
        replaceByRename(path, "# Trip\nfrom the other computer\n");
        ASSERT_TRUE(saveAndWaitFor(path, "# Trip\nday one, day two"));
        ASSERT_TRUE(waitForSavesToSettle(notesFolder()));
        const QStringList copies = copiesOfNote(notesFolder(), "Trip.md");
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(readFile(notesFolder() + "/" + copies[0]), "# Trip\nfrom the other computer\n");
        EXPECT_TRUE(waitUntil([&] {
            return noticeText().contains(notesFolder() + "/" + copies[0]);
        })) << noticeText().toStdString();

        remount();
        typeAtEnd(text, ", day three");
        ASSERT_TRUE(saveAndWaitFor(path, "# Trip\nday one, day two, day three"));
        typeAtEnd(text, ", day four");
        quit();

        EXPECT_EQ(readFile(path), "# Trip\nday one, day two, day three, day four");
        ASSERT_TRUE(waitForSavesToSettle(notesFolder()));
        EXPECT_EQ(copiesOfNote(notesFolder(), "Trip.md"), copies);
        EXPECT_TRUE(alerts.isEmpty()) << alerts.value(0).second.toStdString();
    }

    // Another program rewrites the open note within one tick of the drive's
    // clock at one length, so that its time, size and inode stay what the
    // editor saw: with nothing unsaved the editor shows the new text; under
    // unsaved typing each save keeps the other version as a conflict copy.
    void seeEveryRewriteWithinOneTick(const QUrl& url) {
        const QString path = url.toLocalFile();
        NoteTextView* text = openNote(url);
        ASSERT_TRUE(text);
        rewriteWithinOneTick(path, "# Trip\nday 2\n");
        ASSERT_TRUE(waitUntil([&] { return text->string() == "# Trip\nday 2\n"; }));

        QStringList copies;
        for (const QString word : {"north", "south"}) {
            typeAtEnd(text, word);
            const QByteArray theirs = readFile(path).replace("day", "DAY");
            rewriteWithinOneTick(path, theirs);
            ASSERT_TRUE(saveAndWaitFor(path, text->string().toUtf8()));
            ASSERT_TRUE(waitForSavesToSettle(notesFolder()));
            const QStringList now = copiesOfNote(notesFolder(), "Trip.md");
            ASSERT_EQ(now.size(), copies.size() + 1) << word.toStdString();
            for (const QString& copy : now) {
                if (!copies.contains(copy)) {
                    EXPECT_EQ(readFile(notesFolder() + "/" + copy), theirs);
                    copies.append(copy);
                }
            }
        }
        EXPECT_EQ(readFile(path), "# Trip\nday 2\nnorthsouth");
        EXPECT_TRUE(alerts.isEmpty()) << alerts.value(0).second.toStdString();
    }

    // The open note's file goes from its path and comes back: as the note it
    // was, or changed elsewhere. The notice that it is gone goes with its
    // return, and the typing done meanwhile reaches the disk by itself; a
    // changed file is kept as a conflict copy, as any outside change under
    // unsaved typing, and its notice names the copy.
    void seeTheNoteBackAtItsPath(const QUrl& url, const std::function<void()>& goAway,
                                 const std::function<void()>& comeBack,
                                 const std::optional<QByteArray>& changedElsewhere) {
        const QString path = url.toLocalFile();
        NoteTextView* text = openNote(url);
        ASSERT_TRUE(text);
        goAway();
        // Deleted or moved away, or its drive is not there.
        ASSERT_TRUE(waitUntil([&] { return noticeText().contains("“Trip.md”"); }));
        const QPointer<PaneNoticeView> gone = app().mainViewController().notice();
        typeAtEnd(text, " while away");
        NoteViewController* note = app().mainViewController().shownNote();
        ASSERT_TRUE(waitUntil([&] { return !note->hasPendingSave(); }));
        comeBack();

        ASSERT_TRUE(waitUntil([&] { return !gone || gone->isHidden(); }));
        ASSERT_TRUE(waitUntil([&] { return readFile(path) == "# Trip\n while away"; }));
        ASSERT_TRUE(waitForSavesToSettle(notesFolder()));
        const QStringList copies = copiesOfNote(notesFolder(), "Trip.md");
        if (changedElsewhere) {
            ASSERT_EQ(copies.size(), 1);
            EXPECT_EQ(readFile(notesFolder() + "/" + copies[0]), *changedElsewhere);
            EXPECT_TRUE(waitUntil([&] {
                return noticeTexts().size() == 1 &&
                       noticeTexts()[0].contains(notesFolder() + "/" + copies[0]);
            })) << noticeTexts().join(" | ").toStdString();
        } else {
            EXPECT_TRUE(copies.isEmpty());
            EXPECT_EQ(noticeTexts(), QStringList());
        }
        typeAtEnd(text, ", back");
        EXPECT_TRUE(waitUntil([&] { return readFile(path) == "# Trip\n while away, back"; }));
        EXPECT_TRUE(alerts.isEmpty()) << alerts.value(0).second.toStdString();
    }
};

// On FAT, exFAT and many shared drives two names cannot be exchanged and hard
// links are refused, and a re-mount gives every file a new inode: every save
// failed from then on, and the typing was lost at quit.
TEST_F(SavingWindowTest, OnADriveWithoutHardLinksEveryWordAndTheOtherVersionReachTheDisk) {
    const QUrl url = writeFile("Documents/Quillmar/Trip.md", "# Trip\n");
    const LimitedFileSystem drive(notesFolder());
    typeThroughAnOutsideVersionAndARemount(url, [&] { giveNewInode(url.toLocalFile()); });
}

TEST_F(SavingWindowTest, OnAnExfatDriveEveryWordAndTheOtherVersionReachTheDisk) {
    ExfatDrive drive(homePath() + "/drive.img", notesFolder());
    if (!drive.skipReason().isEmpty()) {
        GTEST_SKIP() << "no exFAT drive: " << drive.skipReason().toStdString();
    }
    ASSERT_EQ(QStorageInfo(notesFolder()).fileSystemType(), "fuseblk");
    const QUrl url = writeFile("Documents/Quillmar/Trip.md", "# Trip\n");
    typeThroughAnOutsideVersionAndARemount(url, [&] {
        const QString failure = drive.remount();
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    });
}

// The delayed save wrote the note, and flushed it to the disk, on the
// window's thread: a key typed as it fired waited up to half a second for a
// slow drive. The write runs off that thread: keys typed while it is held are
// taken at once, stay unsaved, and the next delayed save writes them.
TEST_F(SavingWindowTest, KeysTypedWhileTheDelayedSaveWritesAreTakenAtOnceAndSavedNext) {
    const QUrl url = writeFile("Documents/Quillmar/Trip.md", "# Trip\n");
    const QString path = url.toLocalFile();
    NoteTextView* text = openNote(url);
    ASSERT_TRUE(text);
    NoteViewController* note = app().mainViewController().shownNote();
    SaveWriteGate gate(notesFolder());

    typeAtEnd(text, "first");
    ASSERT_TRUE(gate.waitForAWrite());
    ASSERT_FALSE(gate.wroteOnMainThread());
    typeAtEnd(text, " second");
    EXPECT_EQ(text->string(), "# Trip\nfirst second");
    EXPECT_EQ(readFile(path), "# Trip\n");
    EXPECT_TRUE(note->hasPendingSave());

    gate.open();
    EXPECT_TRUE(waitUntil(
        [&] { return !note->hasPendingSave() && readFile(path) == "# Trip\nfirst second"; }));
    EXPECT_FALSE(note->shouldSaveData());
    EXPECT_TRUE(copiesOfNote(notesFolder(), "Trip.md").isEmpty());
    EXPECT_TRUE(alerts.isEmpty()) << alerts.value(0).second.toStdString();
}

// Another program renames the note while the delayed save writes it: the
// save does not make the note again at its old name; the note follows the
// file, and the typing goes there.
TEST_F(SavingWindowTest, ANoteRenamedWhileItsSaveWritesIsNotMadeAgainAtItsOldName) {
    const QUrl url = writeFile("Documents/Quillmar/Trip.md", "# Trip\n");
    const QString path = url.toLocalFile();
    const QString moved = notesFolder() + "/Journey.md";
    NoteTextView* text = openNote(url);
    ASSERT_TRUE(text);
    NoteViewController* note = app().mainViewController().shownNote();
    SaveWriteGate gate(notesFolder());

    typeAtEnd(text, "first");
    ASSERT_TRUE(gate.waitForAWrite());
    ASSERT_FALSE(gate.wroteOnMainThread());
    ASSERT_TRUE(QFile::rename(path, moved));
    gate.open();

    EXPECT_TRUE(waitUntil([&] {
        return readFile(moved) == "# Trip\nfirst" && !note->hasPendingSave() &&
               note->fileModel()->url().toLocalFile() == moved;
    }));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(note->shouldSaveData());
    EXPECT_TRUE(copiesOfNote(notesFolder(), "Journey.md").isEmpty());
    EXPECT_TRUE(alerts.isEmpty()) << alerts.value(0).second.toStdString();
}

// `touch`, or a sync client writing the note back unchanged, while the person
// types: the same bytes are the same version, so no conflict copy and no
// notice, before the first save and after it.
TEST_F(SavingWindowTest, TouchingTheNoteWhileTypingMakesNoConflictCopy) {
    const QUrl url = writeFile("Documents/Quillmar/Plan.md", "# Plan\n");
    const QString path = url.toLocalFile();
    NoteTextView* text = openNote(url);
    ASSERT_TRUE(text);
    typeAtEnd(text, "first");
    touchFromShell(path);
    ASSERT_TRUE(saveAndWaitFor(path, "# Plan\nfirst"));
    typeAtEnd(text, " second");
    touchFromShell(path);
    ASSERT_TRUE(saveAndWaitFor(path, "# Plan\nfirst second"));

    ASSERT_TRUE(waitForSavesToSettle(notesFolder()));
    EXPECT_TRUE(copiesOfNote(notesFolder(), "Plan.md").isEmpty());
    EXPECT_TRUE(noticeText().isEmpty()) << noticeText().toStdString();
}

// On exFAT, FAT and FUSE file systems, whose times are coarse or cached, a
// note rewritten in place by another program kept the time, size and inode
// the editor had seen: the change was never shown, and the next save wrote
// over it without a copy.
TEST_F(SavingWindowTest, ARewriteWithinOneTickIsShownOrKeptOnAnOrdinaryDrive) {
    seeEveryRewriteWithinOneTick(writeFile("Documents/Quillmar/Trip.md", "# Trip\nday 1\n"));
}

TEST_F(SavingWindowTest, ARewriteWithinOneTickIsShownOrKeptOnADriveWithoutExchange) {
    const QUrl url = writeFile("Documents/Quillmar/Trip.md", "# Trip\nday 1\n");
    const LimitedFileSystem drive(notesFolder());
    seeEveryRewriteWithinOneTick(url);
}

TEST_F(SavingWindowTest, ARewriteWithinOneTickIsShownOrKeptOnAnExfatDrive) {
    ExfatDrive drive(homePath() + "/drive.img", notesFolder());
    if (!drive.skipReason().isEmpty()) {
        GTEST_SKIP() << "no exFAT drive: " << drive.skipReason().toStdString();
    }
    seeEveryRewriteWithinOneTick(writeFile("Documents/Quillmar/Trip.md", "# Trip\nday 1\n"));
}

// A note deleted or moved away by another program stayed "deleted or moved
// away", its saves held, for good, even once it was back where it was.
TEST_F(SavingWindowTest, ANoteMovedBackToItsPathIsWatchedAndSavedAgain) {
    const QUrl url = writeFile("Documents/Quillmar/Trip.md", "# Trip\n");
    const QString away = homePath() + "/Trip.md";
    seeTheNoteBackAtItsPath(
        url, [&] { ASSERT_TRUE(QFile::rename(url.toLocalFile(), away)); },
        [&] { ASSERT_TRUE(QFile::rename(away, url.toLocalFile())); }, std::nullopt);
}

TEST_F(SavingWindowTest, ANoteWrittenAnewAtItsPathIsAnOutsideChange) {
    const QUrl url = writeFile("Documents/Quillmar/Trip.md", "# Trip\n");
    seeTheNoteBackAtItsPath(
        url, [&] { ASSERT_TRUE(QFile::remove(url.toLocalFile())); },
        [&] { replaceByRename(url.toLocalFile(), "# Trip from the phone\n"); },
        "# Trip from the phone\n");
}

TEST_F(SavingWindowTest, ANoteBackWithItsDriveIsWatchedAndSavedAgain) {
    ExfatDrive drive(homePath() + "/drive.img", notesFolder());
    if (!drive.skipReason().isEmpty()) {
        GTEST_SKIP() << "no exFAT drive: " << drive.skipReason().toStdString();
    }
    seeTheNoteBackAtItsPath(
        writeFile("Documents/Quillmar/Trip.md", "# Trip\n"),
        [&] {
            const QString failure = drive.unmount();
            ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        },
        [&] {
            const QString failure = drive.mount();
            ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        },
        std::nullopt);
}

// The notes are on a drive mounted at a fixed folder, as a USB stick is, and
// it was unplugged while a note was open: typing and quitting wrote the note
// onto the empty mount point, on the system disk, where the drive hid it once
// it was back (and a FUSE drive refused to mount over it). The text is kept
// in the draft instead as it is typed, the notice says so, and it goes to the
// note once the drive is back with it.
TEST_F(SavingWindowTest, ANoteWhoseDriveIsUnpluggedWaitsInTheDraftUntilTheDriveIsBack) {
    ExfatDrive drive(homePath() + "/drive.img", notesFolder());
    if (!drive.skipReason().isEmpty()) {
        GTEST_SKIP() << "no exFAT drive: " << drive.skipReason().toStdString();
    }
    const QUrl url = writeFile("Documents/Quillmar/Trip.md", "# Trip\n");
    const QString path = url.toLocalFile();
    NoteTextView* text = openNote(url);
    ASSERT_TRUE(text);
    QString failure = drive.unmount();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    ASSERT_TRUE(waitUntil([&] {
        return noticeText() == "The drive of “Trip.md” is not there. As nothing of its text is "
                               "unsaved, leaving the note closes it without writing anything.";
    })) << noticeText().toStdString();
    typeAtEnd(text, "typed away");

    const QString draft = homePath() + "/.local/share/com.corvantis.Quillmar/Draft.md";
    const QString keptNotice =
        "The drive of “Trip.md” is not there. Its unsaved text is kept in “" + draft +
        "” and is written to the note when the drive is back, whether the note is open then or "
        "not. Discard closes the note and deletes the kept text.";
    ASSERT_TRUE(waitUntil([&] { return noticeText() == keptNotice; }))
        << noticeText().toStdString();
    EXPECT_TRUE(
        QDir(notesFolder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_EQ(readFile(draft), "# Trip\ntyped away");

    failure = drive.mount();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    ASSERT_TRUE(waitUntil([&] { return readFile(path) == "# Trip\ntyped away" && !isSaving(); }));
    EXPECT_FALSE(QFileInfo::exists(draft));
    EXPECT_TRUE(waitUntil([&] { return noticeText().isEmpty(); })) << noticeText().toStdString();

    // Unplugged again, and the person quits: the text stays in the draft,
    // where the notice says it is, with nothing to ask.
    failure = drive.unmount();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    ASSERT_TRUE(waitUntil([&] { return noticeText().contains("is not there"); }));
    typeAtEnd(text, ", then quit");
    EXPECT_TRUE(window().close());
    quit();
    EXPECT_TRUE(quitQuestions.isEmpty());
    EXPECT_EQ(readFile(draft), "# Trip\ntyped away, then quit");
    EXPECT_TRUE(
        QDir(notesFolder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.value(0).second.toStdString();
}

// The person's USB stick holds a folder of their notes, and it was unplugged
// while a note of it was open with typed text: a click on another note did
// nothing while the sidebar showed it chosen, so that nothing else could be
// opened until the stick was back; Save Again did nothing visible, and
// Discard deleted the kept text without a word. The person goes where they
// click, told where the text is kept, and the text goes to the note once the
// stick is back, though the note is not open then.
TEST_F(SavingWindowTest, ANoteWhoseDriveIsAwayCanBeLeftAndItsTextGoesBackWithTheDrive) {
    ExfatDrive drive(homePath() + "/drive.img", notesFolder() + "/Stick");
    if (!drive.skipReason().isEmpty()) {
        GTEST_SKIP() << "no exFAT drive: " << drive.skipReason().toStdString();
    }
    const QUrl home = writeFile("Documents/Quillmar/Home.md", "# Home\n");
    const QUrl trip = writeFile("Documents/Quillmar/Stick/Trip.md", "# Trip\n");
    NoteTextView* text = openNote(trip);
    ASSERT_TRUE(text);
    QString failure = drive.unmount();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    ASSERT_TRUE(waitUntil([&] { return noticeText().contains("is not there"); }));
    typeAtEnd(text, "typed away");
    const QString draft = homePath() + "/.local/share/com.corvantis.Quillmar/Draft.md";
    ASSERT_TRUE(waitUntil([&] { return readFile(draft) == "# Trip\ntyped away"; }));
    const QString kept = "Its unsaved text is kept in “" + draft +
                         "” and is written to the note when the drive is back, whether the note "
                         "is open then or not. Discard closes the note and deletes the kept text.";
    ASSERT_TRUE(waitUntil([&] { return noticeText().endsWith(kept); }))
        << noticeText().toStdString();

    QPushButton* saveAgain = shownButton(window(), "Save Again");
    ASSERT_TRUE(saveAgain);
    QTest::mouseClick(saveAgain, Qt::LeftButton);
    EXPECT_EQ(noticeText(),
              "Nothing was written: the drive of “Trip.md” is still not there. " + kept);

    ASSERT_TRUE(clickInOutline(home));
    ASSERT_TRUE(waitUntil([&] { return isShown(home); }));
    EXPECT_EQ(selectedInOutline(), QStringList{home.toLocalFile()});
    EXPECT_EQ(noticeText(), "The unsaved text of “Trip.md” is kept in “" + draft +
                                "” and is written to the note when its drive is back.");
    EXPECT_EQ(readFile(draft), "# Trip\ntyped away");

    failure = drive.mount();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    ASSERT_TRUE(waitUntil([&] { return readFile(trip) == "# Trip\ntyped away"; }));
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(draft); }));
    EXPECT_FALSE(defaults()->arrayForKey("kept_unsaved_text"));
    // The notice no longer says it will go there.
    EXPECT_EQ(noticeText(),
              "The unsaved text of “Trip.md” was written to the note now that its drive is back.")
        << noticeText().toStdString();
    EXPECT_TRUE(alerts.isEmpty()) << alerts.value(0).second.toStdString();
}

// The same with a quit while the stick is away: the next start showed the
// typed text in the draft, mixed with the draft's own text, and never wrote
// it to the note once the stick was back. It waits there still, and goes to
// the note with the stick; the start's notice then says so (it still said
// the text would go there).
TEST_F(SavingWindowTest, TheTextOfANoteWhoseDriveIsAwayGoesBackWithTheDriveAfterARestart) {
    ExfatDrive drive(homePath() + "/drive.img", notesFolder() + "/Stick");
    if (!drive.skipReason().isEmpty()) {
        GTEST_SKIP() << "no exFAT drive: " << drive.skipReason().toStdString();
    }
    const QString draft = homePath() + "/.local/share/com.corvantis.Quillmar/Draft.md";
    const QUrl trip = writeFile("Documents/Quillmar/Stick/Trip.md", "# Trip\n");
    ASSERT_NO_FATAL_FAILURE(
        typeInANoteWhileItsStickIsPulled([&] { return drive.unmount(); }, trip));
    EXPECT_TRUE(window().close());

    relaunch();
    MainViewController& pane = app().mainViewController();
    ASSERT_TRUE(waitUntil([&] { return pane.shownNote() && pane.shownNote()->isDraft(); }));
    EXPECT_EQ(pane.shownNote()->textView()->string(), "my own draft");
    EXPECT_EQ(noticeText(), "The unsaved text of “Trip.md” from the last run could not be saved "
                            "there; it is kept in “" +
                                draft + "” and is written to the note when its drive is back.");
    EXPECT_EQ(readFile(draft), "my own draft\n\n# Trip\nfirst, more");

    const QString failure = drive.mount();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    ASSERT_TRUE(waitUntil([&] { return readFile(trip) == "# Trip\nfirst, more"; }));
    EXPECT_TRUE(waitUntil([&] { return readFile(draft) == "my own draft"; }));
    EXPECT_EQ(pane.shownNote()->textView()->string(), "my own draft");
    EXPECT_EQ(noticeText(),
              "The unsaved text of “Trip.md” was written to the note now that its drive is back.")
        << noticeText().toStdString();
    EXPECT_TRUE(quitQuestions.isEmpty());
    EXPECT_TRUE(alerts.isEmpty()) << alerts.value(0).second.toStdString();
}

// What another computer did to the note on the stick while its text waited
// for it, and where the stick is mounted once it is back.
struct NoteNotBackWithItsDrive {
    const char* name;
    // Plugs the stick in again at mountedAt, and changes the note on it
    // first; an error, empty on success.
    std::function<QString(ExfatDrive& drive, const QString& mountedAt)> plugIn;
    // The stick comes back while the application runs, the note left;
    // else between a quit and the next start.
    bool whileRunning = false;
    // Why the notice says the note did not take the text.
    QString why;
    // Where the stick is mounted then, below the home folder, and its files
    // with their bytes.
    QString mountedAt;
    QMap<QString, QByteArray> filesOnTheStick;
};

class NoteNotBackWithItsDriveTest : public SavingWindowTest,
                                    public testing::WithParamInterface<NoteNotBackWithItsDrive> {
protected:
    // Whether the sidebar shows a row of the file at path.
    bool isListed(const QString& path) {
        SpaceOutline& outline = app().spaceOutline();
        return std::ranges::any_of(outline.outlineModel()->allIndexes(),
                                   [&](const QModelIndex& row) {
                                       const auto file = outline.outlineModel()->file(row);
                                       return file && file->url() == QUrl::fromLocalFile(path);
                                   });
    }

    // The files on the stick, by name, with their bytes.
    QMap<QString, QByteArray> filesOnTheStick() const {
        const QDir stick(homePath() + "/" + GetParam().mountedAt);
        QMap<QString, QByteArray> files;
        for (const QString& name : stick.entryList(QDir::Files | QDir::Hidden)) {
            files.insert(name, readFile(stick.filePath(name)));
        }
        return files;
    }
};

// The text of a note on a USB stick waited in the draft for the stick, which
// came back without the note where it was, or with another version of it:
// every start said the text would be written to the note when its drive was
// back, and the text was only in Draft.md, shown nowhere. Once the stick is
// back, the text is a note of its own in the Local source, the notice says
// which, the draft holds its own text, the note on the stick stays as it is,
// and the next start has nothing more to say of it.
TEST_P(NoteNotBackWithItsDriveTest, ItsTextGoesToANoteOfItsOwnAndTheNoticeSaysWhich) {
    const NoteNotBackWithItsDrive& row = GetParam();
    ExfatDrive drive(homePath() + "/drive.img", notesFolder() + "/Stick");
    if (!drive.skipReason().isEmpty()) {
        GTEST_SKIP() << "no exFAT drive: " << drive.skipReason().toStdString();
    }
    const QString draft = homePath() + "/.local/share/com.corvantis.Quillmar/Draft.md";
    const QUrl home = writeFile("Documents/Quillmar/Home.md", "# Home\n");
    const QUrl trip = writeFile("Documents/Quillmar/Stick/Trip.md", "# Trip\n");
    ASSERT_NO_FATAL_FAILURE(
        typeInANoteWhileItsStickIsPulled([&] { return drive.unmount(); }, trip));
    if (row.whileRunning) {
        ASSERT_TRUE(clickInOutline(home));
        ASSERT_TRUE(waitUntil([&] { return isShown(home); }));
        ASSERT_TRUE(noticeText().endsWith("is written to the note when its drive is back."))
            << noticeText().toStdString();
    } else {
        EXPECT_TRUE(window().close());
        quit();
    }
    ASSERT_TRUE(readFile(draft).endsWith("# Trip\nfirst, more"));

    const QString failure = row.plugIn(drive, homePath() + "/" + row.mountedAt);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    if (!row.whileRunning) {
        relaunch();
    }
    const auto notice = [&] {
        return ownNotesOfTrip().size() != 1
                   ? QString()
                   : "The unsaved text of “Trip.md” is kept in “" +
                         SourceService::localFolderPath() + "/" + ownNotesOfTrip()[0] +
                         "”: its drive is back, but " + row.why;
    };
    ASSERT_TRUE(waitUntil([&] { return !notice().isEmpty() && noticeText() == notice(); }))
        << noticeText().toStdString();
    const QString ownNote = SourceService::localFolderPath() + "/" + ownNotesOfTrip()[0];
    EXPECT_EQ(readFile(ownNote), "# Trip\nfirst, more");
    EXPECT_TRUE(waitUntil([&] { return isListed(ownNote); }));
    EXPECT_EQ(readFile(draft), "my own draft");
    EXPECT_FALSE(defaults()->arrayForKey("texts_awaiting_drive"));
    MainViewController& pane = app().mainViewController();
    if (!row.whileRunning) {
        ASSERT_TRUE(pane.shownNote() && pane.shownNote()->isDraft());
        EXPECT_EQ(pane.shownNote()->textView()->string(), "my own draft");
    }
    EXPECT_EQ(filesOnTheStick(), row.filesOnTheStick);

    relaunch();
    EXPECT_FALSE(noticeText().contains("Trip.md")) << noticeText().toStdString();
    EXPECT_EQ(ownNotesOfTrip(), QStringList{QFileInfo(ownNote).fileName()});
    EXPECT_EQ(readFile(ownNote), "# Trip\nfirst, more");
    EXPECT_EQ(readFile(draft), "my own draft");
    EXPECT_EQ(filesOnTheStick(), row.filesOnTheStick);
    EXPECT_TRUE(quitQuestions.isEmpty());
    EXPECT_TRUE(alerts.isEmpty()) << alerts.value(0).second.toStdString();
}

// Plugs the stick in at its folder, then changes the note there.
std::function<QString(ExfatDrive&, const QString&)>
plugInAfter(const std::function<bool(const QString& note)>& change) {
    return [change](ExfatDrive& drive, const QString& mountedAt) {
        if (const QString failure = drive.mount(); !failure.isEmpty()) {
            return failure;
        }
        return change(mountedAt + "/Trip.md") ? QString()
                                              : QString("the note could not be changed");
    };
}

QString plugInElsewhere(ExfatDrive& drive, const QString& mountedAt) {
    return drive.mountAt(mountedAt);
}

bool writeAnotherVersion(const QString& note) {
    const QByteArray bytes = "# Trip from the phone\n";
    QFile file(note);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

const QString noteGone = "the note is no longer where it was.";
const QString stickFolder = "Documents/Quillmar/Stick";
const QString elsewhere = "media/STICK";

INSTANTIATE_TEST_SUITE_P(
    Changes, NoteNotBackWithItsDriveTest,
    testing::Values(NoteNotBackWithItsDrive{"RenamedOnTheStick",
                                            plugInAfter([](const QString& note) {
                                                return QFile::rename(note, QFileInfo(note).path() +
                                                                               "/Trip old.md");
                                            }),
                                            false,
                                            noteGone,
                                            stickFolder,
                                            {{"Trip old.md", "# Trip\nfirst"}}},
                    NoteNotBackWithItsDrive{
                        "DeletedOnTheStick",
                        plugInAfter([](const QString& note) { return QFile::remove(note); }),
                        false,
                        noteGone,
                        stickFolder,
                        {}},
                    NoteNotBackWithItsDrive{"ChangedByAnotherProgram",
                                            plugInAfter(writeAnotherVersion),
                                            false,
                                            "another program changed the note meanwhile.",
                                            stickFolder,
                                            {{"Trip.md", "# Trip from the phone\n"}}},
                    NoteNotBackWithItsDrive{"MountedElsewhere",
                                            plugInElsewhere,
                                            false,
                                            noteGone,
                                            elsewhere,
                                            {{"Trip.md", "# Trip\nfirst"}}},
                    NoteNotBackWithItsDrive{"MountedElsewhereWhileTheApplicationRuns",
                                            plugInElsewhere,
                                            true,
                                            noteGone,
                                            elsewhere,
                                            {{"Trip.md", "# Trip\nfirst"}}}),
    [](const testing::TestParamInfo<NoteNotBackWithItsDrive>& info) {
        return std::string(info.param.name);
    });

// Runs until the watchers that wait for a path or a drive have looked at the
// mount table since the last mount, and the main thread has taken what they
// found: they look in turn on one thread, where a mount, signalled at once,
// comes before a wait asked for after it, and what they find reaches the main
// thread in that order.
bool waitForPathWatchersToSeeTheMounts(const QString& anyFile) {
    bool seen = false;
    PathReturnWatcher probe([&] { seen = true; });
    probe.watch(anyFile);
    return waitUntil([&] { return seen; }) && waitForNextTurn();
}

// Sticks take the next free device name. While the stick of a note with
// unsaved text was away, another stick mounted as the device it had, at its
// folder, counted as its return: the text went to a note of its own in the
// Local source under a notice saying its drive was back, and not to the note
// once the stick came. Where the system names devices by the UUIDs of their
// file systems, the other stick is not the note's: the text waits, the notice
// still says it goes to the note when its drive is back, and it does once the
// stick is.
TEST_F(SavingWindowTest, AnotherStickMountedAsTheDeviceOfANotesStickIsNotTakenForIt) {
    const DevicesByUuid devices;
    const QString stickFolder = notesFolder() + "/Stick";
    ASSERT_TRUE(devices.link("2E1F-A0C3", "sdb1"));
    UnpluggableDrive stick(stickFolder, UnpluggableDrive::Kind::ownFileSystem,
                           devices.device("sdb1"));
    if (!stick.skipReason().isEmpty()) {
        GTEST_SKIP() << "no drive to unplug: " << stick.skipReason().toStdString();
    }
    const QString draft = homePath() + "/.local/share/com.corvantis.Quillmar/Draft.md";
    const QUrl home = writeFile("Documents/Quillmar/Home.md", "# Home\n");
    const QUrl trip = writeFile("Documents/Quillmar/Stick/Trip.md", "# Trip\n");
    ASSERT_NO_FATAL_FAILURE(typeInANoteWhileItsStickIsPulled([&] { return stick.unplug(); }, trip));
    ASSERT_TRUE(devices.unlink("2E1F-A0C3"));
    ASSERT_TRUE(clickInOutline(home));
    ASSERT_TRUE(waitUntil([&] { return isShown(home); }));
    const QString waiting = "The unsaved text of “Trip.md” is kept in “" + draft +
                            "” and is written to the note when its drive is back.";
    ASSERT_TRUE(waitUntil([&] { return noticeText() == waiting; })) << noticeText().toStdString();

    {
        ASSERT_TRUE(devices.link("7C55-19B2", "sdb1"));
        UnpluggableDrive otherStick(stickFolder, UnpluggableDrive::Kind::ownFileSystem,
                                    devices.device("sdb1"));
        ASSERT_EQ(otherStick.skipReason(), QString());
        ASSERT_TRUE(waitForPathWatchersToSeeTheMounts(home.toLocalFile()));
        EXPECT_EQ(noticeText(), waiting) << noticeText().toStdString();
        EXPECT_TRUE(ownNotesOfTrip().isEmpty()) << ownNotesOfTrip().join(", ").toStdString();
        EXPECT_EQ(readFile(draft), "my own draft\n\n# Trip\nfirst, more");
        ASSERT_EQ(otherStick.unplug(), QString());
        ASSERT_TRUE(devices.unlink("7C55-19B2"));
    }

    ASSERT_TRUE(devices.link("2E1F-A0C3", "sdb1"));
    ASSERT_EQ(stick.plugIn(), QString());
    ASSERT_TRUE(waitUntil([&] { return readFile(trip) == "# Trip\nfirst, more"; }));
    EXPECT_TRUE(waitUntil([&] { return readFile(draft) == "my own draft"; }));
    EXPECT_EQ(noticeText(),
              "The unsaved text of “Trip.md” was written to the note now that its drive is back.")
        << noticeText().toStdString();
    EXPECT_TRUE(ownNotesOfTrip().isEmpty()) << ownNotesOfTrip().join(", ").toStdString();
    EXPECT_TRUE(alerts.isEmpty()) << alerts.value(0).second.toStdString();
}

// The text of a note on a USB stick waited in the draft, and a save of
// another note kept the version another program had written as a conflict
// copy: each notice took the place of the one showing, so that the person
// was never told of the conflict copy, or of where the text went once the
// stick was back without the note. The notices show one under another, each
// naming its place, until the person closes each; the next start repeats
// none of what they told.
class NoticesOfAStickNoteAndAConflictCopyTest : public SavingWindowTest,
                                                public testing::WithParamInterface<bool> {};

TEST_P(NoticesOfAStickNoteAndAConflictCopyTest, EachStaysUntilThePersonClosesIt) {
    const bool closesTheWaitNotice = GetParam();
    ExfatDrive drive(homePath() + "/drive.img", notesFolder() + "/Stick");
    if (!drive.skipReason().isEmpty()) {
        GTEST_SKIP() << "no exFAT drive: " << drive.skipReason().toStdString();
    }
    QString copy;
    ASSERT_NO_FATAL_FAILURE(
        keepAConflictCopyWhileAStickNotesTextWaits(drive, closesTheWaitNotice, copy));
    const QString conflict = homeKeptAsConflictCopy(copy);
    const QStringList beforeTheStick =
        closesTheWaitNotice ? QStringList{conflict} : QStringList{textWaitsInTheDraft(), conflict};
    EXPECT_TRUE(waitUntil([&] { return noticeTexts() == beforeTheStick; }))
        << noticeTexts().join(" | ").toStdString();

    const QString failure = plugInAfter([](const QString& note) { return QFile::remove(note); })(
        drive, notesFolder() + "/Stick");
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    ASSERT_TRUE(waitUntil([&] { return ownNotesOfTrip().size() == 1; }));
    const QString ownNote = SourceService::localFolderPath() + "/" + ownNotesOfTrip()[0];
    const QString wentToOwnNote = "The unsaved text of “Trip.md” is kept in “" + ownNote +
                                  "”: its drive is back, but the note is no longer where it was.";
    // The notice that said the text waits says where it went; a closed one
    // gives way to a new one.
    const QStringList afterTheStick = closesTheWaitNotice ? QStringList{conflict, wentToOwnNote}
                                                          : QStringList{wentToOwnNote, conflict};
    EXPECT_TRUE(waitUntil([&] { return noticeTexts() == afterTheStick; }))
        << noticeTexts().join(" | ").toStdString();
    EXPECT_EQ(readFile(ownNote), "# Trip\nfirst, more");

    ASSERT_TRUE(closeNotice(conflict));
    EXPECT_TRUE(waitUntil([&] { return noticeTexts() == QStringList{wentToOwnNote}; }))
        << noticeTexts().join(" | ").toStdString();
    // Opening another note leaves it too.
    ASSERT_TRUE(clickInOutline(QUrl::fromLocalFile(copy)));
    ASSERT_TRUE(waitUntil([&] { return isShown(QUrl::fromLocalFile(copy)); }));
    EXPECT_EQ(noticeTexts(), QStringList{wentToOwnNote});

    relaunch();
    ASSERT_TRUE(waitUntil([&] { return app().mainViewController().shownNote(); }));
    EXPECT_EQ(noticeTexts(), QStringList());
    EXPECT_TRUE(alerts.isEmpty()) << alerts.value(0).second.toStdString();
}

INSTANTIATE_TEST_SUITE_P(WaitNotice, NoticesOfAStickNoteAndAConflictCopyTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ClosedByThePerson" : "Showing");
                         });

// The same with a quit while the stick is away: the conflict copy's notice
// had taken the place of the one that said where the text waits; both
// show, and the next start still says where the text waits.
TEST_F(SavingWindowTest, TheNextStartTellsOfAStickNotesTextBesideWhichAConflictCopyWasKept) {
    ExfatDrive drive(homePath() + "/drive.img", notesFolder() + "/Stick");
    if (!drive.skipReason().isEmpty()) {
        GTEST_SKIP() << "no exFAT drive: " << drive.skipReason().toStdString();
    }
    QString copy;
    ASSERT_NO_FATAL_FAILURE(keepAConflictCopyWhileAStickNotesTextWaits(drive, false, copy));
    EXPECT_TRUE(waitUntil([&] {
        return noticeTexts() == QStringList{textWaitsInTheDraft(), homeKeptAsConflictCopy(copy)};
    })) << noticeTexts().join(" | ").toStdString();
    EXPECT_TRUE(window().close());

    relaunch();
    EXPECT_TRUE(waitUntil([&] {
        return noticeTexts() ==
               QStringList{"The unsaved text of “Trip.md” from the last run could not be saved "
                           "there; it is kept in “" +
                           draftPath() + "” and is written to the note when its drive is back."};
    })) << noticeTexts().join(" | ").toStdString();
    EXPECT_TRUE(readFile(draftPath()).endsWith("# Trip\nfirst, more"));
    EXPECT_TRUE(quitQuestions.isEmpty());
    EXPECT_TRUE(alerts.isEmpty()) << alerts.value(0).second.toStdString();
}

// A note whose edits cannot be written stays shown when another note is
// clicked, as the alert says: the sidebar showed the note clicked instead,
// and once the edits were written a click on that note did nothing.
TEST_F(SavingWindowTest, WhileANotesEditsCannotBeWrittenTheSidebarShowsThatNote) {
    const QUrl plan = writeFile("Documents/Quillmar/Plan.md", "# Plan\n");
    const QUrl home = writeFile("Documents/Quillmar/Home.md", "# Home\n");
    NoteTextView* text = openNote(plan);
    ASSERT_TRUE(text);
    MainViewController& pane = app().mainViewController();
    {
        const LimitedFileSystem drive(notesFolder(), LimitedFileSystem::Kind::readOnly);
        typeAtEnd(text, "unsaved words");
        ASSERT_TRUE(clickInOutline(home));
        ASSERT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }));
        EXPECT_EQ(pane.fileModel()->url(), plan);
        EXPECT_EQ(selectedInOutline(), QStringList{plan.toLocalFile()});
    }
    ASSERT_TRUE(saveAndWaitFor(plan.toLocalFile(), "# Plan\nunsaved words"));
    ASSERT_TRUE(clickInOutline(home));
    EXPECT_TRUE(waitUntil([&] { return isShown(home); }));
    EXPECT_EQ(selectedInOutline(), QStringList{home.toLocalFile()});
}

// A drive that turned read-only: the save fails, the message says what failed
// and what to do, the text stays in the editor, and closing the window asks
// before the edits are lost.
TEST_F(SavingWindowTest, ASaveThatCannotBeMadeKeepsTheTextAndQuittingAsksFirst) {
    const QUrl url = writeFile("Documents/Quillmar/Plan.md", "# Plan\n");
    const QString path = url.toLocalFile();
    NoteTextView* text = openNote(url);
    ASSERT_TRUE(text);
    const LimitedFileSystem drive(notesFolder(), LimitedFileSystem::Kind::readOnly);
    typeAtEnd(text, "unsaved words");
    app().mainMenu().saveDocument->trigger();

    ASSERT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }));
    const QString message = alerts[0].second;
    EXPECT_TRUE(message.contains(path)) << message.toStdString();
    EXPECT_TRUE(message.contains("Read-only file system")) << message.toStdString();
    EXPECT_TRUE(message.contains("into a note in another folder")) << message.toStdString();
    EXPECT_EQ(text->string(), "# Plan\nunsaved words");
    EXPECT_EQ(readFile(path), "# Plan\n");

    quitsWithoutUnsavedEdits = false;
    EXPECT_FALSE(window().close());
    ASSERT_EQ(quitQuestions.size(), 1);
    EXPECT_TRUE(quitQuestions[0].second.contains("lost")) << quitQuestions[0].second.toStdString();
    EXPECT_EQ(text->string(), "# Plan\nunsaved words");

    // The question comes once, and the quit tries the save no more.
    quitsWithoutUnsavedEdits = true;
    const qsizetype alertsBefore = alerts.size();
    EXPECT_TRUE(window().close());
    quit();
    EXPECT_EQ(quitQuestions.size(), 2);
    EXPECT_EQ(alerts.size(), alertsBefore + 1);
    EXPECT_EQ(readFile(path), "# Plan\n");
}

// A folder the person may not write (shared with them, or another user's),
// holding a note they may: no file can be made beside the note, and every
// save failed with "Permission denied". The note is written in place.
TEST_F(SavingWindowTest, ANoteInAFolderThatCannotBeWrittenIsSaved) {
    const QUrl url = writeFile("Documents/Quillmar/Plan.md", "A longer first line\n");
    const QString path = url.toLocalFile();
    NoteTextView* text = openNoteInAFolderThatCannotBeWritten(url);
    ASSERT_TRUE(text);
    {
        UnprivilegedFileAccess unprivileged;
        if (!unprivileged.permissionsApply()) {
            GTEST_SKIP() << "running as root without CAP_SETUID: cannot make a folder read-only";
        }
        text->selectAll();
        QTest::keyClicks(text, "Short");
        app().mainMenu().saveDocument->trigger();
        EXPECT_TRUE(waitUntil([&] { return readFile(path) == "Short" || !alerts.isEmpty(); }));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(notesFolder()).constData(), 0755), 0);

    EXPECT_TRUE(alerts.isEmpty()) << alerts.value(0).second.toStdString();
    EXPECT_EQ(readFile(path), "Short");
    EXPECT_TRUE(QDir(notesFolder()).entryList({"*.write-*"}, QDir::Files | QDir::Hidden).isEmpty());
}

// An I/O error in the middle of a save in place (the note is in a folder
// that cannot be written) leaves the note partly rewritten with the typed
// text. The person is told, and the next save writes the whole text: the
// bytes left are the note's own, not another program's.
TEST_F(SavingWindowTest, AfterASaveInPlaceFailsPartWayTheNextSaveWritesTheWholeText) {
    const QUrl url = writeFile("Documents/Quillmar/Plan.md", "# Plan\nfirst draft\n");
    const QString path = url.toLocalFile();
    NoteTextView* text = openNoteInAFolderThatCannotBeWritten(url);
    ASSERT_TRUE(text);
    {
        UnprivilegedFileAccess unprivileged;
        if (!unprivileged.permissionsApply()) {
            GTEST_SKIP() << "running as root without CAP_SETUID: cannot make a folder read-only";
        }
        text->setFocus();
        text->setSelectedRange(Range(0, 0));
        QTest::keyClicks(text, "Today: ");
        {
            const FailingWrite failing(path, 7);
            app().mainMenu().saveDocument->trigger();
            ASSERT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }));
            EXPECT_TRUE(failing.hasFailed());
        }
        EXPECT_EQ(readFile(path), "Today: first draft\n");
        EXPECT_TRUE(alerts[0].second.contains(path)) << alerts[0].second.toStdString();
        EXPECT_TRUE(alerts[0].second.contains("Input/output error"))
            << alerts[0].second.toStdString();

        app().mainMenu().saveDocument->trigger();
        EXPECT_TRUE(waitUntil([&] {
            return (readFile(path) == "Today: # Plan\nfirst draft\n" && !isSaving()) ||
                   alerts.size() > 1;
        }));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(notesFolder()).constData(), 0755), 0);

    EXPECT_EQ(alerts.size(), 1) << alerts.value(1).second.toStdString();
    EXPECT_EQ(readFile(path), "Today: # Plan\nfirst draft\n");
    EXPECT_FALSE(app().mainViewController().shownNote()->shouldSaveData());
}

// The desktop ends the application (SIGTERM, see the termination tests) while
// the note's edits cannot be saved: no alert waits for an answer that nobody
// gives. The text goes into the draft, after what the draft held, and the
// next start shows it there, and says once why it is there (it said
// nothing).
TEST_F(SavingWindowTest, ATerminationKeepsWhatCannotBeSavedInTheDraftForTheNextStart) {
    writeFile(".local/share/com.corvantis.Quillmar/Draft.md", "an earlier draft");
    const QUrl url = writeFile("Documents/Quillmar/Plan.md", "# Plan\n");
    const QString path = url.toLocalFile();
    NoteTextView* text = openNote(url);
    ASSERT_TRUE(text);
    {
        const LimitedFileSystem drive(notesFolder(), LimitedFileSystem::Kind::readOnly);
        typeAtEnd(text, "unsaved words");
        const qsizetype alertsBefore = alerts.size();
        quit();
        EXPECT_EQ(alerts.size(), alertsBefore) << alerts.value(alertsBefore).second.toStdString();
    }
    EXPECT_EQ(readFile(path), "# Plan\n");
    EXPECT_EQ(readFile(homePath() + "/.local/share/com.corvantis.Quillmar/Draft.md"),
              "an earlier draft\n\n# Plan\nunsaved words");

    relaunch();
    MainViewController& pane = app().mainViewController();
    ASSERT_TRUE(waitUntil([&] { return pane.shownNote() && pane.shownNote()->isDraft(); }));
    EXPECT_EQ(pane.shownNote()->textView()->string(), "an earlier draft\n\n# Plan\nunsaved words");
    const QString draft = homePath() + "/.local/share/com.corvantis.Quillmar/Draft.md";
    EXPECT_EQ(noticeText(), "The unsaved text of “Plan.md” from the last run could not be saved "
                            "there; it is kept in “" +
                                draft + "”.");
    // The person closes it with the button it shows, and it stays closed
    // under the notes opened next.
    QToolButton* close = pane.notice()->closeButton();
    EXPECT_TRUE(drawsSomething(*close));
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return noticeText().isEmpty(); }));
    ASSERT_TRUE(clickInOutline(url));
    ASSERT_TRUE(waitUntil([&] { return isShown(url); }));
    EXPECT_EQ(noticeText(), QString());

    relaunch();
    ASSERT_TRUE(waitUntil([&] { return isShown(url); }));
    EXPECT_EQ(noticeText(), QString());
}

} // namespace
} // namespace quillmar::test
