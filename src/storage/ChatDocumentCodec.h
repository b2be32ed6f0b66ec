#pragma once

#include "storage/ChatDocument.h"
#include "storage/InstalledService.h"

#include <QByteArrayView>
#include <QString>
#include <expected>
#include <memory>

namespace quillmar {

// Makes chat documents: new empty ones, and ones decoded from the chat record
// of a ".llm" file. The chat orchestration implements this and installs it
// with InstalledService<ChatDocumentCodec>::install(); with none installed,
// chat files cannot be opened.
class ChatDocumentCodec {
public:
    virtual ~ChatDocumentCodec() = default;

    // A new chat with no messages and no file.
    virtual std::shared_ptr<ChatDocument> makeEmptyChat() const = 0;

    // Decodes a chat record. Fails, with a localized description, on bytes
    // that are not JSON or JSON that is not a chat record.
    virtual std::expected<std::shared_ptr<ChatDocument>, QString>
    decodeChat(QByteArrayView json) const = 0;

    // Whether a chat file's text holds no chat yet, which opens as an empty
    // chat: a new chat file is empty, and saving nothing writes an empty
    // JSON object.
    static bool isBlankChatFile(const QString& text);
};

} // namespace quillmar
