/*
 * Maps the function's name and its argument text to JSON; the arguments stay one string, not an
 * object.
 */
#include "llm/chat/ChatFunctionCall.h"

#include "llm/wire/Declare.h"

namespace quillmar {

const wire::Codec& ChatFunctionCall::wireCodec() {
    using R = ChatFunctionCall;
    static const wire::RecordCodec codec(
        "ChatFunctionCall",
        {wire::field<&R::name>("name"), wire::field<&R::arguments>("arguments")});
    return codec;
}

} // namespace quillmar
