#pragma once

#include "llm/chat/ChatStreamResult.h"

#include <map>
#include <optional>

namespace quillmar {

// Joins the streamed pieces of tool calls into whole calls. The "index" of a
// piece names its call. The first id and the first name a call receives are
// kept, whichever piece brings them, and every piece's arguments text is
// appended in arrival order; a repeated id or name never discards what was
// collected. So vendors that send the id only once, never, or with every
// piece all give the arguments as the concatenated pieces.
class ToolCallAccumulator {
public:
    using Fragment = ChatStreamResult::Choice::ChoiceDelta::ChoiceDeltaToolCall;
    using ToolCall = ChatCompletionMessageParam::AssistantMessageParam::ToolCallParam;

    void add(const Fragment& fragment);
    void add(const std::vector<Fragment>& fragments);

    bool isEmpty() const { return calls_.empty(); }
    // The calls in ascending order of index. A call whose arguments never
    // arrived has "{}"; the id is empty when the vendor sent none, and the
    // caller assigns one before answering the call.
    std::vector<ToolCall> toolCalls() const;
    // The call under index as collected so far, as toolCalls() gives it;
    // none before a piece of it arrived.
    std::optional<ToolCall> toolCall(qint64 index) const;

private:
    struct Call {
        QString id;
        QString name;
        QString arguments;

        ToolCall param() const { return {id, {arguments, name}}; }
    };
    std::map<qint64, Call> calls_;
};

} // namespace quillmar
