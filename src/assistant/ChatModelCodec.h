#pragma once

#include "storage/ChatDocumentCodec.h"

#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace quillmar {

class ChatModel;

// The chat record: the JSON form of a chat in ".llm" files and in the
// assistant history. Writing emits every stored member (optional ones only
// when set); reading fails as a whole when a required key is missing or holds
// another JSON type at any depth, so a record is never read in part. Unknown
// keys are ignored; "searchMode" is never read (a read chat holds "allowed").
class ChatModelCodec final : public ChatDocumentCodec {
public:
    std::shared_ptr<ChatDocument> makeEmptyChat() const override;
    std::expected<std::shared_ptr<ChatDocument>, QString>
    decodeChat(QByteArrayView json) const override;

    static nlohmann::json encode(const ChatModel& chat);
    // How many messages later's record holds after all of earlier's, when it
    // holds earlier's record unchanged: the same members and, first,
    // earlier's messages as they are stored. None when anything of earlier's
    // record differs there.
    static std::optional<qsizetype> messagesAppendedTo(const ChatModel& earlier,
                                                       const ChatModel& later);
    // Whether the two chats make the same record: every member that encode()
    // writes is equal.
    static bool sameRecord(const ChatModel& first, const ChatModel& second);
    static std::expected<std::shared_ptr<ChatModel>, QString> decode(QByteArrayView json);
    static std::expected<std::shared_ptr<ChatModel>, QString> decode(const nlohmann::json& record);
};

} // namespace quillmar
