/*
 * Tells a chat file with no chat yet from one to decode: whitespace or {} is blank, while [] and
 * malformed JSON are not.
 */
#include "storage/ChatDocumentCodec.h"

#include "platform/core/StrictJson.h"

namespace quillmar {

bool ChatDocumentCodec::isBlankChatFile(const QString& text) {
    if (text.trimmed().isEmpty()) {
        return true;
    }
    const auto parsed = parseJsonStrictly(text.toUtf8());
    return parsed && parsed->is_object() && parsed->empty();
}

} // namespace quillmar
