#pragma once

#include "assistant/AnnotationModel.h"
#include "assistant/MCPMessageModel.h"
#include "assistant/ReplyStatus.h"

#include <QList>
#include <QString>
#include <map>
#include <memory>
#include <optional>

namespace quillmar {

// One message of a chat. "user" for what the user typed or attached,
// "system" for everything on the assistant's side (replies, status and error
// rows). Shared by reference between the chat and the row that shows it; used
// on the main thread.
struct MessageModel {
    QString role;
    QString content;
    // "text", "file" (content is the attached file's path) or "tool".
    std::optional<QString> kind;
    // For a file the user attached: the seal of its path that lets it be read
    // again after a restart (AttachedFiles).
    std::optional<QString> attachmentSeal;
    // For a note assistant's user message: the current-context block captured
    // when it was sent.
    QString prompt;
    bool completed = false;
    // Completed streams of one reply (the tool-round counter); not stored.
    std::optional<int> retries = 0;
    std::optional<bool> error;
    std::optional<QList<AnnotationModel>> annotations;
    // The calls streamed in the current round, in the order the send path
    // keys them (its call keys, or the Responses output index); not stored.
    std::map<qint64, MCPMessagePointer> tools;
    // The calls already run in this reply, in the order they ran.
    std::optional<QList<MCPMessagePointer>> toolHistory;
    std::optional<QString> reasoningContent;
    // True while this message is the reply being streamed; not stored.
    bool loading = false;
    // What the reply shows in place of its words while it waits for them or
    // a tool of it runs; none once its words show. Not stored.
    std::optional<ReplyStatus> status;

    static std::shared_ptr<MessageModel> make(QString role, QString content,
                                              std::optional<QString> kind, QString prompt,
                                              bool completed);
    // Adds a call that has run to toolHistory, starting the history when needed.
    void appendToolHistory(MCPMessagePointer record);
};

using MessagePointer = std::shared_ptr<MessageModel>;

} // namespace quillmar
