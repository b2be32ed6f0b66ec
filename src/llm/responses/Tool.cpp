/*
 * Ties the function tool's five members to their JSON keys and reads a tool as one of the
 * variant's alternatives, with each codec built once, on first call.
 */
#include "llm/responses/Tool.h"

#include "llm/wire/Declare.h"

namespace quillmar::responses {

using namespace quillmar::wire;

const Codec& FunctionTool::wireCodec() {
    static const RecordCodec codec(
        "FunctionTool",
        {field<&FunctionTool::type>("type"), field<&FunctionTool::name>("name"),
         field<&FunctionTool::description>("description"),
         field<&FunctionTool::parameters>("parameters"), field<&FunctionTool::strict>("strict")});
    return codec;
}

const Codec& Tool::wireCodec() {
    static const auto codec = oneOf<&Tool::value>("Tool");
    return codec;
}

} // namespace quillmar::responses
