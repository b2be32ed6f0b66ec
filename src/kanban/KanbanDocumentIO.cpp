/*
 * Reads and writes the JSON documents of one board package, deciding for each file whether it is
 * plain or sealed. A read goes by the file's own state, while a write also looks at the main
 * document, so a new document in a secret package is sealed as well. Both begin by checking the
 * path against the package layout. A write then settles the package's state, the target's header
 * and the password before it makes the folder and stores the bytes.
 */
#include "kanban/KanbanDocumentIO.h"

#include "kanban/KanbanSecretKeyCache.h"
#include "platform/core/AtomicWrite.h"
#include "platform/core/FileReading.h"
#include "platform/core/NotificationCenter.h"
#include "secret/SecretContentCrypto.h"
#include "secret/SecretContentEnvelope.h"
#include "storage/Notifications.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <cerrno>

namespace quillmar {

namespace {

using Code = KanbanBoardStoreError::Code;

} // namespace

KanbanDocumentIO::KanbanDocumentIO(const SecretContentService& secrets,
                                   const KanbanPackageLayout& layout, KanbanSecretKeyCache* keys)
    : secrets_(secrets)
    , layout_(layout)
    , keys_(keys) {}

auto KanbanDocumentIO::makeFolder(const QString& path) -> Result<void> {
    // mkpath tells only success or failure, so errno is cleared first; otherwise an older value
    // could be taken for the cause. If none is set, EIO stands in. A folder that exists already
    // counts as success.
    errno = 0;
    if (QDir().mkpath(path)) {
        return {};
    }
    //: Error description when a kanban board folder could not be created; %1 is its path
    return std::unexpected(FileError::fromErrno(
        errno != 0 ? errno : EIO, path,
        QCoreApplication::translate("KanbanBoardStore", "Could not create the folder “%1”.")));
}

auto KanbanDocumentIO::read(const QString& path, const Password& password) const
    -> Result<QByteArray> {
    if (!layout_.resolvesInside(path)) {
        return std::unexpected(KanbanBoardStoreError(Code::outsidePackage, path));
    }
    const auto state = SecretContentEnvelope::readSecretPayload(path);
    // If the state cannot be read, control falls through to the plain read below, which reports
    // its own error when the file cannot be read.
    if (state && state->isSecretPayload) {
        if (!password) {
            return std::unexpected(
                SecretContentError(SecretContentError::Code::metadataUnavailable));
        }
        // The key cache may be null, and the service then decrypts directly. Either way the result
        // is text, turned back into UTF-8 bytes so that callers get the same form as from a plain
        // file.
        const auto text = keys_ ? keys_->decryptContent(path, *password)
                                : secrets_.decryptContent(path, *password);
        if (!text) {
            return std::unexpected(text.error());
        }
        return text->toUtf8();
    }
    auto bytes = readFileBytes(path);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    return std::move(*bytes);
}

// The main document decides for the whole package, and a package without one counts as plain. A
// failed read is passed on as an error, because taking it for "plain" could let a write put clear
// text into a secret board.
auto KanbanDocumentIO::isPackageSecret() const -> Result<bool> {
    const QString path = layout_.mainDocumentPath();
    if (!QFileInfo::exists(path)) {
        return false;
    }
    const auto head = readFileBytes(path, SecretContentEnvelope::secretContentMarker.size());
    if (!head) {
        return std::unexpected(head.error());
    }
    return SecretContentEnvelope::startsWithMarker(*head);
}

auto KanbanDocumentIO::write(const QByteArray& json, const QString& path,
                             const Password& password) const -> Result<void> {
    if (!layout_.isWritableTarget(path)) {
        // The second test only picks the error: a target inside the package is refused for its
        // name, one outside for its place.
        return std::unexpected(KanbanBoardStoreError(
            layout_.resolvesInside(path) ? Code::invalidIdentifier : Code::outsidePackage, path));
    }
    const auto packageSecret = isPackageSecret();
    if (!packageSecret) {
        return std::unexpected(packageSecret.error());
    }
    const auto target = SecretContentEnvelope::readSecretPayload(path);
    // A sealed file whose header does not decode is never replaced.
    if (SecretContentEnvelope::fileStartsWithMarker(path) && !(target && target->metadata)) {
        return std::unexpected(SecretContentError(SecretContentError::Code::metadataUnavailable));
    }
    const bool targetSealed = target && target->metadata && target->metadata->isSecret;
    // Either one is enough, so saving a sealed document does not turn it plain even when the main
    // document is plain.
    const bool sealed = *packageSecret || targetSealed;
    // Everything that can refuse the write is settled before anything,
    // the folder included, is created.
    if (sealed) {
        if (!password) {
            return std::unexpected(
                SecretContentError(SecretContentError::Code::metadataUnavailable));
        }
        if (auto accepted = checkSealingPassword(
                path, targetSealed ? target->metadata : std::nullopt, *password);
            !accepted) {
            return accepted;
        }
    }
    if (auto folder = makeFolder(QFileInfo(path).path()); !folder) {
        return folder;
    }
    if (sealed) {
        const QString text = QString::fromUtf8(json);
        // A document sealed already keeps its header; a new one gets a header
        // of its own (own id and salts), so that forgetting its remembered
        // password never touches the board's.
        if (targetSealed) {
            if (auto written = secrets_.writeContent(text, path, *password, target->metadata);
                !written) {
                return std::unexpected(written.error());
            }
        } else if (auto written = secrets_.sealNewContent(text, path, *password); !written) {
            return std::unexpected(written.error());
        }
        return {};
    }
    if (auto written = writeFileAtomically(path, json); !written) {
        return std::unexpected(written.error());
    }
    // Only the plain write posts this here; the sealed branch has returned by now.
    NotificationCenter::defaultCenter().post(QString(notifications::searchableContentChanged),
                                             QVariant::fromValue(QUrl::fromLocalFile(path)));
    return {};
}

auto KanbanDocumentIO::checkSealingPassword(
    const QString& path, const std::optional<SecretContentMetadata>& targetHeader,
    const QString& password) const -> Result<void> {
    // The header that must accept the password: the target's own when it is
    // sealed already, else the package's.
    const std::optional<SecretContentMetadata> reference =
        targetHeader ? targetHeader
                     : SecretContentEnvelope::readSecretPayload(layout_.mainDocumentPath())
                           .value_or(SecretContentState{})
                           .metadata;
    // Without a secret header there is nothing to test the password against, so the write is
    // refused instead of sealing under an unproved one.
    if (!reference || !reference->isSecret) {
        return std::unexpected(SecretContentError(SecretContentError::Code::metadataUnavailable));
    }
    // Sealing under a password the board does not accept would make the
    // document unreadable for good.
    if (!SecretContentCrypto::passwordMatches(password, *reference)) {
        return std::unexpected(KanbanBoardStoreError(Code::wrongPassword, path));
    }
    return {};
}

// Decides from the error, the file's present state and the password whether a failed read counts
// as recoverable. The order of the tests matters: a path outside the package is ruled out before
// the file there is looked at.
bool KanbanDocumentIO::isRecoverableReadFailure(const KanbanBoardStoreError& failure,
                                                const QString& path,
                                                const Password& password) const {
    if (failure.code() == Code::outsidePackage) {
        return false;
    }
    const auto state = SecretContentEnvelope::readSecretPayload(path);
    // A plain file needs no password, so its failure counts as recoverable whatever the error; so
    // does that of a file whose state cannot be read.
    if (!state || !state->isSecretPayload) {
        return true;
    }
    // A sealed document that stays shut for want of the right password may hold good content, so
    // its failure does not count.
    if (!password || failure.code() == Code::wrongPassword) {
        return false;
    }
    // Of the secret-content errors only these two count as recoverable; another one, such as
    // metadataUnavailable, gives false.
    if (const auto secret = failure.secretContentError()) {
        return secret->code() == SecretContentError::Code::unableToReadContent ||
               secret->code() == SecretContentError::Code::unableToEncryptContent;
    }
    // What remains is a sealed document with a password given and a failure of another kind, such
    // as JSON that does not decode.
    return true;
}

} // namespace quillmar
