#pragma once

#include "platform/core/FileError.h"

#include <QString>
#include <expected>
#include <optional>

namespace quillmar {

class ChatDocument;

// The one writer of note and chat files, so that no caller can put secret
// content on the disk in the clear.

// The chat record as pretty-printed JSON with sorted keys. Fails on text that
// cannot be encoded and on a record that is not a JSON object, instead of
// giving something that no longer reads as a chat.
std::expected<QString, FileError> chatRecordText(const ChatDocument& chat, const QString& path);

// Writes text (a note, a chat record or an empty object) to the file at path:
// sealed again under password when the file is secret (through the installed
// SecretContentAccess), else as plain UTF-8, atomically. A secret file is
// never written without its password, nor overwritten in the clear when its
// envelope does not decode. Nothing is logged; a failure leaves the file
// whole.
std::expected<void, FileError> writeFileTextKeepingSecrets(const QString& text, const QString& path,
                                                           const std::optional<QString>& password);

} // namespace quillmar
