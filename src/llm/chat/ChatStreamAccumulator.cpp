/*
 * Folds one chunk into the running answer; a delta may carry reasoning, tool call pieces and text
 * together, so each is checked independently.
 */
#include "llm/chat/ChatStreamAccumulator.h"

namespace quillmar {

void ChatStreamAccumulator::add(const ChatStreamResult& chunk) {
    if (chunk.choices.empty())
        return;
    const auto& delta = chunk.choices.front().delta;
    if (const auto reasoning = delta.reasoning())
        reasoning_ += *reasoning;
    if (delta.toolCalls)
        toolCalls_.add(*delta.toolCalls);
    if (delta.content)
        text_ += *delta.content;
}

} // namespace quillmar
