#pragma once

#include "llm/wire/WireValue.h"

namespace quillmar {

// The function part of a tool call in the assistants run records: its name
// and its arguments as JSON text, kept unparsed.
struct ChatFunctionCall {
    QString name;
    QString arguments;
    QUILLMAR_WIRE_VALUE(ChatFunctionCall)
};

} // namespace quillmar
