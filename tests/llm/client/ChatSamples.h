#pragma once

// A chat query and stream chunks shared by the client tests that talk to a
// loopback server.

#include "llm/chat/ChatQuery.h"

#include <QByteArray>

namespace quillmar::test {

// One user message "Hello" to the model "gpt-test".
inline ChatQuery helloQuery() {
    ChatQuery query;
    query.model = QStringLiteral("gpt-test");
    query.messages.push_back(
        *ChatCompletionMessageParam::make(chat::Role::user, QStringLiteral("Hello")));
    return query;
}

// One server-sent event carrying a chat chunk whose delta is content
// (written into the JSON as it is, so it must need no escaping).
inline QByteArray chunkEvent(const char* content) {
    return QByteArray(
               R"(data: {"id":"c1","object":"chat.completion.chunk","created":1,"model":"m","choices":[{"index":0,"delta":{"content":"%1"}}]})")
               .replace("%1", content) +
           "\n\n";
}

} // namespace quillmar::test
