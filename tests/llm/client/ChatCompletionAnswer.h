#pragma once

#include "LoopbackHttpServer.h"

#include <QByteArray>
#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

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

// One streamed chat event carrying delta.
inline QByteArray chunkEvent(const nlohmann::json& delta, const std::string& model = "gpt-test") {
    const nlohmann::json body{
        {"id", "c"},
        {"object", "chat.completion.chunk"},
        {"created", 1},
        {"model", model},
        {"choices", nlohmann::json::array({{{"index", 0}, {"delta", delta}}})}};
    return "data: " + QByteArray::fromStdString(body.dump()) + "\n\n";
}

// Answers a chat request with one streamed chunk of text and the end mark.
inline void streamAnswer(LoopbackHttpServer::Exchange& exchange, const std::string& text,
                         const std::string& model = "gpt-test") {
    exchange.sendHead(200, {{"Content-Type", "text/event-stream"}});
    exchange.sendBody(chunkEvent({{"content", text}}, model));
    exchange.sendBody("data: [DONE]\n\n");
    exchange.close();
}

// Answers a chat request with whole function calls, one chunk each, given as
// id, name and arguments; then the end mark.
inline void streamToolCalls(LoopbackHttpServer::Exchange& exchange,
                            const std::vector<std::array<std::string, 3>>& calls) {
    exchange.sendHead(200, {{"Content-Type", "text/event-stream"}});
    for (size_t index = 0; index < calls.size(); ++index) {
        const auto& [id, name, arguments] = calls[index];
        exchange.sendBody(chunkEvent(
            {{"tool_calls", nlohmann::json::array(
                                {{{"index", index},
                                  {"id", id},
                                  {"type", "function"},
                                  {"function", {{"name", name}, {"arguments", arguments}}}}})}}));
    }
    exchange.sendBody("data: [DONE]\n\n");
    exchange.close();
}

} // namespace quillmar::test
