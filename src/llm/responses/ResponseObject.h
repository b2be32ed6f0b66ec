#pragma once

// A response as the application reads it: the body of a create call and the
// payload of every lifecycle stream event, with its output items and the
// output-item events. Unlike the schema's response, "status", "object",
// "model" and "truncation" are free text, "created_at" is an integer, and
// the settings the response echoes are required.

#include "llm/responses/Tool.h"
#include "llm/schemas/Response.h"

namespace quillmar::responses {

// One item of a response's output, in six kinds. Read through the schema's
// output item, taking its first present member; written in the keyed form
// {"<case>": {"_0": item}}, which it does not read back.
struct OutputItem {
    std::variant<Components::Schemas::OutputMessage, Components::Schemas::FileSearchToolCall,
                 Components::Schemas::FunctionToolCall, Components::Schemas::WebSearchToolCall,
                 Components::Schemas::ComputerToolCall, Components::Schemas::ReasoningItem>
        value;
    QUILLMAR_WIRE_VALUE(OutputItem)
};

// Why a response stopped early, in three states: absent (the member of
// ResponseObject), present but empty (written as null; only built, never
// read), and present with details (read from any object).
struct IncompleteDetails {
    std::optional<Components::Schemas::Response::Value3Payload::IncompleteDetailsPayload> details;
    QUILLMAR_WIRE_VALUE(IncompleteDetails)
};

struct ResponseObject {
    qint64 createdAt = 0;
    std::optional<Components::Schemas::ResponseError> error;
    QString id;
    std::optional<IncompleteDetails> incompleteDetails;
    std::optional<QString> instructions;
    std::optional<qint64> maxOutputTokens;
    Components::Schemas::Metadata metadata;
    QString model;
    QString object;
    std::vector<OutputItem> output;
    bool parallelToolCalls = false;
    std::optional<QString> previousResponseId;
    std::optional<Components::Schemas::Reasoning> reasoning;
    QString status;
    std::optional<double> temperature;
    Components::Schemas::ResponseProperties::TextPayload text;
    Components::Schemas::ResponseProperties::ToolChoicePayload toolChoice;
    std::vector<Tool> tools;
    std::optional<double> topP;
    std::optional<QString> truncation;
    std::optional<Components::Schemas::ResponseUsage> usage;
    std::optional<QString> user;
    QUILLMAR_WIRE_VALUE(ResponseObject)
};

// The envelope of a lifecycle event; its "type" is not interpreted here.
struct ResponseEvent {
    QString type;
    ResponseObject response;
    QUILLMAR_WIRE_VALUE(ResponseEvent)
};

// The output-item events; neither checks its "type", so one object reads as
// both.
struct ResponseOutputItemAddedEvent {
    QString type;
    qint64 outputIndex = 0;
    OutputItem item;
    QUILLMAR_WIRE_VALUE(ResponseOutputItemAddedEvent)
};

struct ResponseOutputItemDoneEvent {
    QString type;
    qint64 outputIndex = 0;
    OutputItem item;
    QUILLMAR_WIRE_VALUE(ResponseOutputItemDoneEvent)
};

} // namespace quillmar::responses
