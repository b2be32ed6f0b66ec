/*
 * Answers the note library's questions about secret files by reducing the envelope's state to two
 * flags, and passes saves on to the secret-content service. Both read paths go through
 * payloadStateOf() and return nothing when the envelope reader could not read the file, which
 * keeps "unreadable" apart from "not secret".
 */
#include "secret/SecretContentFileAccess.h"

#include "secret/SecretContentEnvelope.h"

namespace quillmar {

SecretContentFileAccess::SecretContentFileAccess(SecretContentService service)
    : service_(std::move(service)) {}

namespace {

SecretPayloadState payloadStateOf(const SecretContentState& state) {
    SecretPayloadState payload;
    payload.isSecretPayload = state.isSecretPayload;
    // Without metadata the flag keeps the default of SecretPayloadState. A damaged envelope thus
    // shows up as isSecretPayload being true with no word from a header.
    if (state.metadata) {
        payload.metadataIsSecret = state.metadata->isSecret;
    }
    return payload;
}

} // namespace

std::optional<SecretPayloadState>
SecretContentFileAccess::readSecretPayload(const QString& path) const {
    const auto state = SecretContentEnvelope::readSecretPayload(path);
    return state ? std::optional(payloadStateOf(*state)) : std::nullopt;
}

std::optional<SecretPayloadState>
SecretContentFileAccess::readSecretHeader(const QString& path) const {
    // Asking about a large secret file (as the assistant's sidebar does for
    // the note shown) decodes no sealed box.
    const auto header = SecretContentEnvelope::readHeader(path);
    return header ? std::optional(payloadStateOf(header->state)) : std::nullopt;
}

std::expected<void, FileError>
SecretContentFileAccess::writeContent(const QString& text, const QString& path,
                                      const QString& password) const {
    // No held header is passed on, so the header found in the file decides. A password it does not
    // accept makes the save fail and leaves the file as it was.
    if (auto written = service_.writeContent(text, path, password); !written) {
        return std::unexpected(FileError{0, path, written.error().description()});
    }
    return {};
}

} // namespace quillmar
