/*
 * Describes the JSON form of an offered function tool as two nested records, the tool around its
 * function definition, with a one-value enum for the type.
 */
#include "llm/chat/ChatCompletionToolParam.h"

#include "llm/wire/Declare.h"

namespace quillmar {

using namespace wire;

const EnumCodec& wireCodec(ChatCompletionToolParam::ToolsType) {
    // "function" is the sole accepted text; another kind needs an enumerator and a text at the
    // same position.
    static const auto codec =
        stringEnum<ChatCompletionToolParam::ToolsType>("ToolsType", {"function"});
    return codec;
}

const Codec& ChatCompletionToolParam::FunctionDefinition::wireCodec() {
    using R = FunctionDefinition;
    static const RecordCodec codec(
        "FunctionDefinition", {field<&R::name>("name"), field<&R::description>("description"),
                               field<&R::parameters>("parameters"), field<&R::strict>("strict")});
    return codec;
}

const Codec& ChatCompletionToolParam::wireCodec() {
    using R = ChatCompletionToolParam;
    static const RecordCodec codec("ChatCompletionToolParam",
                                   {field<&R::function>("function"), field<&R::type>("type")});
    return codec;
}

} // namespace quillmar
