#pragma once

#include <QByteArray>
#include <nlohmann/json.hpp>
#include <string>

namespace quillmar::test {

// A vendor's whole (not streamed) chat-completion answer whose message holds
// content, as a chat's title request gets it.
inline QByteArray chatCompletionAnswer(const std::string& content) {
    const nlohmann::json answer{
        {"id", "t"},
        {"object", "chat.completion"},
        {"created", 1},
        {"model", "m"},
        {"choices",
         nlohmann::json::array({{{"index", 0},
                                 {"finish_reason", "stop"},
                                 {"message", {{"role", "assistant"}, {"content", content}}}}})}};
    return QByteArray::fromStdString(answer.dump());
}

} // namespace quillmar::test
