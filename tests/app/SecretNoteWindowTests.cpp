// Secret notes in the running application: the lock screen of a note sealed
// by another writer, and a large note opened and sealed without the window
// stopping.
#include "ApplicationFixture.h"
#include "WindowInput.h"
#include "app/MainMenu.h"
#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "documents/PaneNoticeView.h"
#include "editor/NoteTextView.h"
#include "secret/SecretContentCrypto.h"
#include "secret/SecretContentEnvelope.h"
#include "secret/SecretContentService.h"
#include "secret/views/SecretContentViewController.h"
#include "sidebar/outline/SpaceOutline.h"
#include "storage/FileModel.h"
#include "support/MainThreadStallWatch.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <nlohmann/json.hpp>

namespace quillmar::test {
namespace {

using namespace std::chrono_literals;

const QString password = QStringLiteral("correct horse");

class SecretNoteWindowTest : public ApplicationFixture {
protected:
    // Clicks the row of the file at path in the sidebar, as a person does.
    void clickInSidebar(const QString& path) {
        SpaceOutline& outline = app().spaceOutline();
        ASSERT_TRUE(waitUntil([&] { return shownOutlineRow(outline, path).isValid(); }));
        QTest::mouseClick(outline.viewport(), Qt::LeftButton, {},
                          outline.visualRect(shownOutlineRow(outline, path)).center());
    }
    // The note at path once its lock screen shows, none when it does not.
    NoteViewController* lockedNote(const QString& path) {
        MainViewController& pane = app().mainViewController();
        const bool shown = waitUntil([&] {
            NoteViewController* note = pane.shownNote();
            return note && note->fileModel() && note->fileModel()->url().toLocalFile() == path &&
                   note->isLocked() && note->secretContentViewController()->view()->isVisible();
        });
        return shown ? pane.shownNote() : nullptr;
    }
    // Types the password into the lock screen and presses Return.
    static void enterPassword(NoteViewController* note) {
        QLineEdit* field = note->secretContentViewController()->passwordField();
        QTest::keyClicks(field, password);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Answers the dialog that comes up showing the button, as a person does:
    // types the password into each of its fields, runs beforeClick, then
    // clicks the button.
    void answerDialog(const QString& button, std::function<void()> beforeClick) {
        answerer_.callOnTimeout([this, button, beforeClick = std::move(beforeClick)] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QPushButton* shown = dialog ? shownButton(*dialog, button) : nullptr;
            if (!shown)
                return;
            answerer_.stop();
            for (QLineEdit* field : dialog->findChildren<QLineEdit*>())
                QTest::keyClicks(field, password);
            beforeClick();
            QTest::mouseClick(shown, Qt::LeftButton);
        });
        answerer_.start(10);
    }
    // A markdown note of about bytes UTF-16 units.
    static QString longNote(qsizetype bytes) {
        const QString line = QStringLiteral("- [ ] a line of a long secret note with some words\n");
        QString note;
        note.reserve(bytes);
        while (note.size() + line.size() <= bytes) {
            note += line;
        }
        return note;
    }
    // Waits until the note's own work on its text has ended: its outline
    // built in the background, then the text around the caret styled in
    // steps.
    static bool waitUntilSettled(NoteViewController* note) {
        NoteTextView* shown = note->textView();
        return waitUntil([&] {
            return !shown->editorOutline().isBuilding() && shown->isFormatted() &&
                   !shown->hasScheduledChunk();
        });
    }

private:
    QTimer answerer_;
};

// Another writer's note whose salt is longer than the ends of the file that
// the lock screen reads, its box short: the string left open at the end of
// the first bytes was taken for the box, the salt came out empty and the
// right password was told "Incorrect password."
TEST_F(SecretNoteWindowTest, ANoteWithASaltLongerThanItsEndsUnlocksWithItsPassword) {
    SecretContentMetadata metadata;
    metadata.id = QStringLiteral("0D4E3A2B-1C5F-4E6A-8B7C-9D0E1F2A3B4C");
    metadata.passwordSalt = QString::fromLatin1(QByteArray(60'000, 's').toBase64());
    metadata.passwordVerifier =
        SecretContentCrypto::passwordVerifier(password, metadata.passwordSalt);
    metadata.encryptionSalt = SecretContentCrypto::randomSaltString();
    const QString box = SecretContentCrypto::sealContent("Dear diary", password, metadata).value();
    const QByteArray ours = SecretContentEnvelope::encode({metadata, box}).toUtf8();
    // The other writer puts the metadata first.
    nlohmann::ordered_json theirs;
    theirs["metadata"] = nlohmann::json::parse(
        QByteArray::fromBase64(ours.sliced(SecretContentEnvelope::prefix.size()))
            .toStdString())["metadata"];
    theirs["ciphertext"] = box.toStdString();
    const QByteArray metadataFirst =
        "QuillmarSecretContent:v1:" + QByteArray::fromStdString(theirs.dump()).toBase64();

    const QString ourPath = writeFile("Documents/Quillmar/Ours.md", ours).toLocalFile();
    const QString theirPath =
        writeFile("Documents/Quillmar/Theirs.md", metadataFirst).toLocalFile();
    launch();
    for (const QString& path : {ourPath, theirPath}) {
        SCOPED_TRACE(path.toStdString());
        clickInSidebar(path);
        NoteViewController* note = lockedNote(path);
        ASSERT_TRUE(note);
        enterPassword(note);
        ASSERT_TRUE(waitUntil([&] {
            return !note->isLocked() ||
                   !note->secretContentViewController()->passwordErrorLabel()->text().isEmpty();
        }));
        EXPECT_EQ(note->secretContentViewController()->passwordErrorLabel()->text(), QString());
        EXPECT_FALSE(note->isLocked());
        EXPECT_EQ(note->textView()->string(), "Dear diary");
    }
}

// The most processor time the main thread may spend at a stretch while a
// long note opens or is sealed: far above a few layouts and paints of a
// Debug build on a busy machine, far below the seconds its reading,
// decoding or encrypting takes.
constexpr auto busyBound = 300ms;
constexpr qsizetype longNoteLength = 20 * 1024 * 1024;

// A 20 MB secret note stopped the window for seconds before its lock screen
// showed: the assistant's sidebar decoded the whole file to learn that it is
// secret.
TEST_F(SecretNoteWindowTest, ALongSecretNoteShowsItsLockScreenWithoutStoppingTheWindow) {
    const QString path = writeFile("Documents/Quillmar/Long.md", {}).toLocalFile();
    ASSERT_TRUE(SecretContentService(SecretPasswordMemory(nullptr, nullptr))
                    .sealNewContent(longNote(longNoteLength), path, password));
    launch();
    SpaceOutline& outline = app().spaceOutline();
    ASSERT_TRUE(waitUntil([&] { return shownOutlineRow(outline, path).isValid(); }));

    const qint64 readBefore = bytesRead("/proc/thread-self/io");
    MainThreadStallWatch watch;
    clickInSidebar(path);
    NoteViewController* note = lockedNote(path);
    ASSERT_TRUE(note);
    // What follows the open: the first check of the watched file, the
    // assistant's sidebar bound to the note.
    ASSERT_TRUE(waitForTimersDueWithin(1s));
    EXPECT_TRUE(note->isLocked());
    EXPECT_LT(watch.longestBusyStretch(), busyBound);
    // The main thread read the ends of the file, not its sealed box.
    EXPECT_LT(bytesRead("/proc/thread-self/io") - readBefore, QFileInfo(path).size() / 8);
}

// Turning Secret Content on for a 20 MB note encrypted it on the main thread,
// which stopped the window for seconds. It is sealed off the main thread
// behind a notice, the text read-only meanwhile.
TEST_F(SecretNoteWindowTest, ALongNoteIsSealedWithoutStoppingTheWindow) {
    const QString text = longNote(longNoteLength);
    const QString path = writeFile("Documents/Quillmar/Long.md", text.toUtf8()).toLocalFile();
    launch();
    clickInSidebar(path);
    MainViewController& pane = app().mainViewController();
    ASSERT_TRUE(waitUntil([&] {
        return pane.shownNote() && pane.shownNote()->textView()->string().size() == text.size();
    }));
    NoteViewController* note = pane.shownNote();
    ASSERT_TRUE(waitUntilSettled(note));

    std::optional<MainThreadStallWatch> watch;
    qint64 readBefore = 0;
    answerDialog("Save", [&] {
        readBefore = bytesRead("/proc/thread-self/io");
        watch.emplace();
    });
    app().mainMenu().toggleSecretContent->trigger();
    ASSERT_TRUE(watch);
    EXPECT_TRUE(note->isTogglingSecretContent());
    EXPECT_TRUE(note->secretContentNotice() && note->secretContentNotice()->isVisible());
    EXPECT_FALSE(note->textView()->isEditable());

    ASSERT_TRUE(waitUntil([&] { return !note->isTogglingSecretContent(); }));
    EXPECT_LT(watch->longestBusyStretch(), busyBound);
    // The main thread did not read the note to encrypt it.
    EXPECT_LT(bytesRead("/proc/thread-self/io") - readBefore, text.size() / 8);
    EXPECT_TRUE(note->isSecretContentUnlocked());
    EXPECT_TRUE(note->textView()->isEditable());
    EXPECT_EQ(
        SecretContentService(SecretPasswordMemory(nullptr, nullptr)).decryptContent(path, password),
        text);
    EXPECT_TRUE(alerts.isEmpty());
}

// Turning Secret Content off for a 20 MB note decrypted it and wrote it back
// on the main thread, which stopped the window for seconds. That happens off
// the main thread behind a notice too, the text read-only meanwhile.
TEST_F(SecretNoteWindowTest, ALongNoteIsWrittenBackPlainWithoutStoppingTheWindow) {
    const QString text = longNote(longNoteLength);
    const QString path = writeFile("Documents/Quillmar/Long.md", {}).toLocalFile();
    ASSERT_TRUE(SecretContentService(SecretPasswordMemory(nullptr, nullptr))
                    .sealNewContent(text, path, password));
    launch();
    clickInSidebar(path);
    NoteViewController* note = lockedNote(path);
    ASSERT_TRUE(note);
    enterPassword(note);
    ASSERT_TRUE(waitUntil(
        [&] { return !note->isLocked() && note->textView()->string().size() == text.size(); }));
    ASSERT_TRUE(waitUntilSettled(note));

    std::optional<MainThreadStallWatch> watch;
    qint64 readBefore = 0;
    answerDialog("Turn Off", [&] {
        readBefore = bytesRead("/proc/thread-self/io");
        watch.emplace();
    });
    app().mainMenu().toggleSecretContent->trigger();
    ASSERT_TRUE(watch);
    EXPECT_TRUE(note->isTogglingSecretContent());
    ASSERT_TRUE(note->secretContentNotice() && note->secretContentNotice()->isVisible());
    EXPECT_EQ(note->secretContentNotice()->messageLabel()->text(), "Decrypting this note…");
    EXPECT_FALSE(note->textView()->isEditable());

    ASSERT_TRUE(waitUntil([&] { return !note->isTogglingSecretContent(); }));
    EXPECT_LT(watch->longestBusyStretch(), busyBound);
    // The main thread did not read the note to decrypt it.
    EXPECT_LT(bytesRead("/proc/thread-self/io") - readBefore, text.size() / 8);
    EXPECT_FALSE(note->isSecretContent());
    EXPECT_TRUE(note->textView()->isEditable());
    EXPECT_EQ(readFile(path), text.toUtf8());
    EXPECT_TRUE(alerts.isEmpty());
}

} // namespace
} // namespace quillmar::test
