/*
 * Builds chat messages as shared objects and records in each the tool calls that have run for it.
 */
#include "assistant/MessageModel.h"

namespace quillmar {

std::shared_ptr<MessageModel> MessageModel::make(QString role, QString content,
                                                 std::optional<QString> kind, QString prompt,
                                                 bool completed) {
    auto message = std::make_shared<MessageModel>();
    message->role = std::move(role);
    message->content = std::move(content);
    message->kind = std::move(kind);
    message->prompt = std::move(prompt);
    message->completed = completed;
    // A made message starts with an empty history rather than none, so appendToolHistory() has to
    // start the list only for messages built another way.
    message->toolHistory = QList<MCPMessagePointer>{};
    return message;
}

void MessageModel::appendToolHistory(MCPMessagePointer record) {
    if (!toolHistory) {
        toolHistory = QList<MCPMessagePointer>{};
    }
    toolHistory->append(std::move(record));
}

} // namespace quillmar
