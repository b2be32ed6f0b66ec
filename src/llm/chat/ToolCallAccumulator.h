#pragma once

#include "llm/chat/ChatStreamResult.h"

#include <map>
#include <optional>
#include <vector>

namespace quillmar {

// Joins the streamed pieces of tool calls into whole calls. The "index" of a
// piece names its call. The first id and the first name a call receives are
// kept, whichever piece brings them, and every piece's arguments text is
// appended in arrival order; a repeated id or name never discards what was
// collected. So vendors that send the id only once, never, or with every
// piece all give the arguments as the concatenated pieces.
//
// Some vendors send several whole calls under one index. A piece with an id
// other than the call's, arriving when the call's arguments already form a
// whole JSON value, therefore starts a new call under that index; the earlier
// call is kept as it was.
class ToolCallAccumulator {
public:
    using Fragment = ChatStreamResult::Choice::ChoiceDelta::ChoiceDeltaToolCall;
    using ToolCall = ChatCompletionMessageParam::AssistantMessageParam::ToolCallParam;
    // Tells the calls apart for the life of the accumulator: keys count up
    // from 0 in the order the calls began.
    using Key = qint64;

    // Returns the key of the call the fragment went to.
    Key add(const Fragment& fragment);
    void add(const std::vector<Fragment>& fragments);

    bool isEmpty() const { return calls_.empty(); }
    // The calls in ascending order of index, those of one index in the order
    // they began. A call whose arguments never arrived has "{}"; the id is
    // empty when the vendor sent none, and the caller assigns one before
    // answering the call.
    std::vector<ToolCall> toolCalls() const;
    // The call under key as collected so far, as toolCalls() gives it; none
    // for a key no call has.
    std::optional<ToolCall> toolCall(Key key) const;

private:
    struct Call {
        qint64 index = 0;
        QString id;
        QString name;
        QString arguments;

        bool startsAnother(const Fragment& fragment) const;
        ToolCall param() const;
    };
    std::vector<Call> calls_;
    // The key of the latest call of each index.
    std::map<qint64, Key> latest_;
};

} // namespace quillmar
