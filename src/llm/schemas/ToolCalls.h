/*
 * Models tool calls, their results and reasoning as plain value structs, each tied to a codec
 * through the wire macros. An item's type is an enum with a single constant that is already set by
 * default, so code that builds an item fills in just the other members. A function call and its
 * output are separate items joined by callId, while the other tool calls hold their own progress
 * and, where they have them, their results. Larger items nest smaller ones, so a code interpreter
 * call leads on to its outputs and then to their files.
 */
#pragma once

// Tool call items, their outputs and stored forms, and reasoning items.

#include "llm/schemas/Filters.h"
#include "llm/wire/WireValue.h"

namespace quillmar::Components::Schemas {

// A function call item. Saved chats store it in this form, so its keys are a file
// format too.
struct FunctionToolCall {
    enum class _TypePayload { functionCall };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);
    enum class StatusPayload { inProgress, completed, incomplete };
    QUILLMAR_WIRE_NESTED_ENUM(StatusPayload);

    std::optional<QString> id;
    _TypePayload _type = _TypePayload::functionCall;
    // Links this call to its FunctionToolCallOutput, which carries the same value. It is separate
    // from id, which may hold no value.
    QString callId;
    QString name;
    // Held as one string, so this type does not check its inner structure and whoever runs the
    // call has to parse it.
    QString arguments;
    std::optional<StatusPayload> status;
    QUILLMAR_WIRE_VALUE(FunctionToolCall)
};

// The answer to a FunctionToolCall. It has no function name, so callId is what leads back to the
// call.
struct FunctionToolCallOutput {
    enum class _TypePayload { functionCallOutput };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);
    enum class StatusPayload { inProgress, completed, incomplete };
    QUILLMAR_WIRE_NESTED_ENUM(StatusPayload);

    std::optional<QString> id;
    _TypePayload _type = _TypePayload::functionCallOutput;
    QString callId;
    QString output;
    std::optional<StatusPayload> status;
    QUILLMAR_WIRE_VALUE(FunctionToolCallOutput)
};

// A stored function call: the call and its required "id" in one object; the "id"
// of value2 is the one written.
struct FunctionToolCallResource {
    struct Value2Payload {
        QString id;
        QUILLMAR_WIRE_VALUE(Value2Payload)
    };

    FunctionToolCall value1;
    Value2Payload value2;
    QUILLMAR_WIRE_VALUE(FunctionToolCallResource)
};

// Uses the same split as FunctionToolCallResource: value1.id may hold no value, while value2.id is
// a plain string.
struct FunctionToolCallOutputResource {
    struct Value2Payload {
        QString id;
        QUILLMAR_WIRE_VALUE(Value2Payload)
    };

    FunctionToolCallOutput value1;
    Value2Payload value2;
    QUILLMAR_WIRE_VALUE(FunctionToolCallOutputResource)
};

struct FileSearchToolCall {
    enum class _TypePayload { fileSearchCall };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);
    // Status enums differ between the call types, so never cast one to another: failed is 4 here
    // but 3 in WebSearchToolCall, and completed is 2 here but 1 in FunctionToolCall.
    enum class StatusPayload { inProgress, searching, completed, incomplete, failed };
    QUILLMAR_WIRE_NESTED_ENUM(StatusPayload);
    struct ResultsPayloadPayload {
        std::optional<QString> fileId;
        std::optional<QString> text;
        std::optional<QString> filename;
        std::optional<VectorStoreFileAttributes> attributes;
        std::optional<float> score;
        QUILLMAR_WIRE_VALUE(ResultsPayloadPayload)
    };

    QString id;
    _TypePayload _type = _TypePayload::fileSearchCall;
    StatusPayload status = StatusPayload::inProgress;
    std::vector<QString> queries;
    // No value and an empty list are different states, so test the optional before looping over
    // the hits.
    std::optional<std::vector<ResultsPayloadPayload>> results;
    QUILLMAR_WIRE_VALUE(FileSearchToolCall)
};

struct WebSearchToolCall {
    enum class _TypePayload { webSearchCall };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);
    enum class StatusPayload { inProgress, searching, completed, failed };
    QUILLMAR_WIRE_NESTED_ENUM(StatusPayload);

    QString id;
    _TypePayload _type = _TypePayload::webSearchCall;
    StatusPayload status = StatusPayload::inProgress;
    QUILLMAR_WIRE_VALUE(WebSearchToolCall)
};

struct CodeInterpreterTextOutput {
    enum class _TypePayload { logs };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::logs;
    QString logs;
    QUILLMAR_WIRE_VALUE(CodeInterpreterTextOutput)
};

struct CodeInterpreterFileOutput {
    enum class _TypePayload { files };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);
    struct FilesPayloadPayload {
        QString mimeType;
        QString fileId;
        QUILLMAR_WIRE_VALUE(FilesPayloadPayload)
    };

    _TypePayload _type = _TypePayload::files;
    std::vector<FilesPayloadPayload> files;
    QUILLMAR_WIRE_VALUE(CodeInterpreterFileOutput)
};

struct CodeInterpreterToolOutput {
    // A default-built output holds the first alternative, a CodeInterpreterTextOutput with empty
    // logs. Reordering the alternatives changes that default and the index of each type.
    std::variant<CodeInterpreterTextOutput, CodeInterpreterFileOutput> value;
    QUILLMAR_WIRE_VALUE(CodeInterpreterToolOutput)
};

struct CodeInterpreterToolCall {
    enum class _TypePayload { codeInterpreterCall };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);
    enum class StatusPayload { inProgress, interpreting, completed };
    QUILLMAR_WIRE_NESTED_ENUM(StatusPayload);

    QString id;
    _TypePayload _type = _TypePayload::codeInterpreterCall;
    QString code;
    StatusPayload status = StatusPayload::inProgress;
    // A plain list, unlike FileSearchToolCall::results, so a call without results and one with an
    // empty list look the same here.
    std::vector<CodeInterpreterToolOutput> results;
    QUILLMAR_WIRE_VALUE(CodeInterpreterToolCall)
};

// A reasoning item. Saved chats store it in this form, beside the function call it
// preceded.
struct ReasoningItem {
    enum class _TypePayload { reasoning };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);
    struct SummaryPayloadPayload {
        // Hides the outer _TypePayload inside this struct, so the two enums need separate codecs.
        enum class _TypePayload { summaryText };
        QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

        _TypePayload _type = _TypePayload::summaryText;
        QString text;
        QUILLMAR_WIRE_VALUE(SummaryPayloadPayload)
    };

    enum class StatusPayload { inProgress, completed, incomplete };
    QUILLMAR_WIRE_NESTED_ENUM(StatusPayload);

    _TypePayload _type = _TypePayload::reasoning;
    QString id;
    std::vector<SummaryPayloadPayload> summary;
    std::optional<StatusPayload> status;
    QUILLMAR_WIRE_VALUE(ReasoningItem)
};

} // namespace quillmar::Components::Schemas
