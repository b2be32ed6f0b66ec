/*
 * Reports whether a file's text begins with the secret marker, gives nothing for a file that
 * yields no text, and refuses every write with error code 0, leaving the file as it was.
 */
#include "ChatFakes.h"

#include "platform/core/FileReading.h"

namespace quillmar::test {

std::optional<SecretPayloadState> FakeSecretAccess::readSecretPayload(const QString& path) const {
    const auto text = readUtf8File(path);
    if (!text) {
        return std::nullopt;
    }
    return SecretPayloadState{text->startsWith(u"QuillmarSecretContent:v1:"), std::nullopt};
}

std::expected<void, FileError> FakeSecretAccess::writeContent(const QString&, const QString& path,
                                                              const QString&) const {
    return std::unexpected(FileError{0, path, QStringLiteral("not used")});
}

} // namespace quillmar::test
