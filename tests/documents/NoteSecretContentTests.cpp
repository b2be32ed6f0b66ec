#include "NotePaneFixture.h"
#include "platform/core/NotificationCenter.h"
#include "secret/SecretContentEnvelope.h"
#include "secret/views/SecretContentViewController.h"
#include "storage/Notifications.h"
#include "support/FileOpenCounter.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <fcntl.h>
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
        pane->setSecretContentEnabled(true);
        ASSERT_TRUE(pane->isSecretContentUnlocked());
    }

    QString decrypted(const QString& password) const {
        return service.decryptContent(sourcePath("Secret.md"), password).value_or("<failed>");
    }

    // Types a password into the lock screen and presses Return.
    void unlockWith(const QString& password) {
        QLineEdit* field = note()->secretContentViewController()->passwordField();
        field->setText(password);
        QTest::keyClick(field, Qt::Key_Return);
    }

    QString lockScreenError() const {
        QLabel* label = note()->secretContentViewController()->passwordErrorLabel();
        return label->isVisible() ? label->text() : QString();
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
    pane->setSecretContentEnabled(true);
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
    ASSERT_TRUE(QFile::remove(sourcePath("Plan.md")));
    ASSERT_TRUE(QDir(source.path()).mkdir("Plan.md"));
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
    EXPECT_FALSE(pane->isSecretContent());
    EXPECT_EQ(bytes("Secret.md"), "plain again");
}

} // namespace
} // namespace quillmar::test
