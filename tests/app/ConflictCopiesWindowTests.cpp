// Another program writing the open note while it saves itself, as a person
// meets it in the window: every line lands in the note or in a conflict copy,
// the note goes on taking in later changes, the one notice of its copies
// stays small however many there are, and a copy kept as the application
// ends is named at the next start.
#include "ApplicationFixture.h"
#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "documents/PaneNoticeView.h"
#include "editor/NoteTextView.h"
#include "sidebar/outline/SpaceOutline.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "storage/FileModel.h"
#include "support/ExfatDrive.h"
#include "support/HeldWriter.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTest>
#include <memory>

namespace quillmar::test {
namespace {

// The full paths of the conflict copies of name in folder.
QStringList conflictCopies(const QString& folder, const QString& name) {
    const QFileInfo file(name);
    const QRegularExpression pattern("^" + QRegularExpression::escape(file.completeBaseName()) +
                                     R"( \(conflict \d{4}-\d\d-\d\d \d{6}\)(\.\d+)?\.)" +
                                     QRegularExpression::escape(file.suffix()) + "$");
    QStringList copies;
    for (const QString& entry : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        if (pattern.match(entry).hasMatch()) {
            copies.append(folder + "/" + entry);
        }
    }
    return copies;
}

// Appends text from a shell, as `echo ... >> note` does.
void appendFromShell(const QString& path, const QByteArray& text) {
    QProcess shell;
    shell.start("/bin/sh",
                {"-c", R"(printf '%s' "$1" >> "$2")", "sh", QString::fromUtf8(text), path});
    ASSERT_TRUE(shell.waitForFinished(hangGuardMs));
    ASSERT_EQ(shell.exitCode(), 0);
}

// A shell loop that appends "(outside <n>)" and a line break to a file every
// 10 ms, opening it anew for each line, until the test lets it stop; it then
// says how many lines it wrote.
class SteadyAppender {
public:
    SteadyAppender(const QString& path, QString stopFile)
        : stopFile_(std::move(stopFile)) {
        shell_.start("/bin/sh", {"-c",
                                 "i=0\n"
                                 "while [ ! -e \"$2\" ]; do\n"
                                 "  i=$((i+1)); echo \"(outside $i)\" >> \"$1\" || exit 1\n"
                                 "  sleep 0.01\n"
                                 "done\n"
                                 "echo \"$i\"\n",
                                 "sh", path, stopFile_});
    }
    ~SteadyAppender() { stop(); }

    // Lets it stop and waits for it; how many lines it wrote, -1 on failure.
    int stop() {
        if (shell_.state() != QProcess::NotRunning) {
            QFile(stopFile_).open(QIODevice::WriteOnly);
            shell_.waitForFinished(hangGuardMs);
            written_ =
                shell_.exitCode() == 0 ? shell_.readAllStandardOutput().trimmed().toInt() : -1;
        }
        return written_;
    }

private:
    QString stopFile_;
    QProcess shell_;
    int written_ = -1;
};

class ConflictCopiesWindowTest : public ApplicationFixture {
protected:
    // Mounts an exFAT drive at the notes folder; false (with the test
    // skipped) where none can be had.
    bool mountExfatDrive() {
        drive_ = std::make_unique<ExfatDrive>(homePath() + "/drive.img", notesFolder());
        if (!drive_->skipReason().isEmpty()) {
            return false;
        }
        EXPECT_EQ(QStorageInfo(notesFolder()).fileSystemType(), "fuseblk");
        return true;
    }

    // Opens the note from the sidebar and puts the caret at its end.
    NoteTextView* showNote(const QUrl& url) {
        SpaceOutline& outline = app().spaceOutline();
        QModelIndex row;
        const bool listed = waitUntil([&] {
            for (const QModelIndex& index : outline.outlineModel()->allIndexes()) {
                if (const auto file = outline.outlineModel()->file(index);
                    file && file->url() == url) {
                    row = index;
                }
            }
            return row.isValid();
        });
        if (!listed) {
            return nullptr;
        }
        outline.scrollTo(row);
        QTest::mouseClick(outline.viewport(), Qt::LeftButton, {}, outline.visualRect(row).center());
        MainViewController& pane = app().mainViewController();
        const QString text = QString::fromUtf8(readFile(url));
        if (!waitUntil([&] {
                return pane.shownNote() && pane.shownNote()->fileModel() &&
                       pane.shownNote()->textView()->string() == text;
            })) {
            return nullptr;
        }
        NoteTextView* view = pane.shownNote()->textView();
        view->setFocus();
        view->setSelectedRange(Range(view->string().size(), 0));
        return view;
    }

    // Types at the end of the note and waits until the note saved itself
    // with it: nothing is unsaved, and the file holds the word.
    bool typeAndWaitForTheAutosave(NoteTextView* text, const QString& word) {
        text->setSelectedRange(Range(text->string().size(), 0));
        QTest::keyClicks(text, word);
        NoteViewController* note = app().mainViewController().shownNote();
        return waitUntil([&] {
            return !note->shouldSaveData() &&
                   QString::fromUtf8(readFile(note->fileModel()->url())).contains(word);
        });
    }

    // The notices of the main pane that name path.
    QList<PaneNoticeView*> noticesNaming(const QString& path) {
        QList<PaneNoticeView*> naming;
        for (PaneNoticeView* notice : app().mainViewController().notices()) {
            if (notice->messageLabel()->text().contains(path)) {
                naming.append(notice);
            }
        }
        return naming;
    }

    // Opens a note that another program holds open, types in it and quits
    // at once, so that the quit's save writes the typing; the program writes
    // on afterwards and lets go. The next start names the copy that holds
    // its later lines. Through the menu, the quit saves once more before
    // the application ends, while its window still shows.
    void quitWhileAProgramHoldsTheNote(bool throughTheMenu) {
        const QUrl url = writeFile("Documents/Quillmar/Journal.md", "# Journal\n");
        const QString path = url.toLocalFile();
        launch();
        NoteTextView* text = showNote(url);
        ASSERT_TRUE(text);
        HeldWriter writer(path);
        ASSERT_TRUE(writer.waitUntilOpen());
        QTest::keyClicks(text, "last word");
        if (throughTheMenu) {
            ASSERT_TRUE(app().prepareToQuit());
        }
        quit();
        EXPECT_EQ(readFile(path), "# Journal\nlast word");
        ASSERT_TRUE(writer.append("(after the quit)"));
        ASSERT_TRUE(writer.close());
        ASSERT_TRUE(waitForSavesToSettle(notesFolder()));
        const QStringList copies = conflictCopies(notesFolder(), "Journal.md");
        ASSERT_EQ(copies.size(), 1);
        EXPECT_TRUE(readFile(copies[0]).contains("(after the quit)\n"));

        relaunch();
        EXPECT_TRUE(waitUntil([&] { return noticesNaming(copies[0]).size() == 1; }))
            << app().mainViewController().notices().size() << " notices";
    }

    std::unique_ptr<ExfatDrive> drive_;
};

// `echo >> Journal.md` every 10 ms from a shell while the person types and
// the note saves itself 25 times: every line the shell wrote is in the note
// or in a conflict copy, every typed word in the note, in order; and the one
// notice of the copies names the newest two and how many there are, so that it
// stays a few lines high instead of growing a line with each save.
TEST_F(ConflictCopiesWindowTest, ASteadyAppenderAcross25AutosavesLosesNoLineOnAnExfatDrive) {
    if (!mountExfatDrive()) {
        GTEST_SKIP() << "no exFAT drive: " << drive_->skipReason().toStdString();
    }
    const QUrl url = writeFile("Documents/Quillmar/Journal.md", "# Journal\n");
    const QString path = url.toLocalFile();
    launch();
    NoteTextView* text = showNote(url);
    ASSERT_TRUE(text);

    SteadyAppender appender(path, homePath() + "/stop-appending");
    QStringList typed;
    for (int save = 1; save <= 25; ++save) {
        typed.append(QString(" [typed%1]").arg(save, 2, 10, QChar('0')));
        ASSERT_TRUE(typeAndWaitForTheAutosave(text, typed.last())) << save;
    }
    const int lines = appender.stop();
    ASSERT_GT(lines, 0);
    ASSERT_TRUE(waitForSavesToSettle(notesFolder()));

    const QString saved = QString::fromUtf8(readFile(path));
    ASSERT_TRUE(holdsInOrder(saved, typed));
    const QStringList copies = conflictCopies(notesFolder(), "Journal.md");
    // Nothing is unsaved: what the note took in is on disk too.
    QString everything = saved;
    for (const QString& copy : copies) {
        everything += QString::fromUtf8(readFile(copy));
    }
    for (int line = 1; line <= lines; ++line) {
        EXPECT_TRUE(everything.contains(QString("(outside %1)\n").arg(line))) << line;
    }

    ASSERT_GE(copies.size(), 3) << "the appender met too few saves to fill the notice";
    MainViewController& pane = app().mainViewController();
    ASSERT_TRUE(waitUntil([&] {
        return pane.notices().size() == 1 && pane.notices()[0]->messageLabel()->text().contains(
                                                 QString("%1 conflict copies").arg(copies.size()));
    })) << pane.notices().size()
        << " notices";
    PaneNoticeView* notice = pane.notices()[0];
    const QString told = notice->messageLabel()->text();
    EXPECT_EQ(std::ranges::count_if(
                  copies, [&](const QString& copy) { return told.contains("“" + copy + "”"); }),
              2)
        << told.toStdString();
    EXPECT_LE(notice->height(), pane.view()->height() / 6) << told.toStdString();
    // Every copy is a click away, beside the newest.
    EXPECT_EQ(notice->findChildren<QPushButton*>().size(), 1);
}

// After a save that met a program holding the note open (a shell's `exec
// 3>>Journal.md`), what that program writes goes to the copy, and the notice
// says it was held open. A change made afterwards by another program is taken
// into the note, as on any other drive, rather than going to a second copy at
// the next save.
TEST_F(ConflictCopiesWindowTest, AfterASaveThatMetAHeldNoteTheNoteTakesInTheNextOutsideChange) {
    if (!mountExfatDrive()) {
        GTEST_SKIP() << "no exFAT drive: " << drive_->skipReason().toStdString();
    }
    const QUrl url = writeFile("Documents/Quillmar/Journal.md", "# Journal\n");
    const QString path = url.toLocalFile();
    launch();
    NoteTextView* text = showNote(url);
    ASSERT_TRUE(text);

    HeldWriter writer(path);
    ASSERT_TRUE(writer.waitUntilOpen());
    ASSERT_TRUE(typeAndWaitForTheAutosave(text, " word"));
    ASSERT_TRUE(writer.append("(held line)"));
    QStringList copies;
    ASSERT_TRUE(waitUntil([&] {
        copies = conflictCopies(notesFolder(), "Journal.md");
        return copies.size() == 1 && noticesNaming(copies[0]).size() == 1;
    }));
    EXPECT_TRUE(noticesNaming(copies[0])[0]->messageLabel()->text().contains(
        "was held open by another program"))
        << noticesNaming(copies[0])[0]->messageLabel()->text().toStdString();

    // The holder still has the copy open when the next change comes.
    appendFromShell(path, "(outside line)\n");
    ASSERT_TRUE(waitUntil([&] { return text->string() == "# Journal\n word(outside line)\n"; }))
        << text->string().toStdString();
    ASSERT_TRUE(writer.append("(held line 2)"));
    ASSERT_TRUE(writer.close());
    ASSERT_TRUE(typeAndWaitForTheAutosave(text, "more"));
    EXPECT_EQ(readFile(path), "# Journal\n word(outside line)\nmore");
    ASSERT_TRUE(waitForSavesToSettle(notesFolder()));
    EXPECT_EQ(conflictCopies(notesFolder(), "Journal.md"), copies);
    EXPECT_EQ(readFile(copies[0]), "# Journal\n(held line)\n(held line 2)\n");
}

// A program holds the note open as the application quits, and writes on
// after the quit's save: its later lines are in the copy that save kept
// (settled in the background once the program let go), and the next start
// names that copy.
TEST_F(ConflictCopiesWindowTest, ACopyKeptAsTheApplicationQuitsIsNamedAtTheNextStart) {
    quitWhileAProgramHoldsTheNote(false);
}

TEST_F(ConflictCopiesWindowTest, ACopyKeptAsTheApplicationQuitsIsNamedAtTheNextStartOnExfat) {
    if (!mountExfatDrive()) {
        GTEST_SKIP() << "no exFAT drive: " << drive_->skipReason().toStdString();
    }
    quitWhileAProgramHoldsTheNote(false);
}

TEST_F(ConflictCopiesWindowTest, ACopyKeptAsThePersonQuitsIsNamedAtTheNextStart) {
    quitWhileAProgramHoldsTheNote(true);
}

TEST_F(ConflictCopiesWindowTest, ACopyKeptAsThePersonQuitsIsNamedAtTheNextStartOnExfat) {
    if (!mountExfatDrive()) {
        GTEST_SKIP() << "no exFAT drive: " << drive_->skipReason().toStdString();
    }
    quitWhileAProgramHoldsTheNote(true);
}

} // namespace
} // namespace quillmar::test
