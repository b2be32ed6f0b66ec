#pragma once

#include "secret/SecretContentService.h"
#include "storage/SecretContentAccess.h"

namespace quillmar {

// The note library's view of secret files, answered by the secret-content
// service: the envelope state of a file, and saves sealed again under the
// file's own header. Installed at start-up with
// InstalledService<SecretContentAccess>::install().
class SecretContentFileAccess : public SecretContentAccess {
public:
    explicit SecretContentFileAccess(SecretContentService service = SecretContentService());

    // The state of the whole envelope (SecretContentEnvelope::readSecretPayload()).
    std::optional<SecretPayloadState> readSecretPayload(const QString& path) const override;
    // The state as the file's header tells it (SecretContentEnvelope::readHeader());
    // a file without the secret marker is not secret, whether or not it is text.
    std::optional<SecretPayloadState> readSecretHeader(const QString& path) const override;
    // The service's write; a failure carries its translated description.
    std::expected<void, FileError> writeContent(const QString& text, const QString& path,
                                                const QString& password) const override;

private:
    SecretContentService service_;
};

} // namespace quillmar
