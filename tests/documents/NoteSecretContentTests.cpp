#include "NotePaneFixture.h"
#include "documents/PaneNoticeView.h"
#include "platform/core/NotificationCenter.h"
#include "secret/SecretContentEnvelope.h"
#include "secret/views/SecretContentViewController.h"
#include "storage/Notifications.h"
#include "support/BackgroundPoolGate.h"
#include "support/FileOpenCounter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace quillmar::test {
namespace {

class NoteSecretContentTests : public NotePaneFixture {
protected:
    QByteArray bytes(const QString& name) const { return source.read(name); }

    // Opens a plain note and makes it secret under "pw" through the set-up
    // dialog.
    void openSecretNote(const QByteArray& text) {
        source.write("Secret.md", text);
        openFile("Secret.md");
        setupAnswers = {{"pw", "pw"}};
        enableSecretContent();
        ASSERT_TRUE(pane->isSecretContentUnlocked());
    }

    QString decrypted(const QString& password) const {
        return service.decryptContent(sourcePath("Secret.md"), password).value_or("<failed>");
    }

    // Types a password into the lock screen, presses Return and waits for the
    // unlock's read of the file to end.
    void unlockWith(const QString& password) {
        QLineEdit* field = note()->secretContentViewController()->passwordField();
        field->setText(password);
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([this] { return !note()->isUnlocking(); }));
    }

    QString lockScreenError() const {
        QLabel* label = note()->secretContentViewController()->passwordErrorLabel();
        return label->isVisible() ? label->text() : QString();
    }

    // What a sync tool does to a file it rewrites unchanged: a new
    // modification time, the same bytes. Then the pane's change check.
    void touchSecretNote() {
        const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 3600, 0}};
        ASSERT_EQ(
            ::utimensat(AT_FDCWD, QFile::encodeName(sourcePath("Secret.md")).constData(), times, 0),
            0);
        pane->refreshContentFromDisk();
    }

    // A folder where the note was: no write can replace it.
    void putFolderInPlaceOf(const QString& name) const {
        ASSERT_TRUE(QFile::remove(sourcePath(name)));
        ASSERT_TRUE(QDir(source.path()).mkdir(name));
    }

    QStringList conflictCopies() const {
        return QDir(source.path()).entryList({"Secret (conflict *"}, QDir::Files);
    }

    SecretContentService service;
};

TEST_F(NoteSecretContentTests, SetUpSealsExactlyTheEditorsText) {
    openSecretNote("first");
    EXPECT_TRUE(bytes("Secret.md").startsWith(SecretContentEnvelope::prefix.latin1()));
    EXPECT_EQ(decrypted("pw"), "first");

    // Edits made while unlocked are sealed again, never written in the clear.
    textView()->setSelectedRange(Range(5, 0));
    type(" and more");
    ASSERT_TRUE(waitUntil([this] { return decrypted("pw") == "first and more"; }));
    EXPECT_TRUE(bytes("Secret.md").startsWith(SecretContentEnvelope::prefix.latin1()));
    EXPECT_EQ(decrypted("pw"), textView()->string());
}

TEST_F(NoteSecretContentTests, SetUpAsksAgainUntilThePasswordsAgree) {
    source.write("Plain.md", "text");
    openFile("Plain.md");
    setupAnswers = {{"", ""}, {"a", "b"}, {"p", "p"}};
    enableSecretContent();
    EXPECT_EQ(secretAlerts, QStringList({"Enter a content password.", "Passwords do not match."}));
    EXPECT_TRUE(pane->isSecretContentUnlocked());

    source.write("Other.md", "text");
    openFile("Other.md");
    setupAnswers.clear(); // Cancel.
    pane->setSecretContentEnabled(true);
    EXPECT_FALSE(pane->isSecretContent());
    EXPECT_EQ(bytes("Other.md"), "text");
}

TEST_F(NoteSecretContentTests, SetUpWaitsForEditsThatCannotBeSaved) {
    source.write("Plan.md", "text");
    openFile("Plan.md");
    type("x");
    putFolderInPlaceOf("Plan.md");
    setupAnswers = {{"pw", "pw"}};
    pane->setSecretContentEnabled(true);
    EXPECT_EQ(alerts, QStringList({"Unable to Save File"}));
    EXPECT_FALSE(pane->isSecretContent());
    EXPECT_EQ(setupAnswers.size(), 1) << "the set-up dialog was shown";
}

TEST_F(NoteSecretContentTests, LocksAndUnlocksWithThePassword) {
    openSecretNote("hidden text");
    EXPECT_TRUE(pane->lockSecretContent());
    EXPECT_TRUE(note()->isLocked());
    EXPECT_EQ(textView()->string(), QString());
    EXPECT_FALSE(textView()->isEditable());
    EXPECT_TRUE(note()->secretContentViewController()->view()->isVisible());

    unlockWith("wrong");
    EXPECT_TRUE(note()->isLocked());
    EXPECT_EQ(lockScreenError(), "Incorrect password.");
    EXPECT_EQ(textView()->string(), QString());

    unlockWith("pw");
    EXPECT_FALSE(note()->isLocked());
    EXPECT_EQ(textView()->string(), "hidden text");
    EXPECT_TRUE(textView()->isEditable());
    EXPECT_FALSE(note()->secretContentViewController()->view()->isVisible());
}

// The password check, the decryption, the remembering of the password and
// the showing of the text all work from one read of the file.
TEST_F(NoteSecretContentTests, UnlockingReadsTheFileOnce) {
    openSecretNote("hidden text");
    ASSERT_TRUE(pane->lockSecretContent());
    FileOpenCounter counter(sourcePath("Secret.md"));
    unlockWith("pw");
    ASSERT_FALSE(note()->isLocked());
    EXPECT_EQ(textView()->string(), "hidden text");
    EXPECT_EQ(counter.opens(), 1);
}

TEST_F(NoteSecretContentTests, InactivityLockRequestLocksTheShownNote) {
    openSecretNote("hidden");
    NotificationCenter::defaultCenter().post(
        QString(notifications::secretContentAutoLockRequested));
    EXPECT_TRUE(note()->isLocked());
    EXPECT_EQ(decrypted("pw"), "hidden");
}

TEST_F(NoteSecretContentTests, LockWritesPendingEditsAndRefusesWhenTheyFail) {
    openSecretNote("text");
    textView()->setSelectedRange(Range(4, 0));
    type("!");
    EXPECT_TRUE(pane->lockSecretContent());
    EXPECT_EQ(decrypted("pw"), "text!");

    unlockWith("pw");
    type("?");
    ASSERT_TRUE(QFile::remove(sourcePath("Secret.md")));
    ASSERT_TRUE(QDir(source.path()).mkdir("Secret.md"));
    EXPECT_FALSE(pane->lockSecretContent());
    EXPECT_FALSE(note()->isLocked());
    EXPECT_EQ(secretAlerts.size(), 1);
}

// `touch`, or a sync client writing the sealed note back unchanged, while the
// person types: the same envelope is the same version, so no conflict copy.
TEST_F(NoteSecretContentTests, TouchingTheSealedNoteWhileTypingMakesNoConflictCopy) {
    openSecretNote("text");
    textView()->setSelectedRange(Range(4, 0));
    type("!");
    ASSERT_TRUE(waitUntil([this] { return decrypted("pw") == "text!"; }));
    // No event is handled before the touch: the typing is not saved yet.
    type("?");
    const struct timespec later[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 10, 0}};
    ASSERT_EQ(
        ::utimensat(AT_FDCWD, QFile::encodeName(sourcePath("Secret.md")).constData(), later, 0), 0);
    ASSERT_TRUE(waitUntil([this] { return decrypted("pw") == "text!?"; }));
    ASSERT_TRUE(waitForSavesToSettle(source.path()));
    EXPECT_EQ(QDir(source.path()).entryList(QDir::Files), QStringList{"Secret.md"});
    EXPECT_FALSE(note()->isLocked());
}

TEST_F(NoteSecretContentTests, OutsideChangeReloadsLocked) {
    openSecretNote("text");
    ASSERT_TRUE(service.writeContent("from elsewhere", sourcePath("Secret.md"), "pw"));
    ASSERT_TRUE(waitUntil([this] { return note()->isLocked(); }));
    EXPECT_EQ(textView()->string(), QString());
    unlockWith("pw");
    EXPECT_EQ(textView()->string(), "from elsewhere");
}

TEST_F(NoteSecretContentTests, DamagedEnvelopeStaysLockedAndIsNeverWritten) {
    const QByteArray damaged = "QuillmarSecretContent:v1:bm90IGpzb24=";
    source.write("Secret.md", damaged);
    openFile("Secret.md");
    ASSERT_NE(note(), nullptr);
    EXPECT_TRUE(note()->isLocked());
    EXPECT_FALSE(textView()->isEditable());
    EXPECT_EQ(lockScreenError(), "Unable to read this content.");

    unlockWith("anything");
    EXPECT_TRUE(note()->isLocked());
    EXPECT_EQ(lockScreenError(), "Unable to read this content.");

    note()->saveChanges();
    pane->saveCurrentContent();
    EXPECT_FALSE(pane->lockSecretContent());
    EXPECT_FALSE(pane->canToggleSecretContent());
    pane->closeCurrentFile(false, true);
    EXPECT_EQ(bytes("Secret.md"), damaged);
}

// The verifier accepts the password but the sealed box does not open: the
// note must stay locked, or the next save would seal an empty text over the
// real content.
TEST_F(NoteSecretContentTests, DecryptFailureAfterVerificationStaysLocked) {
    openSecretNote("precious");
    ASSERT_TRUE(pane->lockSecretContent());
    auto payload = SecretContentEnvelope::decode(QString::fromUtf8(bytes("Secret.md")));
    ASSERT_TRUE(payload);
    payload->ciphertext = QByteArray(64, 'A').toBase64();
    const QByteArray tampered = SecretContentEnvelope::encode(*payload).toUtf8();
    source.write("Secret.md", tampered);
    note()->reloadIfFileChanged();

    unlockWith("pw");
    EXPECT_TRUE(note()->isLocked());
    EXPECT_FALSE(note()->hasSecretPassword());
    EXPECT_EQ(lockScreenError(), "Unable to open this content.");
    EXPECT_EQ(textView()->string(), QString());
    note()->saveChanges();
    EXPECT_EQ(bytes("Secret.md"), tampered);
}

TEST_F(NoteSecretContentTests, TurningOffWritesThePlainText) {
    openSecretNote("plain again");
    turnOffAnswer = true;
    pane->setSecretContentEnabled(false);
    ASSERT_TRUE(waitUntil([this] { return !note()->isTogglingSecretContent(); }));
    EXPECT_FALSE(pane->isSecretContent());
    EXPECT_EQ(bytes("Secret.md"), "plain again");
}

// A large secret note shows locked from its header and unlocks from one read,
// which runs off the main thread: the main thread reads no more than the
// ends of the file, and the process reads it whole once.
TEST_F(NoteSecretContentTests, ALargeNoteOpensLockedAndUnlocksFromOneReadOffTheMainThread) {
    QString text;
    while (text.size() < 600'000) {
        text += QStringLiteral("- [ ] a line of a long secret note\n");
    }
    source.write("Warm-up.md", "# Fonts and layout, loaded once");
    openFile("Warm-up.md");
    source.write("Secret.md", QByteArray());
    ASSERT_TRUE(service.sealNewContent(text, sourcePath("Secret.md"), "pw"));
    const qint64 size = QFileInfo(sourcePath("Secret.md")).size();

    const qint64 mainThreadBefore = bytesRead("/proc/thread-self/io");
    const qint64 processBefore = bytesRead("/proc/self/io");
    openFile("Secret.md");
    ASSERT_TRUE(note()->isLocked());
    EXPECT_TRUE(note()->secretContentViewController()->view()->isVisible());
    EXPECT_EQ(lockScreenError(), QString());
    unlockWith("pw");
    ASSERT_FALSE(note()->isLocked());
    EXPECT_EQ(textView()->string(), text);
    EXPECT_LT(bytesRead("/proc/thread-self/io") - mainThreadBefore, size / 4);
    EXPECT_LT(bytesRead("/proc/self/io") - processBefore, size + size / 2);
}

// An envelope naming its "metadata" twice, the second time between two
// sealed boxes, out of sight of both ends of the file: the whole read takes
// the second, and so does the lock screen.
TEST_F(NoteSecretContentTests, UnlocksWithThePasswordOfTheMetadataTheWholeReadTakes) {
    QString text;
    while (text.size() < 60'000) {
        text += QStringLiteral("- [ ] a line of a long secret note\n");
    }
    source.write("Other.md", QByteArray());
    source.write("Secret.md", QByteArray());
    ASSERT_TRUE(service.sealNewContent("other text", sourcePath("Other.md"), "other"));
    ASSERT_TRUE(service.sealNewContent(text, sourcePath("Secret.md"), "pw"));
    const auto payload = [this](const QString& name) {
        const QByteArray body = bytes(name).sliced(SecretContentEnvelope::prefix.size());
        return nlohmann::json::parse(QByteArray::fromBase64(body).toStdString());
    };
    const nlohmann::json other = payload("Other.md");
    const nlohmann::json ours = payload("Secret.md");
    const std::string twice = "{\"metadata\":" + other["metadata"].dump() +
                              ",\"ciphertext\":" + nlohmann::json(std::string(40'000, 'A')).dump() +
                              ",\"metadata\":" + ours["metadata"].dump() +
                              ",\"ciphertext\":" + ours["ciphertext"].dump() + "}";
    source.write("Secret.md", SecretContentEnvelope::prefix.latin1() +
                                  QByteArray::fromStdString(twice).toBase64());
    ASSERT_EQ(service.decryptContent(sourcePath("Secret.md"), "pw").value_or(QString()), text);

    openFile("Secret.md");
    ASSERT_TRUE(note()->isLocked());
    unlockWith("pw");
    EXPECT_EQ(lockScreenError(), QString());
    EXPECT_FALSE(note()->isLocked());
    EXPECT_EQ(textView()->string(), text);
}

// A sync tool that rewrites unchanged files must not lock the note being read,
// nor turn what is typed into a conflict, nor empty the password being typed.
TEST_F(NoteSecretContentTests, AFileTouchedWithoutChangeLeavesTheNoteAsItIs) {
    openSecretNote("text");
    touchSecretNote();
    EXPECT_FALSE(note()->isLocked());
    EXPECT_EQ(textView()->string(), "text");
    // The same bytes under a new time are the version seen, once compared.
    EXPECT_TRUE(waitUntil(
        [&] { return note()->seenVersion() == FileIdentity::of(sourcePath("Secret.md")); }));

    textView()->setSelectedRange(Range(4, 0));
    type("!");
    touchSecretNote();
    EXPECT_FALSE(note()->isLocked());
    EXPECT_EQ(textView()->string(), "text!");
    ASSERT_TRUE(waitUntil([this] { return decrypted("pw") == "text!"; }));
    ASSERT_TRUE(waitForSavesToSettle(source.path()));
    EXPECT_EQ(conflictCopies(), QStringList());

    ASSERT_TRUE(pane->lockSecretContent());
    note()->secretContentViewController()->passwordField()->setText("p");
    touchSecretNote();
    EXPECT_TRUE(note()->isLocked());
    EXPECT_EQ(note()->secretContentViewController()->passwordField()->text(), "p");
}

// Sealed again on another computer under another password while edits were
// pending: the edits are saved sealed with the password the note was unlocked
// with, and the other version is kept, byte for byte, as a conflict copy.
TEST_F(NoteSecretContentTests, SavesOverAVersionSealedElsewhereUnderAnotherPassword) {
    openSecretNote("mine");
    textView()->setSelectedRange(Range(4, 0));
    type(" and more");
    ASSERT_TRUE(service.sealNewContent("theirs", sourcePath("Secret.md"), "other"));
    const QByteArray theirs = bytes("Secret.md");

    ASSERT_TRUE(waitUntil([this] { return decrypted("pw") == "mine and more"; }));
    EXPECT_EQ(secretAlerts, QStringList());
    EXPECT_FALSE(note()->isLocked());
    ASSERT_TRUE(waitForSavesToSettle(source.path()));
    const QStringList copies = conflictCopies();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(bytes(copies[0]), theirs);
    ASSERT_TRUE(waitUntil([&] {
        return pane->notice() && pane->notice()->messageLabel()->text().contains(copies[0]);
    }));
}

// A secret note's save that fails leaves its text on no disk whole: a crash
// or a kill then lost it. It is kept sealed in the "Local" source folder until
// a save succeeds, in one copy however often the save fails, and never in the
// clear. The copy keeps its name, whether the failures fall into one second
// of the clock or not.
TEST_F(NoteSecretContentTests, TextThatCannotBeSavedWaitsInOneSealedCopyUntilASaveSucceeds) {
    source.write("Journal.md", "text");
    openFile("Journal.md");
    setupAnswers = {{"pw", "pw"}};
    enableSecretContent();
    putFolderInPlaceOf("Journal.md");
    textView()->setSelectedRange(Range(4, 0));
    QString keptIn;
    for (const QString typed : {"!", "?"}) {
        const qsizetype alertsBefore = secretAlerts.size();
        type(typed);
        ASSERT_TRUE(waitUntil([&] { return secretAlerts.size() > alertsBefore; }));
        const QStringList copies = unsavedCopies("Journal");
        ASSERT_EQ(copies.size(), 1) << typed.toStdString();
        keptIn = keptIn.isEmpty() ? copies[0] : keptIn;
        EXPECT_EQ(copies[0], keptIn);
        EXPECT_EQ(service.decryptContent(copies[0], "pw").value_or("<failed>"),
                  textView()->string());
        QFile copy(copies[0]);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_FALSE(copy.readAll().contains("text"));
    }

    ASSERT_TRUE(QDir(source.path()).rmdir("Journal.md"));
    note()->saveChanges();
    EXPECT_EQ(service.decryptContent(sourcePath("Journal.md"), "pw").value_or("<failed>"),
              "text!?");
    EXPECT_EQ(unsavedCopies("Journal"), QStringList());
    EXPECT_FALSE(QFile::exists(support.path() + "/Draft.md"));
}

// The log said why a secret note's text was kept sealed in the words of the
// alert, "Unable to encrypt this content.", whatever kept the save from its
// file. It tells what the write met.
TEST_F(NoteSecretContentTests, TheLogTellsWhyTheTextOfASecretNoteIsKeptSealed) {
    openSecretNote("text");
    putFolderInPlaceOf("Secret.md");
    textView()->setSelectedRange(Range(4, 0));
    QByteArray logged;
    {
        const StandardOutputCapture log;
        type("!");
        waitUntil([this] { return !secretAlerts.isEmpty(); });
        logged = log.text();
    }
    EXPECT_EQ(secretAlerts, QStringList({"Unable to encrypt this content."}));
    const QStringList lines = QString::fromUtf8(logged).split(u'\n');
    const auto keptLine = std::ranges::find_if(lines, [](const QString& line) {
        return line.contains("its unsaved text is kept sealed");
    });
    ASSERT_NE(keptLine, lines.end()) << logged.toStdString();
    EXPECT_TRUE(keptLine->contains("“" + sourcePath("Secret.md") + "”: it is not a regular file"))
        << keptLine->toStdString();
    EXPECT_FALSE(keptLine->contains("Unable to encrypt")) << keptLine->toStdString();
}

// The text changed while Secret Content was being turned on or off (the
// editor refuses typing and the assistant's edits then, but Undo and Redo
// still change it), and the application ended before the file was sealed or
// written back plain: the edit waited for that end, which never came, and was
// lost. It is kept as any
// unsaved text is at a termination: sealed under the password, as the note is
// or is becoming secret.
TEST_F(NoteSecretContentTests, AnEditWhileSecretContentTurnsOnOrOffIsKeptAtATermination) {
    for (const bool turningOn : {true, false}) {
        SCOPED_TRACE(turningOn ? "turning on" : "turning off");
        const QString name = turningOn ? "Sealing" : "Unsealing";
        source.write(name + ".md", "first");
        openFile(name + ".md");
        setupAnswers = {{"pw", "pw"}};
        if (!turningOn) {
            enableSecretContent();
        }
        textView()->setSelectedRange(Range(5, 0));
        type(" draft");
        pane->saveCurrentContent();
        {
            // The file is sealed or written back plain off the main thread,
            // which waits while the pool is held.
            BackgroundPoolGate held;
            pane->setSecretContentEnabled(turningOn);
            ASSERT_TRUE(note()->isTogglingSecretContent());
            QTest::keyClick(textView(), Qt::Key_Z, Qt::ControlModifier);
            ASSERT_EQ(textView()->string(), "first");

            pane->saveContentAtTermination();
            const QStringList copies = unsavedCopies(name);
            ASSERT_EQ(copies.size(), 1);
            EXPECT_EQ(service.decryptContent(copies[0], "pw").value_or("<failed>"), "first");
            EXPECT_FALSE(QFile::exists(support.path() + "/Draft.md"));
        }
        ASSERT_TRUE(waitUntil([this] { return !note()->isTogglingSecretContent(); }));
    }
}

// The drive of a secret note was unplugged, and the application ended: the
// log gave "Unable to encrypt this content." as the reason why its text was
// kept sealed elsewhere. It gives the real one.
TEST_F(NoteSecretContentTests, ATerminationLogsThatTheDriveOfASecretNoteIsAway) {
    const auto drive = mountSourceDrive();
    if (!drive->skipReason().isEmpty()) {
        GTEST_SKIP() << "no drive to unplug: " << drive->skipReason().toStdString();
    }
    const QString mountPoint = section->path();
    const QString path = mountPoint + "/Notes/Diary.md";
    ASSERT_TRUE(QDir().mkpath(mountPoint + "/Notes"));
    ASSERT_TRUE(service.sealNewContent("Dear diary", path, "pw"));
    pane->open(TreeItem(FileModel::create(QUrl::fromLocalFile(path))));
    ASSERT_TRUE(waitUntil([this] { return note() && note()->isLocked(); }));
    unlockWith("pw");
    ASSERT_EQ(textView()->string(), "Dear diary");
    ASSERT_EQ(drive->unplug(), QString());
    textView()->setSelectedRange(Range(10, 0));
    type(", more");

    const StandardOutputCapture log;
    pane->saveContentAtTermination();
    const QStringList copies = unsavedCopies("Diary");
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(service.decryptContent(copies[0], "pw").value_or("<failed>"), "Dear diary, more");
    const QString logged = QString::fromUtf8(log.text());
    EXPECT_TRUE(logged.contains("The drive of “" + path + "” is not there"))
        << logged.toStdString();
    EXPECT_FALSE(logged.contains("Unable to encrypt this content.")) << logged.toStdString();
    EXPECT_TRUE(QDir(mountPoint).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

} // namespace
} // namespace quillmar::test
