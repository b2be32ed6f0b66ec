// Secret notes in the running application: the lock screen of a note sealed
// by another writer.
#include "ApplicationFixture.h"
#include "WindowInput.h"
#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "editor/NoteTextView.h"
#include "secret/SecretContentCrypto.h"
#include "secret/SecretContentEnvelope.h"
#include "secret/views/SecretContentViewController.h"
#include "sidebar/outline/SpaceOutline.h"

#include <QLineEdit>
#include <QTest>
#include <nlohmann/json.hpp>

namespace quillmar::test {
namespace {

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

} // namespace
} // namespace quillmar::test
