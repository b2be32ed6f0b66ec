/*
 * Runs the secret-content service on real files: sealing a plain note in place, decrypting it,
 * rewriting it under its header and turning it back into plain text. A sealed file carries its own
 * metadata, and the id in it also keys the remembered password and last use kept outside the file,
 * so several tests check both sides. Enabling through service() remembers the password, while
 * service(false) leaves it out. Where an operation is refused, the tests compare the stored bytes
 * before and after, because a failure must not cost the user any text.
 */
#include "SecretServiceFixture.h"
#include "SecretTestSupport.h"
#include "WithoutFileAccessOverride.h"
#include "secret/SecretContentCrypto.h"
#include "secret/SecretContentEnvelope.h"
#include "storage/AssistantHistoryMover.h"

#include <QFile>
#include <QRegularExpression>

namespace quillmar {
namespace {

using test::rememberedLastUse;
using test::rememberedPassword;
using Code = SecretContentError::Code;

const QString contentPassword = QStringLiteral("läuft 🔑");
// Holds the ASCII word "Plans" to search for in sealed bytes, and an emoji so that the round trip
// covers multi-byte text.
const QByteArray noteText = "# Plans\n\n- [ ] buy 🍞\n";

class SecretContentServiceTest : public test::SecretServiceFixture {
protected:
    // Writes to the same name each time, so a second call replaces the note on disk without the
    // service taking part. Tests use this to damage or swap a sealed file.
    QString writeNote(const QByteArray& bytes = noteText) {
        return folder_.write(QStringLiteral("note.md"), bytes);
    }
    QByteArray noteBytes() const { return folder_.read(QStringLiteral("note.md")); }
    // Reads the header back from disk. The value() calls throw if the file cannot be read or has
    // no decodable metadata, so call this on a sealed note.
    SecretContentMetadata metadataOfNote() const {
        return SecretContentEnvelope::readSecretPayload(folder_.filePath("note.md"))
            .value()
            .metadata.value();
    }
};

TEST_F(SecretContentServiceTest, EnablesAndDisablesSecretContent) {
    const QString path = writeNote();
    const auto metadata = service().enableSecretContent(path, contentPassword);
    ASSERT_TRUE(metadata) << metadata.error().description().toStdString();

    EXPECT_TRUE(noteBytes().startsWith("QuillmarSecretContent:v1:"));
    EXPECT_FALSE(noteBytes().contains("Plans"));
    // The metadata handed to the caller must equal what was stored, since callers keep it and pass
    // it to later writes.
    EXPECT_EQ(metadataOfNote(), *metadata);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                    .match(metadata->id)
                    .hasMatch());
    EXPECT_EQ(metadata->passwordSalt.size(), 24);
    EXPECT_EQ(metadata->encryptionSalt.size(), 24);
    // The password check and the encryption each need a salt of their own.
    EXPECT_NE(metadata->passwordSalt, metadata->encryptionSalt);
    EXPECT_EQ(metadata->passwordVerifier.size(), 44);
    EXPECT_EQ(metadata->encryptionVersion, 1);
    EXPECT_EQ(metadata->createdAt, metadata->updatedAt);
    // Allows a difference of 60 either way, because the clock is read again here, some time after
    // the sealing.
    EXPECT_NEAR(metadata->createdAt, currentSecretMetadataTime(), 60);
    EXPECT_TRUE(metadata->storesPasswordInKeychain);
    EXPECT_EQ(rememberedPassword(metadata->id), contentPassword.toUtf8());
    EXPECT_EQ(rememberedLastUse(metadata->id), "1765564800");

    EXPECT_EQ(service().decryptContent(path, contentPassword).value(), QString::fromUtf8(noteText));

    // Disabling has to undo everything: the note returns byte for byte, and the password and last
    // use stored under its id are gone.
    ASSERT_TRUE(service().disableSecretContent(path, contentPassword));
    EXPECT_EQ(noteBytes(), noteText);
    EXPECT_FALSE(rememberedPassword(metadata->id));
    EXPECT_FALSE(rememberedLastUse(metadata->id));
    // This note had the only usage entry, so the whole defaults key must disappear and not stay
    // behind empty.
    EXPECT_FALSE(defaults_->objectForKey(SecretPasswordMemory::usageDefaultsKey).isValid());
}

// Notes the URLs whose history is removed, so a test can tell whether and for which file that
// happened.
class RecordingHistory final : public AssistantHistoryMover {
public:
    void moveHistory(const QUrl&, const QUrl&) override {}
    void removeHistory(const QUrl& url) override { removed.append(url); }
    QList<QUrl> removed;
};

TEST_F(SecretContentServiceTest, EnablingDeletesTheAssistantHistoryOfTheFile) {
    const auto history = std::make_shared<RecordingHistory>();
    InstalledService<AssistantHistoryMover>::install(history);
    const QString path = writeNote();
    // An empty password is refused, and the history must survive that. It may go only once the
    // file has really been sealed.
    EXPECT_FALSE(service(false).enableSecretContent(path, QString()));
    EXPECT_TRUE(history->removed.isEmpty()) << "nothing was sealed";
    EXPECT_TRUE(service(false).enableSecretContent(path, contentPassword));
    // Empties the slot so that later tests do not reach this recorder. The local shared pointer
    // keeps its list readable for the check below.
    InstalledService<AssistantHistoryMover>::install(nullptr);
    EXPECT_EQ(history->removed, QList<QUrl>{QUrl::fromLocalFile(path)});
}

TEST_F(SecretContentServiceTest, EnablingWithoutBiometricsRemembersNothing) {
    const auto metadata = service(false).enableSecretContent(writeNote(), contentPassword);
    ASSERT_TRUE(metadata);
    // The flag stored in the file has to agree with the keychain, which received nothing.
    EXPECT_FALSE(metadata->storesPasswordInKeychain);
    EXPECT_FALSE(rememberedPassword(metadata->id));
}

TEST_F(SecretContentServiceTest, EnablingFailuresLeaveTheFileAlone) {
    const QString path = writeNote();
    const auto empty = service().enableSecretContent(path, QString());
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().description(), "Enter a content password.");
    EXPECT_EQ(noteBytes(), noteText);

    // The byte 0x89 cannot start a UTF-8 character, so this is not text, whatever the .md name
    // says. It gives the same error code as a missing file.
    const QString image = folder_.write(QStringLiteral("image.md"), "\x89PNG\r\n\x1a\n\xff");
    EXPECT_EQ(service().enableSecretContent(image, contentPassword).error(),
              Code::unableToReadContent);
    EXPECT_EQ(
        service().enableSecretContent(folder_.filePath("missing.md"), contentPassword).error(),
        Code::unableToReadContent);
}

TEST_F(SecretContentServiceTest, EnablingInReadOnlyFolderKeepsTextAndRemembersNothing) {
    // The note gets a subfolder of its own, so taking away write permission does not affect the
    // rest of the test folder.
    const QString path = folder_.write(QStringLiteral("locked/note.md"), noteText);
    const QString lockedFolder = folder_.filePath("locked");
    // The note can still be opened and read, but no file can be created or replaced in the folder.
    // The failure therefore comes at the writing step and not at the reading step.
    ASSERT_TRUE(QFile::setPermissions(lockedFolder, QFile::ReadOwner | QFile::ExeOwner));
    // Declared outside the block so it outlives it. A default-constructed expected holds a value,
    // so the ASSERT_FALSE below would catch a result that was never assigned.
    std::expected<SecretContentMetadata, SecretContentError> result;
    {
        // Lives for this block, so the sealing call runs under it and the permissions are restored
        // outside it.
        test::WithoutFileAccessOverride permissionsBind;
        result = service().enableSecretContent(path, contentPassword);
    }
    // Comes before the checks, because a failing ASSERT returns at once and would leave a folder
    // whose contents cannot be deleted.
    QFile::setPermissions(lockedFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().description(), "Unable to encrypt this content.");
    EXPECT_EQ(folder_.read(QStringLiteral("locked/note.md")), noteText);
    // Clearing doubles as the check: a true result would mean that an entry was still there to
    // remove.
    EXPECT_FALSE(KeychainStore(QStringLiteral("secret-content-password:")).clear())
        << "a password stayed in the keychain";
    EXPECT_FALSE(defaults_->objectForKey(SecretPasswordMemory::usageDefaultsKey).isValid());
}

TEST_F(SecretContentServiceTest, DisablingKeepsDamagedAndWronglyUnlockedFilesSecret) {
    const QString path = writeNote();
    const auto metadata = service().enableSecretContent(path, contentPassword).value();
    const QByteArray sealed = noteBytes();

    const auto wrong = service().disableSecretContent(path, QStringLiteral("wrong"));
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().description(), "Unable to decrypt this content.");
    EXPECT_EQ(noteBytes(), sealed);
    // A failed attempt must not forget the password, since the file is still sealed under it.
    EXPECT_TRUE(rememberedPassword(metadata.id));

    // One newline after the payload is enough to make it undecodable, while the prefix still marks
    // the file as secret. Disabling reports success here but leaves the bytes alone.
    const QString damaged = folder_.write(QStringLiteral("damaged.md"), sealed + "\n");
    EXPECT_TRUE(service().disableSecretContent(damaged, contentPassword));
    EXPECT_EQ(folder_.read(QStringLiteral("damaged.md")), sealed + "\n");
}

TEST_F(SecretContentServiceTest, DecryptsPlainNotesWithAnyPassword) {
    const QString plain = writeNote();
    // A file without the secret prefix is returned as it is. The password plays no part, so even
    // an empty one will do.
    EXPECT_EQ(service().decryptContent(plain, QString()).value(), QString::fromUtf8(noteText));
    EXPECT_EQ(service().decryptContent(plain, QStringLiteral("x")).value(),
              QString::fromUtf8(noteText));
    EXPECT_EQ(service().decryptContent(folder_.filePath("missing.md"), contentPassword).error(),
              Code::unableToReadContent);
    // A damaged secret file has its own error, metadataUnavailable, so callers can tell it from a
    // file that cannot be read.
    const QString damaged =
        folder_.write(QStringLiteral("damaged.md"), "QuillmarSecretContent:v1:@@@@");
    EXPECT_EQ(service().decryptContent(damaged, contentPassword).error(),
              Code::metadataUnavailable);
}

TEST_F(SecretContentServiceTest, VerifiesPasswordsOfSecretFilesOnly) {
    const QString path = writeNote();
    // A plain file gives an error and not false, which keeps "there is nothing to verify" apart
    // from "the password is wrong".
    EXPECT_EQ(service().verifyPassword(contentPassword, path).error().description(),
              "Secret content metadata is missing.");
    ASSERT_TRUE(service(false).enableSecretContent(path, contentPassword));
    // The result is an expected, so comparing it with true requires both that the call succeeded
    // and that the password matched.
    EXPECT_EQ(service().verifyPassword(contentPassword, path), true);
    EXPECT_EQ(service().verifyPassword(contentPassword + "!", path), false);
}

// A host opens a file in three steps (its state, the password, the text) on
// one read of it: the later steps use what the read decoded, whatever the
// file on disk has become since.
TEST_F(SecretContentServiceTest, OpensAFileFromOneRead) {
    const QString path = writeNote();
    ASSERT_TRUE(service(false).enableSecretContent(path, contentPassword));
    const auto file = SecretContentEnvelope::readFile(path);
    ASSERT_TRUE(file && file->state.isSecretPayload && file->state.metadata);
    // From here on the disk holds plain text, and the checks below still succeed because they take
    // the decoded file and not the path.
    writeNote("replaced");
    EXPECT_EQ(service().verifyPassword(contentPassword, *file), true);
    EXPECT_EQ(service().verifyPassword(QStringLiteral("wrong"), *file), false);
    EXPECT_EQ(service().decryptContent(*file, contentPassword).value(),
              QString::fromUtf8(noteText));
    EXPECT_EQ(service().decryptContent(*file, QStringLiteral("wrong")).error(),
              Code::unableToDecryptContent);

    // A new read sees the replaced note. Verifying a password fails for lack of metadata, while
    // decrypting just returns the text.
    const auto plain = SecretContentEnvelope::readFile(path);
    ASSERT_TRUE(plain && !plain->state.isSecretPayload);
    EXPECT_EQ(service().verifyPassword(contentPassword, *plain).error(), Code::metadataUnavailable);
    EXPECT_EQ(service().decryptContent(*plain, QString()).value(), u"replaced"_qs);

    const auto damaged = SecretContentEnvelope::readFile(
        folder_.write(QStringLiteral("damaged.md"), "QuillmarSecretContent:v1:@@@@"));
    // Here the file is known to be secret but has no metadata, so both later steps must stop with
    // the same error.
    ASSERT_TRUE(damaged && damaged->state.isSecretPayload && !damaged->state.metadata);
    EXPECT_EQ(service().verifyPassword(contentPassword, *damaged).error(),
              Code::metadataUnavailable);
    EXPECT_EQ(service().decryptContent(*damaged, contentPassword).error(),
              Code::metadataUnavailable);
}

TEST_F(SecretContentServiceTest, RemembersOnlyMatchingPasswords) {
    const QString path = writeNote();
    // Starts with nothing remembered. The calls below then change one condition at a time: a wrong
    // password, the right one through service(false), and the right one through service(), which
    // alone is stored.
    const auto metadata = service(false).enableSecretContent(path, contentPassword).value();
    service().rememberPassword(QStringLiteral("wrong"), path);
    EXPECT_FALSE(rememberedPassword(metadata.id));
    service(false).rememberPassword(contentPassword, path);
    EXPECT_FALSE(rememberedPassword(metadata.id));
    service().rememberPassword(contentPassword, path);
    EXPECT_EQ(rememberedPassword(metadata.id), contentPassword.toUtf8());
}

TEST_F(SecretContentServiceTest, RewritingASecretFileSealsItAgain) {
    const QString path = writeNote();
    const auto metadata = service(false).enableSecretContent(path, contentPassword).value();
    const auto firstPayload = SecretContentEnvelope::decode(QString::fromUtf8(noteBytes())).value();

    // Saves the very same text, so a different ciphertext can only come from sealing it afresh.
    ASSERT_TRUE(service().writeContent(QString::fromUtf8(noteText), path, contentPassword));
    const auto payload = SecretContentEnvelope::decode(QString::fromUtf8(noteBytes())).value();
    EXPECT_NE(payload.ciphertext, firstPayload.ciphertext);
    EXPECT_GT(payload.metadata.updatedAt, metadata.updatedAt);
    // Setting the time back must make the two headers equal, which proves that updatedAt is the
    // one field a rewrite changes. The id stays too, so a password remembered under it still
    // belongs to the file.
    SecretContentMetadata unchanged = payload.metadata;
    unchanged.updatedAt = metadata.updatedAt;
    EXPECT_EQ(unchanged, metadata);
    EXPECT_EQ(service().decryptContent(path, contentPassword).value(), QString::fromUtf8(noteText));
}

TEST_F(SecretContentServiceTest, SealsNewContentUnderAFreshHeaderOfItsOwn) {
    // The target already exists as plain text, and sealing new content replaces it.
    const QString path = writeNote("earlier plain text");
    const auto first = service().sealNewContent(QString::fromUtf8(noteText), path, contentPassword);
    ASSERT_TRUE(first) << first.error().description().toStdString();
    EXPECT_TRUE(noteBytes().startsWith("QuillmarSecretContent:v1:"));
    EXPECT_FALSE(noteBytes().contains("Plans"));
    EXPECT_EQ(metadataOfNote(), *first);
    EXPECT_TRUE(SecretContentCrypto::passwordMatches(contentPassword, *first));
    // Unlike enabling, sealing new content stores no password, even through service().
    EXPECT_FALSE(first->storesPasswordInKeychain);
    EXPECT_FALSE(rememberedPassword(first->id));
    EXPECT_EQ(first->createdAt, first->updatedAt);
    EXPECT_EQ(service().decryptContent(path, contentPassword).value(), QString::fromUtf8(noteText));

    const QString other = folder_.filePath(QStringLiteral("other.md"));
    // Uses the same password and a file that does not exist yet. The id and both salts must still
    // be new, so two files never share a header because their passwords agree.
    const auto second = service().sealNewContent(QStringLiteral("other"), other, contentPassword);
    ASSERT_TRUE(second);
    EXPECT_NE(second->id, first->id);
    EXPECT_NE(second->passwordSalt, first->passwordSalt);
    EXPECT_NE(second->encryptionSalt, first->encryptionSalt);
    EXPECT_NE(second->passwordSalt, second->encryptionSalt);

    const QByteArray sealed = noteBytes();
    // An empty password is refused before the file is touched.
    EXPECT_EQ(service().sealNewContent(QStringLiteral("x"), path, QString()).error(),
              Code::passwordRequired);
    EXPECT_EQ(noteBytes(), sealed);
}

TEST_F(SecretContentServiceTest, RefusesToSealUnderAPasswordTheHeaderDoesNotAccept) {
    const QString path = writeNote();
    const auto metadata = service(false).enableSecretContent(path, contentPassword).value();
    const QByteArray sealed = noteBytes();

    // The password is checked against the file's header first. Text sealed under any other
    // password could not be opened through that header again.
    const auto written = service().writeContent(QStringLiteral("lost?"), path, QStringLiteral("x"));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), Code::unableToEncryptContent);
    // With the file gone, the header passed by the caller is the one to check against. The refusal
    // must not create a file either.
    QFile::remove(path);
    EXPECT_EQ(service()
                  .writeContent(QStringLiteral("lost?"), path, QStringLiteral("x"), metadata)
                  .error(),
              Code::unableToEncryptContent);
    EXPECT_FALSE(QFile::exists(path));
    // Puts the sealed bytes back to show that the note still opens with its own password.
    writeNote(sealed);
    EXPECT_EQ(service().decryptContent(path, contentPassword).value(), QString::fromUtf8(noteText));
}

TEST_F(SecretContentServiceTest, WritesPlainTextToPlainAndMissingFiles) {
    // With neither a secret file on disk nor metadata from the caller, there is no header to seal
    // under, so the text is written plain and the password is ignored.
    ASSERT_TRUE(service().writeContent(QStringLiteral("new ✓"), folder_.filePath("new.md"),
                                       contentPassword));
    EXPECT_EQ(folder_.read(QStringLiteral("new.md")), QStringLiteral("new ✓").toUtf8());
    const QString plain = writeNote();
    ASSERT_TRUE(service().writeContent(QStringLiteral("changed"), plain, contentPassword));
    EXPECT_EQ(noteBytes(), "changed");
}

TEST_F(SecretContentServiceTest, NeverWritesPlainTextOverAnUndecodableSecretFile) {
    const QString path = writeNote();
    const auto metadata = service(false).enableSecretContent(path, contentPassword).value();
    const QByteArray sealed = noteBytes();
    // Four ways to be secret but undecodable: a newline after a valid payload, a prefix with
    // nothing after it, another version number, and a byte that is not UTF-8. In each case the
    // part that marks the file as secret is intact, and that must be enough to block a plain
    // write.
    for (const QByteArray& damaged :
         {sealed + "\n", QByteArray("QuillmarSecretContent:v1:"),
          QByteArray("QuillmarSecretContent:v2:eyJ9"), QByteArray("QuillmarSecretContent:\xff")}) {
        writeNote(damaged);
        const auto written = service().writeContent(QStringLiteral("plain"), path, contentPassword);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), Code::metadataUnavailable);
        EXPECT_EQ(noteBytes(), damaged);
    }
    // A caller holding the item's metadata gets its text sealed under it.
    ASSERT_TRUE(
        service().writeContent(QStringLiteral("kept secret"), path, contentPassword, metadata));
    // The file held the last damaged variant until this write. Passing the metadata is what made
    // it possible, and the new file keeps the same id.
    EXPECT_EQ(metadataOfNote().id, metadata.id);
    EXPECT_EQ(service().decryptContent(path, contentPassword).value(), "kept secret");
}

TEST_F(SecretContentServiceTest, SealsForAHolderOfSecretMetadataWhenTheFileTurnedPlain) {
    const QString path = writeNote();
    const auto metadata = service(false).enableSecretContent(path, contentPassword).value();
    // Judged by the file alone, the next write would be plain. The metadata passed with it says
    // that the text is secret, and that has to win.
    writeNote("replaced by another program");
    ASSERT_TRUE(
        service().writeContent(QStringLiteral("secret words"), path, contentPassword, metadata));
    EXPECT_FALSE(noteBytes().contains("secret words"));
    EXPECT_EQ(service().decryptContent(path, contentPassword).value(), "secret words");

    // The same holds when there is no file at all: the held header still decides, so the text
    // comes back sealed.
    QFile::remove(path);
    ASSERT_TRUE(
        service().writeContent(QStringLiteral("still secret"), path, contentPassword, metadata));
    EXPECT_EQ(service().decryptContent(path, contentPassword).value(), "still secret");
}

// Sealed again on another computer under another password: the holder of
// the header the text was unlocked with still saves it, under that header.
TEST_F(SecretContentServiceTest, SealsUnderTheHeldHeaderOverAFileSealedElsewhereUnderAnother) {
    const QString path = writeNote();
    const auto metadata = service(false).enableSecretContent(path, contentPassword).value();
    // Replaces the note with one that has a new header and another password, so contentPassword no
    // longer fits what is on disk.
    ASSERT_TRUE(service().sealNewContent(QStringLiteral("theirs"), path, QStringLiteral("other")));
    // The password is checked against the held header and not the one on disk, so the write
    // succeeds and replaces the other text.
    ASSERT_TRUE(service().writeContent(QStringLiteral("mine"), path, contentPassword, metadata));
    EXPECT_EQ(metadataOfNote().id, metadata.id);
    EXPECT_EQ(service().decryptContent(path, contentPassword).value(), "mine");
}

TEST_F(SecretContentServiceTest, ForgetsRememberedPasswordsOfSecretFilesInAFolder) {
    // Seals a small file through service(), so its password is remembered, and returns the
    // metadata whose id the checks look up.
    const auto enableIn = [&](const QString& name) {
        return service().enableSecretContent(folder_.write(name, "{}"), contentPassword).value();
    };
    const auto main = enableIn(QStringLiteral("Board.kanban/main.json"));
    const auto card = enableIn(QStringLiteral("Board.kanban/To Do/card.json"));
    const auto hiddenFile = enableIn(QStringLiteral("Board.kanban/.hidden.json"));
    const auto hiddenFolder = enableIn(QStringLiteral("Board.kanban/.cache/card.json"));
    // These two have no id to look up, one being plain and the other undecodable. Neither may keep
    // the walk from reaching the other files.
    folder_.write(QStringLiteral("Board.kanban/plain.json"), "{}");
    folder_.write(QStringLiteral("Board.kanban/damaged.json"), "QuillmarSecretContent:v1:AA");

    // The walk goes down into subfolders such as "To Do", but passes over hidden files and
    // whatever lies inside hidden folders.
    service().removeStoredPasswords(folder_.filePath("Board.kanban"));
    EXPECT_FALSE(rememberedPassword(main.id));
    EXPECT_FALSE(rememberedPassword(card.id));
    EXPECT_TRUE(rememberedPassword(hiddenFile.id));
    EXPECT_TRUE(rememberedPassword(hiddenFolder.id));

    // Skipping hidden entries applies to the walk. A hidden file that is named directly is handled
    // like any other.
    service().removeStoredPasswords(folder_.filePath("Board.kanban/.hidden.json"));
    EXPECT_FALSE(rememberedPassword(hiddenFile.id));
    service().removeStoredPassword(folder_.filePath("Board.kanban/.cache/card.json"));
    EXPECT_FALSE(rememberedPassword(hiddenFolder.id));
}

} // namespace
} // namespace quillmar
