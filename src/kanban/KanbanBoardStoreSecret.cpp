// Turning a whole board package secret and plain again.

#include "kanban/KanbanBoardStore.h"
#include "kanban/KanbanPackageLayout.h"
#include "secret/SecretContentCrypto.h"
#include "secret/SecretContentEnvelope.h"
#include "storage/AssistantHistoryMover.h"

namespace quillmar {

namespace {

using Code = KanbanBoardStoreError::Code;

} // namespace

auto KanbanBoardStore::enableSecretContent(const QUrl& packageURL, const QString& password) const
    -> Result<SecretContentMetadata> {
    if (password.isEmpty()) {
        return std::unexpected(SecretContentError(SecretContentError::Code::passwordRequired));
    }
    if (auto ensured = ensurePackage(packageURL); !ensured) {
        return std::unexpected(ensured.error());
    }
    const KanbanPackageLayout layout(packageURL);
    const QString mainPath = layout.mainDocumentPath();
    const QStringList files = layout.documentFiles();

    // Nothing is changed until every document can be handled: documents
    // sealed already stay as they are, so they must open with this password
    // (else the board would be sealed under two), and the plain ones must be
    // readable text (else sealing would stop half-way, the board marked
    // secret while some documents are still plain).
    for (const QString& file : files) {
        const auto state = SecretContentEnvelope::readSecretPayload(file);
        if (!state) {
            return std::unexpected(
                SecretContentError(SecretContentError::Code::unableToReadContent));
        }
        if (!state->isSecretPayload) {
            continue;
        }
        if (!state->metadata) {
            if (file == mainPath) {
                return std::unexpected(
                    SecretContentError(SecretContentError::Code::metadataUnavailable));
            }
            continue;
        }
        if (state->metadata->isSecret &&
            !SecretContentCrypto::passwordMatches(password, *state->metadata)) {
            return std::unexpected(KanbanBoardStoreError(Code::wrongPassword, file));
        }
    }

    std::optional<SecretContentMetadata> kept;
    for (const QString& file : files) {
        const auto state = SecretContentEnvelope::readSecretPayload(file);
        if (state && state->isSecretPayload) {
            if (file == mainPath) {
                kept = state->metadata;
            }
            continue;
        }
        const auto metadata = secrets_.enableSecretContent(file, password);
        if (!metadata) {
            return std::unexpected(metadata.error());
        }
        if (file == mainPath) {
            kept = *metadata;
        }
    }
    if (!kept) {
        return std::unexpected(SecretContentError(SecretContentError::Code::metadataUnavailable));
    }
    // The assistant's chats about the board hold its cards in the clear.
    if (const auto history = InstalledService<AssistantHistoryMover>::get()) {
        history->removeHistory(packageURL);
    }
    return *kept;
}

auto KanbanBoardStore::disableSecretContent(const QUrl& packageURL, const Password& password) const
    -> Result<void> {
    for (const QString& file : KanbanPackageLayout(packageURL).documentFiles()) {
        const auto state = SecretContentEnvelope::readSecretPayload(file);
        if (!state || !state->metadata || !state->metadata->isSecret) {
            continue;
        }
        if (!password) {
            return std::unexpected(
                SecretContentError(SecretContentError::Code::metadataUnavailable));
        }
        if (auto opened = secrets_.disableSecretContent(file, *password); !opened) {
            return std::unexpected(opened.error());
        }
    }
    return {};
}

} // namespace quillmar
