#pragma once

#include "llm/wire/WireValue.h"

namespace quillmar {

// How the model is to use the offered tools. none, auto and required are
// written as bare strings, function as {"type":"function","function":{"name":N}}.
// Read back in the keyed form of this family's request records: an object
// with exactly one of "none", "auto", "required" (each holding an object) or
// "name" (holding {"_0": N}).
struct ChatCompletionFunctionCallOptionParam {
    enum class Kind { function, none, auto_, required };

    Kind kind = Kind::auto_;
    // The function to call, for Kind::function.
    QString functionName;

    static ChatCompletionFunctionCallOptionParam function(QString name) {
        return {Kind::function, std::move(name)};
    }
    static ChatCompletionFunctionCallOptionParam none() { return {Kind::none, {}}; }
    static ChatCompletionFunctionCallOptionParam automatic() { return {Kind::auto_, {}}; }
    static ChatCompletionFunctionCallOptionParam required() { return {Kind::required, {}}; }

    QUILLMAR_WIRE_VALUE(ChatCompletionFunctionCallOptionParam)
};

} // namespace quillmar
