#pragma once

#include "llm/chat/AnyJSONSchema.h"

namespace quillmar {

// One function tool offered with a chat completion request.
struct ChatCompletionToolParam {
    // The only tool kind, "function"; also the "type" of an assistant's tool
    // call, where any other text fails decoding.
    enum class ToolsType { function };
    QUILLMAR_WIRE_NESTED_ENUM(ToolsType);

    struct FunctionDefinition {
        QString name;
        std::optional<QString> description;
        // The JSON Schema of the function's arguments.
        std::optional<AnyJSONSchema> parameters;
        std::optional<bool> strict;
        QUILLMAR_WIRE_VALUE(FunctionDefinition)
    };

    FunctionDefinition function;
    ToolsType type = ToolsType::function;
    QUILLMAR_WIRE_VALUE(ChatCompletionToolParam)
};

} // namespace quillmar
