#include "secret/SecretContentFileAccess.h"

#include "secret/SecretContentEnvelope.h"

namespace quillmar {

SecretContentFileAccess::SecretContentFileAccess(SecretContentService service)
    : service_(std::move(service)) {}

std::optional<SecretPayloadState>
SecretContentFileAccess::readSecretPayload(const QString& path) const {
    const auto state = SecretContentEnvelope::readSecretPayload(path);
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
