#pragma once

#include "llm/chat/ToolCallAccumulator.h"

namespace quillmar {

// Builds the answer of a streamed chat completion from its chunks, as the
// chat shows it: of each chunk only the first choice's delta counts (a ping
// or a usage-only chunk has none and changes nothing). Text and reasoning
// pieces are appended in arrival order; the reasoning piece is "reasoning"
// when present, else "reasoning_content".
class ChatStreamAccumulator {
public:
    void add(const ChatStreamResult& chunk);

    // The answer text, without white space and line breaks at either end.
    QString text() const { return text_.trimmed(); }
    const QString& reasoning() const { return reasoning_; }
    std::vector<ToolCallAccumulator::ToolCall> toolCalls() const { return toolCalls_.toolCalls(); }

private:
    QString text_;
    QString reasoning_;
    ToolCallAccumulator toolCalls_;
};

} // namespace quillmar
