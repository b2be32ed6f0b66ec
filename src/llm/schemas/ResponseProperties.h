/*
 * Models a request as nested value types whose codecs live in the matching source file.
 * CreateResponse is built from three parts, and two of the types below, ModelResponseProperties
 * and ResponseProperties, are used again by the response, so a change to them affects both
 * directions. Members are std::optional where "not given" must differ from a real value such as
 * false, 0 or an empty list. Where several forms are possible, a small struct wraps a
 * std::variant, which gives the union a codec of its own.
 */
#pragma once

// The create-response request and the properties a response echoes back.

#include "llm/schemas/Items.h"
#include "llm/schemas/ModelIds.h"
#include "llm/schemas/Tools.h"
#include "llm/wire/WireValue.h"

namespace quillmar::Components::Schemas {

// The order is tied to the string list in the codec, so a new enumerator must go in at the same
// position there.
enum class Includable {
    fileSearchCall_results,
    message_inputImage_imageUrl,
    computerCallOutput_output_imageUrl
};
QUILLMAR_WIRE_ENUM(Includable);

// The leading underscore is needed because auto and default are C++ keywords; the enums below use
// _auto for the same reason.
enum class ServiceTier { _auto, _default, flex };
QUILLMAR_WIRE_ENUM(ServiceTier);

enum class ReasoningEffort { low, medium, high };
QUILLMAR_WIRE_ENUM(ReasoningEffort);

// Free key-value pairs; every member's value is a string.
struct Metadata {
    // A std::map holds a key once and iterates in key order, so the order in which pairs were
    // added is lost.
    std::map<QString, QString> additionalProperties;
    QUILLMAR_WIRE_VALUE(Metadata)
};

// Reasoning options. The two summary members are independent of each other.
struct Reasoning {
    enum class SummaryPayload { _auto, concise, detailed };
    QUILLMAR_WIRE_NESTED_ENUM(SummaryPayload);
    enum class GenerateSummaryPayload { _auto, concise, detailed };
    QUILLMAR_WIRE_NESTED_ENUM(GenerateSummaryPayload);

    std::optional<ReasoningEffort> effort;
    std::optional<SummaryPayload> summary;
    std::optional<GenerateSummaryPayload> generateSummary;
    QUILLMAR_WIRE_VALUE(Reasoning)
};

struct ModelResponseProperties {
    std::optional<Metadata> metadata;
    // Both sampling values are optional, so a temperature of 0 stays distinct from none given. The
    // struct itself puts no limits on them.
    std::optional<double> temperature;
    std::optional<double> topP;
    std::optional<QString> user;
    std::optional<ServiceTier> serviceTier;
    QUILLMAR_WIRE_VALUE(ModelResponseProperties)
};

struct ResponseFormatText {
    enum class _TypePayload { text };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    // The default is the enum's one value, so a newly made object already carries the right tag
    // and callers need not set it.
    _TypePayload _type = _TypePayload::text;
    QUILLMAR_WIRE_VALUE(ResponseFormatText)
};

struct ResponseFormatJsonObject {
    enum class _TypePayload { jsonObject };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::jsonObject;
    QUILLMAR_WIRE_VALUE(ResponseFormatJsonObject)
};

// A JSON Schema, kept whole.
struct ResponseFormatJsonSchemaSchema {
    wire::FreeFormObject additionalProperties;
    QUILLMAR_WIRE_VALUE(ResponseFormatJsonSchemaSchema)
};

struct TextResponseFormatJsonSchema {
    enum class _TypePayload { jsonSchema };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::jsonSchema;
    std::optional<QString> description;
    QString name;
    ResponseFormatJsonSchemaSchema schema;
    // Has three states: not given, true and false. Test has_value() before the value, since an
    // engaged false also makes the optional itself convert to true.
    std::optional<bool> strict;
    QUILLMAR_WIRE_VALUE(TextResponseFormatJsonSchema)
};

struct TextResponseFormatConfiguration {
    // A default-made variant holds its first alternative, here ResponseFormatText, so reordering
    // the list changes what an untouched configuration means.
    std::variant<ResponseFormatText, TextResponseFormatJsonSchema, ResponseFormatJsonObject> value;
    QUILLMAR_WIRE_VALUE(TextResponseFormatConfiguration)
};

enum class ToolChoiceOptions { none, _auto, required };
QUILLMAR_WIRE_ENUM(ToolChoiceOptions);

struct ToolChoiceTypes {
    enum class _TypePayload {
        fileSearch,
        webSearchPreview,
        computerUsePreview,
        webSearchPreview20250311
    };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    // The default names a real tool, file search, so code that builds this struct should set the
    // tag explicitly unless it wants that one.
    _TypePayload _type = _TypePayload::fileSearch;
    QUILLMAR_WIRE_VALUE(ToolChoiceTypes)
};

struct ToolChoiceFunction {
    enum class _TypePayload { function };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::function;
    QString name;
    QUILLMAR_WIRE_VALUE(ToolChoiceFunction)
};

struct ResponseProperties {
    struct TextPayload {
        std::optional<TextResponseFormatConfiguration> format;
        QUILLMAR_WIRE_VALUE(TextPayload)
    };

    struct ToolChoicePayload {
        // By default this holds ToolChoiceOptions with its zero value, none. Creating the payload
        // without filling it in therefore means "none", not "auto"; to leave the choice open, keep
        // the optional toolChoice empty.
        std::variant<ToolChoiceOptions, ToolChoiceTypes, ToolChoiceFunction> value;
        QUILLMAR_WIRE_VALUE(ToolChoicePayload)
    };

    enum class TruncationPayload { _auto, disabled };
    QUILLMAR_WIRE_NESTED_ENUM(TruncationPayload);

    std::optional<QString> previousResponseId;
    std::optional<ModelIdsResponses> model;
    std::optional<Reasoning> reasoning;
    std::optional<qint64> maxOutputTokens;
    std::optional<QString> instructions;
    std::optional<TextPayload> text;
    // An absent list and an empty one are different states, so clear the optional itself, not just
    // the vector, to give no tools at all.
    std::optional<std::vector<Tool>> tools;
    std::optional<ToolChoicePayload> toolChoice;
    std::optional<TruncationPayload> truncation;
    QUILLMAR_WIRE_VALUE(ResponseProperties)
};

struct CreateModelResponseProperties {
    ModelResponseProperties value1;
    QUILLMAR_WIRE_VALUE(CreateModelResponseProperties)
};

// The create-response request as the vendor's schema describes it.
struct CreateResponse {
    struct Value3Payload {
        struct InputPayload {
            // Starts as an empty QString. Assign a vector of InputItem to send a conversation
            // instead of a single text.
            std::variant<QString, std::vector<InputItem>> value;
            QUILLMAR_WIRE_VALUE(InputPayload)
        };

        InputPayload input;
        std::optional<std::vector<Includable>> include;
        // Optional here, while the response holds a plain bool, so copying a request's value into
        // a response needs a decision for the empty case.
        std::optional<bool> parallelToolCalls;
        std::optional<bool> store;
        std::optional<bool> stream;
        QUILLMAR_WIRE_VALUE(Value3Payload)
    };

    // Adds a level that the wire does not show: the temperature is at value1.value1.temperature
    // here but at value1.temperature in Response.
    CreateModelResponseProperties value1;
    ResponseProperties value2;
    Value3Payload value3;
    QUILLMAR_WIRE_VALUE(CreateResponse)
};

} // namespace quillmar::Components::Schemas
