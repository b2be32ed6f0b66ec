#include "secret/SecretContentFileAccess.h"

#include "secret/SecretContentEnvelope.h"

namespace quillmar {

SecretContentFileAccess::SecretContentFileAccess(SecretContentService service)
    : service_(std::move(service)) {}

std::optional<SecretPayloadState>
SecretContentFileAccess::readSecretPayload(const QString& path) const {
    // A secret file is told by its header, so that asking about a large one
    // (as the assistant's sidebar does for the note shown) decodes no box; a
    // file without the marker is read whole to tell whether it is text.
    const auto header = SecretContentEnvelope::readHeader(path);
    const auto state = header && header->state.isSecretPayload
                           ? std::optional(header->state)
                           : SecretContentEnvelope::readSecretPayload(path);
    if (!state) {
        return std::nullopt;
    }
    SecretPayloadState payload;
    payload.isSecretPayload = state->isSecretPayload;
    if (state->metadata) {
        payload.metadataIsSecret = state->metadata->isSecret;
    }
    return payload;
}

std::expected<void, FileError>
SecretContentFileAccess::writeContent(const QString& text, const QString& path,
                                      const QString& password) const {
    if (auto written = service_.writeContent(text, path, password); !written) {
        return std::unexpected(FileError{0, path, written.error().description()});
    }
    return {};
}

} // namespace quillmar
