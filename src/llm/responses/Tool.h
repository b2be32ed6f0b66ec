#pragma once

// The tools a create-response request offers the model, also echoed back in
// a response.

#include "llm/chat/AnyJSONSchema.h"
#include "llm/schemas/Tools.h"

namespace quillmar::responses {

// A function the model may call. Its "type" is free text ("function" whenever
// the application builds one).
struct FunctionTool {
    QString type = QStringLiteral("function");
    QString name;
    std::optional<QString> description;
    AnyJSONSchema parameters;
    bool strict = false;
    QUILLMAR_WIRE_VALUE(FunctionTool)
};

// One tool, found by trying file search, function, computer use and web
// search in turn. As the function tool takes any "type", an object with a
// name, parameters and strict flag of an unknown kind reads as a function tool.
struct Tool {
    std::variant<Components::Schemas::FileSearchTool, FunctionTool,
                 Components::Schemas::ComputerUsePreviewTool,
                 Components::Schemas::WebSearchPreviewTool>
        value;
    QUILLMAR_WIRE_VALUE(Tool)
};

} // namespace quillmar::responses
