#pragma once

#include "platform/core/FileError.h"
#include "storage/InstalledService.h"

#include <QString>
#include <expected>
#include <optional>

namespace quillmar {

// What the note library learns of a file before anything is decrypted.
struct SecretPayloadState {
    // The text begins with the secret-content marker, whether or not the rest
    // decodes.
    bool isSecretPayload = false;
    // The "isSecret" flag of the envelope's metadata; none when the metadata
    // does not decode.
    std::optional<bool> metadataIsSecret;
};

// The secret-content operations that loading and saving chat files need. The
// secret-content library implements them and installs the implementation with
// InstalledService<SecretContentAccess>::install(). With none installed, every
// file counts as plain.
class SecretContentAccess {
public:
    virtual ~SecretContentAccess() = default;

    // The state of the whole file: the metadata counts only when the whole
    // envelope decodes, so a save that decides by it never writes over a
    // secret file damaged anywhere. None when the file cannot be read as
    // UTF-8 text; never fails otherwise.
    virtual std::optional<SecretPayloadState> readSecretPayload(const QString& path) const = 0;
    // Whether the file is secret, for a query that only needs to know that:
    // an implementation may tell it by the file's header, without reading its
    // sealed box, so a secret file damaged in the middle may still show
    // metadata here. Never the ground for writing over the file.
    virtual std::optional<SecretPayloadState> readSecretHeader(const QString& path) const {
        return readSecretPayload(path);
    }

    // Writes text to the file atomically: sealed again under password when the
    // file holds secret metadata, else as plain UTF-8. A failure leaves the
    // file whole.
    virtual std::expected<void, FileError> writeContent(const QString& text, const QString& path,
                                                        const QString& password) const = 0;
};

} // namespace quillmar
