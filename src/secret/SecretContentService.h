#pragma once

#include "platform/core/FileIdentity.h"
#include "secret/SecretContentEnvelope.h"
#include "secret/SecretContentError.h"
#include "secret/SecretContentMetadata.h"
#include "secret/SecretPasswordMemory.h"

#include <QString>
#include <expected>
#include <optional>

namespace quillmar {

// The file-level operations on secret content: make a file secret and plain
// again, test and remember a password, read a file's plain text and save text
// back (sealed again when the file is secret), and forget the remembered
// passwords of files that go away. Synchronous, on the caller's thread; every
// write replaces the file atomically, so a failed one leaves it whole.
class SecretContentService {
public:
    explicit SecretContentService(SecretPasswordMemory memory = SecretPasswordMemory());

    const SecretPasswordMemory& passwordMemory() const { return memory_; }

    // Seals the file's text under the password and returns the new metadata;
    // remembers the password when biometric unlock is available, and deletes
    // the assistant's history of the file, which holds its text in the clear.
    // Callers enable only files that are not secret yet.
    std::expected<SecretContentMetadata, SecretContentError>
    enableSecretContent(const QString& path, const QString& password) const;
    // Writes the plain text back and forgets the remembered password. A file
    // that is not secret, or whose envelope is damaged, is left alone.
    std::expected<void, SecretContentError> disableSecretContent(const QString& path,
                                                                 const QString& password) const;
    std::expected<bool, SecretContentError> verifyPassword(const QString& password,
                                                           const QString& path) const;
    // The same on a file read once (SecretContentEnvelope::readFile()), as a
    // host that opens it checks its state, then the password, then decrypts.
    std::expected<bool, SecretContentError> verifyPassword(const QString& password,
                                                           const SecretContentFile& file) const;
    // Remembers a password that matches the file's verifier; reports nothing.
    void rememberPassword(const QString& password, const QString& path) const;
    // The same for the state of a file read already.
    void rememberPassword(const QString& password, const SecretContentState& state) const;
    // The file's plain text: a plain file's own text whatever the password.
    std::expected<QString, SecretContentError> decryptContent(const QString& path,
                                                              const QString& password) const;
    std::expected<QString, SecretContentError> decryptContent(const SecretContentFile& file,
                                                              const QString& password) const;
    // Saves text to the file. A secret file is sealed again under its own
    // metadata with a new "updatedAt". Plain text is written only when
    // neither the file nor the caller says the content is secret: a caller
    // holding the item's secret metadata gets the text sealed under it when
    // the file has no header that accepts the password (a file replaced,
    // removed or sealed again elsewhere under another password meanwhile),
    // and a file that carries the secret marker but does not decode fails
    // with `metadataUnavailable`, untouched. A password that the verifier of
    // the header sealed under does not accept fails with
    // `unableToEncryptContent`, leaving the file whole. Replacing a version
    // sealed elsewhere loses it unless the caller saves under a SaveGuard
    // that expects the version it last saw, which keeps the other one as a
    // conflict copy.
    std::expected<void, SecretContentError>
    writeContent(const QString& text, const QString& path, const QString& password,
                 const std::optional<SecretContentMetadata>& heldMetadata = std::nullopt) const;
    // Seals text that has no header yet under a new one (new id, new salts,
    // the password's verifier, nothing remembered) and writes the sealed form
    // in place of whatever is at path; the plain text never reaches the disk.
    // Returns the new header; an empty password fails with `passwordRequired`.
    std::expected<SecretContentMetadata, SecretContentError>
    sealNewContent(const QString& text, const QString& path, const QString& password) const;
    // Seals text under the header, as writeContent() seals it for a file
    // sealed under that header (the header must accept the password;
    // "updatedAt" becomes now), into a new file at the first free "<name>
    // (unsaved ...)" name of path (ConflictCopy::createUnsaved()), which
    // never replaces anything: where text that could not be saved is kept
    // without reaching the disk in the clear. Without a header (an item
    // being made secret has none yet), under a new one for the password, as
    // sealNewContent() makes. The new file's path.
    std::expected<QString, SecretContentError>
    createUnsavedCopy(const QString& text, const QString& path, const QString& password,
                      const std::optional<SecretContentMetadata>& metadata) const;
    // Seals text as createUnsavedCopy() does into the copy it made at path,
    // in place of what it wrote there (written): the copy keeps its name. A
    // version someone else put there meanwhile is kept beside it as a
    // conflict copy (SaveGuard); a copy removed meanwhile is not made again
    // (the write fails). What the write put at path.
    std::expected<FileIdentity, SecretContentError>
    rewriteUnsavedCopy(const QString& text, const QString& path, const FileIdentity& written,
                       const QString& password,
                       const std::optional<SecretContentMetadata>& metadata) const;
    // Forgets the remembered password of every secret file below a folder
    // (hidden entries skipped), or of the file itself.
    void removeStoredPasswords(const QString& folderOrFilePath) const;
    void removeStoredPassword(const QString& filePath) const;
    // A host that showed an item under previous (from the file at
    // previousPath, none when it showed no file) opens the file at path, whose
    // state is state. When that is the same item (no previous file, or the
    // same path), the password remembered for previous is forgotten if the
    // file has turned plain since (readable, neither an envelope nor
    // metadata) or carries another id now. An unreadable file, or an envelope
    // whose metadata does not decode, forgets nothing.
    void forgetReplacedPassword(const std::optional<QString>& previousPath, const QString& path,
                                const std::optional<SecretContentMetadata>& previous,
                                const std::optional<SecretContentState>& state) const;

private:
    std::expected<void, SecretContentError> seal(const QString& text, const QString& path,
                                                 const QString& password,
                                                 SecretContentMetadata metadata) const;
    // The sealed file's text for seal(): the header's check of the password
    // and its new "updatedAt" included.
    static std::expected<QString, SecretContentError>
    sealedForm(const QString& text, const QString& password, SecretContentMetadata metadata);
    // Seals text under the header as it is and replaces the file atomically.
    std::expected<void, SecretContentError>
    writeSealed(const QString& text, const QString& path, const QString& password,
                const SecretContentMetadata& metadata) const;
    // The envelope of text sealed under the header as it is.
    static std::expected<QString, SecretContentError>
    encodeSealed(const QString& text, const QString& password,
                 const SecretContentMetadata& metadata);

    SecretPasswordMemory memory_;
};

} // namespace quillmar
