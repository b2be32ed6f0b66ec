#pragma once

// The requests of the Responses API as the application builds them, and the
// answer to a deletion.

#include "llm/responses/InputItem.h"
#include "llm/responses/Tool.h"
#include "llm/schemas/ResponseProperties.h"

namespace quillmar::responses {

// The body of a create-response request, sent unchanged as the JSON body of
// POST /responses. A streamed request must carry `stream` true; nothing here
// sets it.
struct CreateModelResponseQuery {
    // Plain text, or a list of input items.
    struct Input {
        std::variant<QString, std::vector<InputItem>> value;
        QUILLMAR_WIRE_VALUE(Input)
    };

    Input input;
    QString model;
    std::optional<std::vector<Components::Schemas::Includable>> include;
    std::optional<QString> instructions;
    std::optional<qint64> maxOutputTokens;
    std::optional<Components::Schemas::Metadata> metadata;
    std::optional<bool> parallelToolCalls;
    std::optional<QString> previousResponseId;
    std::optional<Components::Schemas::Reasoning> reasoning;
    std::optional<bool> store;
    std::optional<bool> stream;
    std::optional<double> temperature;
    std::optional<Components::Schemas::ResponseProperties::TextPayload> text;
    std::optional<Components::Schemas::ResponseProperties::ToolChoicePayload> toolChoice;
    std::optional<std::vector<Tool>> tools;
    std::optional<double> topP;
    // Free text: not limited to the truncation values the schema lists.
    std::optional<QString> truncation;
    std::optional<QString> user;
    QUILLMAR_WIRE_VALUE(CreateModelResponseQuery)
};

struct GetModelResponseQuery {
    QString responseId;
    std::optional<std::vector<Components::Schemas::Includable>> include;
    QUILLMAR_WIRE_VALUE(GetModelResponseQuery)
};

struct DeleteModelResponseQuery {
    QString responseId;
    QUILLMAR_WIRE_VALUE(DeleteModelResponseQuery)
};

struct DeleteModelResponseResult {
    QString id;
    QString object;
    bool deleted = false;
    QUILLMAR_WIRE_VALUE(DeleteModelResponseResult)
};

} // namespace quillmar::responses
