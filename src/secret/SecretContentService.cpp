/*
 * Seals, opens, verifies and rewrites secret files, and keeps the remembered passwords in step
 * with them. Sealing runs from a header through SecretContentCrypto to the envelope text and then
 * an atomic write. Existing headers pass through sealedForm(), which checks the password first,
 * while enabling and sealing new content use a header just made from that password and go straight
 * to encodeSealed(). Remembered passwords are filed under the header's id, so code that removes
 * one has to learn the id before the file loses its header.
 */
#include "secret/SecretContentService.h"

#include "platform/core/AtomicWrite.h"
#include "platform/core/ConflictCopy.h"
#include "secret/SecretContentCrypto.h"
#include "secret/SecretContentEnvelope.h"
#include "storage/AssistantHistoryMover.h"
#include "storage/Logger.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace quillmar {

namespace {

// Reduces the atomic write's result to success or failure; callers choose the error code
// themselves.
bool writeText(const QString& path, const QString& text) {
    return writeFileAtomically(path, text.toUtf8()).has_value();
}

// Replaces the file with a sealed form, or passes on why there is none.
std::expected<void, SecretContentError>
writeSealedForm(const QString& path, const std::expected<QString, SecretContentError>& sealed) {
    if (!sealed) {
        return std::unexpected(sealed.error());
    }
    if (const auto written = writeFileAtomically(path, sealed->toUtf8()); !written) {
        // The person is told only that nothing was sealed; the log keeps why
        // the write failed, as does the error for callers that log it.
        Logger::error(QStringLiteral("The sealed form of “%1” could not be written: %2")
                          .arg(path, written.error().description),
                      "writeSealedForm(_:_:)", __LINE__);
        return std::unexpected(SecretContentError::unableToWrite(written.error().description));
    }
    return {};
}

// Reads and decodes the whole envelope. An unreadable file, plain text, a damaged envelope and a
// header with isSecret off all give the same empty answer, so callers cannot tell them apart.
std::optional<SecretContentMetadata> secretMetadataOf(const QString& path) {
    const auto state = SecretContentEnvelope::readSecretPayload(path);
    if (!state || !state->metadata || !state->metadata->isSecret) {
        return std::nullopt;
    }
    return state->metadata;
}

// A header of its own for content that becomes secret: new id and salts,
// the password's verifier, not remembered in the keychain.
SecretContentMetadata newSecretMetadata(const QString& password) {
    // Read once for both dates, so a header that has never been sealed again has createdAt equal
    // to updatedAt.
    const double now = currentSecretMetadataTime();
    SecretContentMetadata metadata;
    metadata.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    metadata.isSecret = true;
    metadata.passwordSalt = SecretContentCrypto::randomSaltString();
    metadata.encryptionSalt = SecretContentCrypto::randomSaltString();
    metadata.encryptionVersion = 1;
    metadata.createdAt = now;
    metadata.updatedAt = now;
    // Has to follow the line that sets passwordSalt, since the verifier is a digest over that salt
    // and the password. With another salt, passwordMatches() would turn the right password away.
    metadata.passwordVerifier =
        SecretContentCrypto::passwordVerifier(password, metadata.passwordSalt);
    return metadata;
}

} // namespace

SecretContentService::SecretContentService(SecretPasswordMemory memory)
    : memory_(std::move(memory)) {}

std::expected<void, SecretContentError>
SecretContentService::seal(const QString& text, const QString& path, const QString& password,
                           SecretContentMetadata metadata) const {
    return writeSealedForm(path, sealedForm(text, password, std::move(metadata)));
}

std::expected<QString, SecretContentError>
SecretContentService::sealedForm(const QString& text, const QString& password,
                                 SecretContentMetadata metadata) {
    // Sealing under a password the header does not accept would lock the
    // content away for good: the verifier would turn the right one away.
    if (!SecretContentCrypto::passwordMatches(password, metadata)) {
        return std::unexpected(SecretContentError::Code::unableToEncryptContent);
    }
    // The metadata is a copy taken by value, so the caller's header keeps its old date. The new
    // date is set before sealing so that the box and the encoded header are made from the same
    // metadata.
    metadata.updatedAt = currentSecretMetadataTime();
    return encodeSealed(text, password, metadata);
}

// Does not check the password against the header; that is left to sealedForm(), or to callers
// whose header was just derived from the password. The date is left alone too.
std::expected<QString, SecretContentError>
SecretContentService::encodeSealed(const QString& text, const QString& password,
                                   const SecretContentMetadata& metadata) {
    const auto ciphertext = SecretContentCrypto::sealContent(text, password, metadata);
    if (!ciphertext) {
        return std::unexpected(ciphertext.error());
    }
    return SecretContentEnvelope::encode({metadata, *ciphertext});
}

std::expected<void, SecretContentError>
SecretContentService::writeSealed(const QString& text, const QString& path, const QString& password,
                                  const SecretContentMetadata& metadata) const {
    return writeSealedForm(path, encodeSealed(text, password, metadata));
}

std::expected<SecretContentMetadata, SecretContentError>
SecretContentService::enableSecretContent(const QString& path, const QString& password) const {
    if (password.isEmpty()) {
        return std::unexpected(SecretContentError::Code::passwordRequired);
    }
    // The text is read before anything else happens, so an unreadable file fails without a
    // keychain entry having been made. The same text serves to restore the file if the sealed
    // write fails.
    const auto prior = SecretContentEnvelope::readUtf8File(path);
    if (!prior) {
        return std::unexpected(SecretContentError::Code::unableToReadContent);
    }
    SecretContentMetadata metadata = newSecretMetadata(password);
    // The flag is part of the header that gets sealed, so the password has to be stored before the
    // write. If biometric unlock is unavailable the store is not tried, and a failed store just
    // leaves the flag false.
    metadata.storesPasswordInKeychain =
        memory_.isBiometricUnlockAvailable() && memory_.storePassword(password, metadata.id);

    if (!writeSealed(*prior, path, password, metadata)) {
        // The write is atomic, so the prior text is normally still in place;
        // writing it back covers a file changed on the way all the same.
        writeText(path, *prior);
        // The id was made for this attempt and no file carries it now, so the entry would be left
        // behind with nothing to find it by.
        if (metadata.storesPasswordInKeychain) {
            memory_.removeStoredPassword(metadata.id);
        }
        return std::unexpected(SecretContentError::Code::unableToEncryptContent);
    }
    // The assistant's chats about the item hold its text in the clear.
    if (const auto history = InstalledService<AssistantHistoryMover>::get()) {
        history->removeHistory(QUrl::fromLocalFile(path));
    }
    return metadata;
}

std::expected<void, SecretContentError>
SecretContentService::disableSecretContent(const QString& path, const QString& password) const {
    // Kept from before the write because the plain file will no longer hold the id that the stored
    // password is filed under. A file without a usable secret header counts as success and is left
    // untouched.
    const auto metadata = secretMetadataOf(path);
    if (!metadata) {
        return {};
    }
    const auto plain = decryptContent(path, password);
    if (!plain) {
        return std::unexpected(plain.error());
    }
    if (!writeText(path, *plain)) {
        return std::unexpected(SecretContentError::Code::unableToDecryptContent);
    }
    // Comes after the write: if that fails, the file is still sealed and its remembered password
    // is still needed.
    memory_.removeStoredPassword(metadata->id);
    return {};
}

std::expected<bool, SecretContentError>
SecretContentService::verifyPassword(const QString& password, const QString& path) const {
    const auto file = SecretContentEnvelope::readFile(path);
    if (!file) {
        return std::unexpected(SecretContentError::Code::metadataUnavailable);
    }
    return verifyPassword(password, *file);
}

// A wrong password is the value false, not an error. The error is kept for a file with no secret
// header to check against, so callers have to look at both.
std::expected<bool, SecretContentError>
SecretContentService::verifyPassword(const QString& password, const SecretContentFile& file) const {
    const auto& metadata = file.state.metadata;
    if (!metadata || !metadata->isSecret) {
        return std::unexpected(SecretContentError::Code::metadataUnavailable);
    }
    return SecretContentCrypto::passwordMatches(password, *metadata);
}

void SecretContentService::rememberPassword(const QString& password, const QString& path) const {
    if (const auto header = SecretContentEnvelope::readHeader(path)) {
        rememberPassword(password, header->state);
    }
}

void SecretContentService::rememberPassword(const QString& password,
                                            const SecretContentState& state) const {
    const auto& metadata = state.metadata;
    // The password is checked against the header before it is stored, so a mistyped one never
    // replaces a working entry. Each of these cases returns without telling the caller.
    if (!metadata || !metadata->isSecret ||
        !SecretContentCrypto::passwordMatches(password, *metadata) ||
        !memory_.isBiometricUnlockAvailable()) {
        return;
    }
    // A failure leaves the item without biometric unlock; nothing else depends on it.
    (void)memory_.storePassword(password, metadata->id);
}

std::expected<QString, SecretContentError>
SecretContentService::decryptContent(const QString& path, const QString& password) const {
    const auto file = SecretContentEnvelope::readFile(path);
    if (!file) {
        return std::unexpected(SecretContentError::Code::unableToReadContent);
    }
    return decryptContent(*file, password);
}

std::expected<QString, SecretContentError>
SecretContentService::decryptContent(const SecretContentFile& file, const QString& password) const {
    // Plain text is returned whatever the password is. A file with the prefix but no metadata is
    // damaged and must fail here, before the metadata is dereferenced below.
    if (!file.state.isSecretPayload) {
        return file.plainText;
    }
    if (!file.state.metadata) {
        return std::unexpected(SecretContentError::Code::metadataUnavailable);
    }
    return SecretContentCrypto::openContent(QByteArrayView(file.ciphertext), password,
                                            *file.state.metadata);
}

std::expected<void, SecretContentError>
SecretContentService::writeContent(const QString& text, const QString& path,
                                   const QString& password,
                                   const std::optional<SecretContentMetadata>& heldMetadata) const {
    // Only the header matters here, so a large file is not read whole.
    const auto header = SecretContentEnvelope::readHeader(path);
    const std::optional<SecretContentMetadata> found =
        header ? header->state.metadata : std::nullopt;
    const bool foundSecret = found && found->isSecret;
    const bool heldSecret = heldMetadata && heldMetadata->isSecret;
    // The file's own header wins if it accepts the password. It is also used when no secret header
    // is held, and then a wrong password makes seal() fail with unableToEncryptContent and nothing
    // is written. With a mismatch and a held header, control falls through to the held one.
    if (foundSecret && (SecretContentCrypto::passwordMatches(password, *found) || !heldSecret)) {
        return seal(text, path, password, *found);
    }
    // The file turned plain, went away, no longer decodes, or was sealed
    // again elsewhere under another password: the text stays sealed under
    // the header it was unlocked with.
    if (heldSecret) {
        return seal(text, path, password, *heldMetadata);
    }
    // Plain text never replaces a secret file that we cannot decode.
    if (header && SecretContentEnvelope::startsWithMarker(header->stamp.head)) {
        return std::unexpected(SecretContentError::Code::metadataUnavailable);
    }
    if (!writeText(path, text)) {
        return std::unexpected(SecretContentError::Code::unableToReadContent);
    }
    return {};
}

// Makes a fresh identity and stores nothing in the keychain. The returned header is the one in the
// file, so a caller can hand it to writeContent() later as the held header.
std::expected<SecretContentMetadata, SecretContentError>
SecretContentService::sealNewContent(const QString& text, const QString& path,
                                     const QString& password) const {
    const SecretContentMetadata metadata = newSecretMetadata(password);
    if (auto written = writeSealed(text, path, password, metadata); !written) {
        return std::unexpected(written.error());
    }
    return metadata;
}

std::expected<QString, SecretContentError> SecretContentService::createUnsavedCopy(
    const QString& text, const QString& path, const QString& password,
    const std::optional<SecretContentMetadata>& metadata) const {
    const auto sealed =
        sealedForm(text, password, metadata ? *metadata : newSecretMetadata(password));
    if (!sealed) {
        return std::unexpected(sealed.error());
    }
    const auto created = ConflictCopy::createUnsaved(QFile::encodeName(path), sealed->toUtf8(),
                                                     QDateTime::currentDateTime());
    if (!created) {
        return std::unexpected(SecretContentError::unableToWrite(
            QStringLiteral("no file could be made beside “%1”: %2")
                .arg(path, qt_error_string(created.error()))));
    }
    return QFile::decodeName(*created);
}

std::expected<FileIdentity, SecretContentError> SecretContentService::rewriteUnsavedCopy(
    const QString& text, const QString& path, const FileIdentity& written, const QString& password,
    const std::optional<SecretContentMetadata>& metadata) const {
    const auto sealed =
        sealedForm(text, password, metadata ? *metadata : newSecretMetadata(password));
    if (!sealed) {
        return std::unexpected(sealed.error());
    }
    // The write below takes no guard argument, so the guard has to exist before it and live until
    // written() is read. That result is dereferenced only once the write has succeeded.
    SaveGuard guard(path, written);
    guard.setReplacesOnly();
    if (const auto rewritten = writeFileAtomically(path, sealed->toUtf8()); !rewritten) {
        return std::unexpected(SecretContentError::unableToWrite(rewritten.error().description));
    }
    return *guard.written();
}

// Has to run while the file still exists, since the id comes from its envelope. When the envelope
// is damaged the id is unknown and nothing is removed.
void SecretContentService::removeStoredPassword(const QString& filePath) const {
    if (const auto state = SecretContentEnvelope::readSecretPayload(filePath);
        state && state->metadata) {
        memory_.removeStoredPassword(state->metadata->id);
    }
}

void SecretContentService::forgetReplacedPassword(
    const std::optional<QString>& previousPath, const QString& path,
    const std::optional<SecretContentMetadata>& previous,
    const std::optional<SecretContentState>& state) const {
    // Compares two states of one file. If a previous path is given and differs, another file is
    // now shown and the earlier one still needs its password; with no previous path the comparison
    // goes ahead.
    if (!previous || !state || (previousPath && *previousPath != path))
        return;
    const bool otherIdentity = state->metadata && state->metadata->id != previous->id;
    // A damaged envelope has no metadata but still counts as a secret payload, so both flags are
    // false and the password is kept. Plain text in the file's place, or a header with another id,
    // removes the previous entry.
    const bool noLongerSecret = !state->metadata && !state->isSecretPayload;
    if (otherIdentity || noLongerSecret)
        memory_.removeStoredPassword(previous->id);
}

void SecretContentService::removeStoredPasswords(const QString& folderOrFilePath) const {
    // A path that does not exist is not a folder either, so it takes the single-file way, where
    // the read fails and nothing is removed.
    if (!QFileInfo(folderOrFilePath).isDir()) {
        removeStoredPassword(folderOrFilePath);
        return;
    }
    // Hidden entries are not listed, so hidden folders are not entered either;
    // symbolic links to folders are not followed.
    QDirIterator entries(folderOrFilePath, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry = entries.nextFileInfo();
        if (entry.isDir()) {
            continue;
        }
        const auto text = SecretContentEnvelope::readUtf8File(entry.filePath());
        // Files that are not valid UTF-8, such as images, or that cannot be read are passed over
        // so that one of them does not stop the walk. Ordinary text drops out at decode() below.
        if (!text) {
            continue;
        }
        if (const auto payload = SecretContentEnvelope::decode(*text)) {
            memory_.removeStoredPassword(payload->metadata.id);
        }
    }
}

} // namespace quillmar
