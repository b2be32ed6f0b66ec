#include "llm/chat/ToolCallAccumulator.h"

namespace quillmar {

void ToolCallAccumulator::add(const Fragment& fragment) {
    Call& call = calls_[fragment.index];
    if (call.id.isEmpty() && fragment.id)
        call.id = *fragment.id;
    if (!fragment.function)
        return;
    if (call.name.isEmpty() && fragment.function->name)
        call.name = *fragment.function->name;
    if (fragment.function->arguments)
        call.arguments += *fragment.function->arguments;
}

void ToolCallAccumulator::add(const std::vector<Fragment>& fragments) {
    for (const Fragment& fragment : fragments)
        add(fragment);
}

std::vector<ToolCallAccumulator::ToolCall> ToolCallAccumulator::toolCalls() const {
    std::vector<ToolCall> calls;
    calls.reserve(calls_.size());
    for (const auto& [index, call] : calls_)
        calls.push_back(call.param());
    return calls;
}

std::optional<ToolCallAccumulator::ToolCall> ToolCallAccumulator::toolCall(qint64 index) const {
    const auto found = calls_.find(index);
    if (found == calls_.end())
        return std::nullopt;
    return found->second.param();
}

} // namespace quillmar
