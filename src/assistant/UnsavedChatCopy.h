#pragma once

#include "secret/SecretContentMetadata.h"
#include "secret/UnsavedSecretText.h"

#include <QString>
#include <optional>

namespace quillmar {

class ChatDocument;

// Where a chat goes that could not be written to its file (the quit's wait
// for its save ran out, the file was deleted or moved away by another
// program): a chat file "<name> (unsaved YYYY-MM-DD HHMMSS).llm" in the
// "Local" source folder, which the sidebar lists and which opens as a chat.
// A secret chat's copy is sealed under its password, as UnsavedSecretText
// seals a note's. The chat's later copies rewrite it, so that it keeps one
// name; anything else there is never replaced. The record of kept text
// (KeptUnsavedText) holds where the chat went, for the next start to tell,
// and the log says where or that the chat is lost, never what it holds.
// Writes the whole chat: off the main thread, except at the application's
// end.
class UnsavedChatCopy {
public:
    // A copy as it was written, which is removed only while it is still so.
    using Copy = UnsavedSecretText::SealedCopy;

    UnsavedChatCopy() = delete;

    // Keeps the chat, whose file is at chatPath: in the copy it replaces,
    // when that is the chat's and still as it was written; otherwise in a new
    // copy, after which the one it replaces is removed. password: the chat
    // is secret, and its
    // copy is sealed under metadata (none: a new header for the password).
    // The copy made, or none (logged).
    static std::optional<Copy> keep(const ChatDocument& chat, const QString& chatPath,
                                    const std::optional<QString>& password,
                                    const std::optional<SecretContentMetadata>& metadata,
                                    const QString& reason,
                                    const std::optional<Copy>& replacing = std::nullopt);
};

} // namespace quillmar
