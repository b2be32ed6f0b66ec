/*
 * Gathers streamed pieces into calls_, which keeps the calls in the order they began, while
 * latest_ remembers the newest call of each index. A key is a position in calls_, so calls must
 * never be removed or reordered there; toolCalls sorts pointers instead.
 */
#include "llm/chat/ToolCallAccumulator.h"

#include "platform/core/StrictJson.h"

#include <algorithm>

namespace quillmar {

// Arguments are a JSON object; only text that ends like one is parsed, so a
// vendor that changes the id with every piece seldom pays for a parse.
bool ToolCallAccumulator::Call::startsAnother(const Fragment& fragment) const {
    if (!fragment.id || fragment.id->isEmpty() || id.isEmpty() || *fragment.id == id)
        return false;
    // Ending in "}" is not enough: {"a":{} ends that way but is still incomplete, and the parse
    // rejects it.
    const QString whole = arguments.trimmed();
    return whole.endsWith(u'}') && parseJsonStrictly(whole.toUtf8()).has_value();
}

ToolCallAccumulator::ToolCall ToolCallAccumulator::Call::param() const {
    return {id, {arguments, name}};
}

ToolCallAccumulator::Key ToolCallAccumulator::add(const Fragment& fragment) {
    const auto latest = latest_.find(fragment.index);
    Key key = 0;
    if (latest != latest_.end() && !calls_[std::size_t(latest->second)].startsAnother(fragment)) {
        key = latest->second;
    } else {
        key = Key(calls_.size());
        calls_.push_back({.index = fragment.index});
        latest_[fragment.index] = key;
    }
    // Taken only after the push_back above, which may reallocate calls_ and would leave an earlier
    // reference dangling.
    Call& call = calls_[std::size_t(key)];
    if (call.id.isEmpty() && fragment.id)
        call.id = *fragment.id;
    if (!fragment.function)
        return key;
    if (call.name.isEmpty() && fragment.function->name)
        call.name = *fragment.function->name;
    if (fragment.function->arguments)
        call.arguments += *fragment.function->arguments;
    return key;
}

void ToolCallAccumulator::add(const std::vector<Fragment>& fragments) {
    for (const Fragment& fragment : fragments)
        add(fragment);
}

std::vector<ToolCallAccumulator::ToolCall> ToolCallAccumulator::toolCalls() const {
    std::vector<const Call*> ordered;
    ordered.reserve(calls_.size());
    for (const Call& call : calls_)
        ordered.push_back(&call);
    // The sort must be stable to keep calls of one index in starting order: indexes 1, 0, 1 under
    // keys 0, 1, 2 come out as keys 1, 0, 2.
    std::ranges::stable_sort(ordered, {}, &Call::index);
    std::vector<ToolCall> calls;
    calls.reserve(ordered.size());
    for (const Call* call : ordered)
        calls.push_back(call->param());
    return calls;
}

std::optional<ToolCallAccumulator::ToolCall> ToolCallAccumulator::toolCall(Key key) const {
    if (key < 0 || key >= Key(calls_.size()))
        return std::nullopt;
    return calls_[std::size_t(key)].param();
}

} // namespace quillmar
