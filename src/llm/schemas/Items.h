#pragma once

// Messages and the item unions of a Responses conversation.

#include "llm/schemas/ContentParts.h"
#include "llm/schemas/InputItemParams.h"
#include "llm/schemas/ToolCalls.h"
#include "llm/wire/WireValue.h"

namespace quillmar::Components::Schemas {

// A message in the short form: text, or a list of content parts.
struct EasyInputMessage {
    enum class RolePayload { user, assistant, system, developer };
    QUILLMAR_WIRE_NESTED_ENUM(RolePayload);
    struct ContentPayload {
        std::variant<QString, std::vector<InputContent>> value;
        QUILLMAR_WIRE_VALUE(ContentPayload)
    };

    enum class _TypePayload { message };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    RolePayload role = RolePayload::user;
    ContentPayload content;
    std::optional<_TypePayload> _type;
    QUILLMAR_WIRE_VALUE(EasyInputMessage)
};

struct InputMessage {
    enum class _TypePayload { message };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);
    enum class RolePayload { user, system, developer };
    QUILLMAR_WIRE_NESTED_ENUM(RolePayload);
    enum class StatusPayload { inProgress, completed, incomplete };
    QUILLMAR_WIRE_NESTED_ENUM(StatusPayload);

    std::optional<_TypePayload> _type;
    RolePayload role = RolePayload::user;
    std::optional<StatusPayload> status;
    std::vector<InputContent> content;
    QUILLMAR_WIRE_VALUE(InputMessage)
};

struct InputMessageResource {
    struct Value2Payload {
        QString id;
        QUILLMAR_WIRE_VALUE(Value2Payload)
    };

    InputMessage value1;
    Value2Payload value2;
    QUILLMAR_WIRE_VALUE(InputMessageResource)
};

struct OutputMessage {
    enum class _TypePayload { message };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);
    enum class RolePayload { assistant };
    QUILLMAR_WIRE_NESTED_ENUM(RolePayload);
    enum class StatusPayload { inProgress, completed, incomplete };
    QUILLMAR_WIRE_NESTED_ENUM(StatusPayload);

    QString id;
    _TypePayload _type = _TypePayload::message;
    RolePayload role = RolePayload::assistant;
    std::vector<OutputContent> content;
    StatusPayload status = StatusPayload::inProgress;
    QUILLMAR_WIRE_VALUE(OutputMessage)
};

// A full item of a conversation. Its "type" selects an alternative by schema name
// or reference form only, which the alternatives' own tags then refuse: items are
// written through this union but read through their own records.
struct Item {
    std::variant<InputMessage, OutputMessage, FileSearchToolCall, ComputerToolCall,
                 ComputerCallOutputItemParam, WebSearchToolCall, FunctionToolCall,
                 FunctionCallOutputItemParam, ReasoningItem>
        value;
    QUILLMAR_WIRE_VALUE(Item)
};

// A stored item as the vendor lists it; selected like Item.
struct ItemResource {
    std::variant<InputMessageResource, OutputMessage, FileSearchToolCall, ComputerToolCall,
                 ComputerToolCallOutputResource, WebSearchToolCall, FunctionToolCallResource,
                 FunctionToolCallOutputResource>
        value;
    QUILLMAR_WIRE_VALUE(ItemResource)
};

// One entry of a request's input list; selected like Item.
struct InputItem {
    std::variant<EasyInputMessage, Item, ItemReferenceParam> value;
    QUILLMAR_WIRE_VALUE(InputItem)
};

// One entry of a response's output. Every member demands its own "type", so a
// well-formed item sets exactly one.
struct OutputItem {
    std::optional<OutputMessage> value1;
    std::optional<FileSearchToolCall> value2;
    std::optional<FunctionToolCall> value3;
    std::optional<WebSearchToolCall> value4;
    std::optional<ComputerToolCall> value5;
    std::optional<ReasoningItem> value6;
    QUILLMAR_WIRE_VALUE(OutputItem)
};

} // namespace quillmar::Components::Schemas
