#include "storage/ChatFileWriter.h"

#include "platform/core/AtomicWrite.h"
#include "storage/ChatDocument.h"
#include "storage/SecretContentAccess.h"

#include <QCoreApplication>
#include <nlohmann/json.hpp>

namespace quillmar {

namespace {

FileError plainError(const QString& path, const QString& description) {
    return FileError{0, path, description};
}

} // namespace

std::expected<QString, FileError> chatRecordText(const ChatDocument& chat, const QString& path) {
    const nlohmann::json record = chat.record();
    if (record.is_object()) {
        try {
            // Strict: text that is not valid UTF-8 fails instead of being altered.
            return QString::fromStdString(
                record.dump(2, ' ', false, nlohmann::json::error_handler_t::strict));
        } catch (const nlohmann::json::exception&) {
        }
    }
    //: Error description when a chat could not be turned into JSON for saving; %1 is the
    //: file's path
    return std::unexpected(
        plainError(path, QCoreApplication::translate("ChatFileWriter",
                                                     "The chat could not be encoded for “%1”.")
                             .arg(path)));
}

std::expected<void, FileError> writeFileTextKeepingSecrets(const QString& text, const QString& path,
                                                           const std::optional<QString>& password) {
    const auto secrets = InstalledService<SecretContentAccess>::get();
    if (!secrets && password) {
        // A password means the file is meant to be sealed: with nothing to
        // seal it, writing the text as it is would put a secret on disk.
        //: Error description when a secret note or chat cannot be sealed; %1 is the
        //: file's path
        return std::unexpected(plainError(
            path, QCoreApplication::translate(
                      "ChatFileWriter", "The secret file “%1” cannot be sealed and was not saved.")
                      .arg(path)));
    }
    if (secrets) {
        // A plain file is told by its first bytes. A secret one is decided
        // by its whole envelope, not its header: one damaged anywhere is
        // refused rather than sealed over.
        auto state = secrets->readSecretHeader(path);
        if (state && state->isSecretPayload) {
            state = secrets->readSecretPayload(path);
        }
        if (state && state->metadataIsSecret.value_or(false)) {
            if (!password) {
                //: Error description when a locked secret note or chat is saved; %1 is the
                //: file's path
                return std::unexpected(plainError(
                    path, QCoreApplication::translate(
                              "ChatFileWriter", "The secret file “%1” is locked and was not saved.")
                              .arg(path)));
            }
            return secrets->writeContent(text, path, *password);
        }
        if (state && state->isSecretPayload) {
            //: Error description when a secret file's envelope is damaged; %1 is the file's path
            return std::unexpected(plainError(
                path, QCoreApplication::translate(
                          "ChatFileWriter",
                          "The secret file “%1” cannot be read, so it was not overwritten.")
                          .arg(path)));
        }
    }
    return writeFileAtomically(path, text.toUtf8());
}

} // namespace quillmar
