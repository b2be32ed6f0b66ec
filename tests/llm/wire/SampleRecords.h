#pragma once

// Small records that exercise every shape of the wire layer, declared the way
// the vendor records are: plain aggregates with QUILLMAR_WIRE_VALUE here, key
// tables in SampleRecords.cpp.

#include "llm/wire/WireValue.h"

namespace quillmar::wire::sample {

// A chat-answer-like tree, for coding paths such as
// choices[0].message.tool_calls[1].type.
struct SampleFunction {
    QString name;
    QString arguments;
    QUILLMAR_WIRE_VALUE(SampleFunction)
};

struct SampleToolCall {
    enum class Type { function };
    QUILLMAR_WIRE_NESTED_ENUM(Type);

    QString id;
    Type type = Type::function;
    SampleFunction function;
    QUILLMAR_WIRE_VALUE(SampleToolCall)
};

struct SampleMessage {
    enum class Role { system, user, assistant, tool };
    QUILLMAR_WIRE_NESTED_ENUM(Role);

    Role role = Role::system;
    std::optional<QString> content;
    std::optional<std::vector<SampleToolCall>> toolCalls;
    QUILLMAR_WIRE_VALUE(SampleMessage)
};

struct SampleUsage {
    qint64 promptTokens = 0;
    qint64 completionTokens = 0;
    QUILLMAR_WIRE_VALUE(SampleUsage)
};

struct SampleChoice {
    qint64 index = 0;
    SampleMessage message;
    std::optional<double> logprob;
    QUILLMAR_WIRE_VALUE(SampleChoice)
};

// Lenient identity members, a tolerant "created" and "usage", as the
// chat completion result reads them.
struct SampleResult {
    QString id;
    QString object;
    std::optional<qint64> created;
    QString model;
    std::vector<SampleChoice> choices;
    std::optional<SampleUsage> usage;
    QUILLMAR_WIRE_VALUE(SampleResult)
};

// Lenient optional members ("type" as a streamed chunk, "created" as a model
// record reads them).
struct SampleLenient {
    QString id;
    std::optional<QString> type;
    std::optional<double> created;
    QUILLMAR_WIRE_VALUE(SampleLenient)
};

// Number kinds.
struct SampleNumbers {
    qint64 count = 0;
    double ratio = 0;
    float score = 0;
    std::optional<std::vector<float>> scores;
    QUILLMAR_WIRE_VALUE(SampleNumbers)
};

// Records with constant type tags, told apart by trial decoding.
struct SampleText {
    enum class _TypePayload { text };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::text;
    QString text;
    QUILLMAR_WIRE_VALUE(SampleText)
};

// A nullable string: anyOf of a string and a free-form value.
struct SampleNullableString {
    std::optional<QString> value1;
    std::optional<FreeFormValue> value2;
    QUILLMAR_WIRE_VALUE(SampleNullableString)
};

struct SampleImage {
    enum class _TypePayload { image };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);
    enum class DetailPayload { _auto, low, high };
    QUILLMAR_WIRE_NESTED_ENUM(DetailPayload);

    _TypePayload _type = _TypePayload::image;
    SampleNullableString url;
    std::optional<DetailPayload> detail;
    std::optional<SampleNullableString> alt;
    QUILLMAR_WIRE_VALUE(SampleImage)
};

struct SampleLabel {
    QString text;
    QUILLMAR_WIRE_VALUE(SampleLabel)
};

// Untagged oneOf of records.
struct SamplePart {
    std::variant<SampleText, SampleImage> value;
    QUILLMAR_WIRE_VALUE(SamplePart)
};

// Untagged oneOf of a string and an array.
struct SampleContent {
    std::variant<QString, std::vector<SamplePart>> value;
    QUILLMAR_WIRE_VALUE(SampleContent)
};

// oneOf by "type": the text by its wire value or schema name, the image by
// its schema name or reference form only.
struct SampleItem {
    std::variant<SampleText, SampleImage> value;
    QUILLMAR_WIRE_VALUE(SampleItem)
};

// anyOf of records; the label accepts every text object too.
struct SampleOutput {
    std::optional<SampleText> value1;
    std::optional<SampleImage> value2;
    std::optional<SampleLabel> value3;
    QUILLMAR_WIRE_VALUE(SampleOutput)
};

// anyOf of single values.
struct SampleModelId {
    enum class Value2Payload { small, large };
    QUILLMAR_WIRE_NESTED_ENUM(Value2Payload);

    std::optional<QString> value1;
    std::optional<Value2Payload> value2;
    QUILLMAR_WIRE_VALUE(SampleModelId)
};

// allOf: a text with an id.
struct SampleIdPart {
    QString id;
    QUILLMAR_WIRE_VALUE(SampleIdPart)
};

struct SampleResource {
    SampleText value1;
    SampleIdPart value2;
    QUILLMAR_WIRE_VALUE(SampleResource)
};

// Unknown keys rejected.
struct SampleFilter {
    enum class TypePayload { eq, ne };
    QUILLMAR_WIRE_NESTED_ENUM(TypePayload);

    TypePayload type = TypePayload::eq;
    QString key;
    FreeFormValue value;
    QUILLMAR_WIRE_VALUE(SampleFilter)
};

// Additional properties beside own members, and as the only member.
struct SampleAttributes {
    QString name;
    std::map<QString, qint64> additionalProperties;
    QUILLMAR_WIRE_VALUE(SampleAttributes)
};

struct SampleSchema {
    std::optional<QString> title;
    FreeFormObject additionalProperties;
    QUILLMAR_WIRE_VALUE(SampleSchema)
};

// Free-form values at the top level and in an array.
struct SampleFreeForm {
    FreeFormValue value;
    QUILLMAR_WIRE_VALUE(SampleFreeForm)
};

// Enumerations with payloads in the keyed form, one nested in the other.
struct SampleSubEvent {
    std::variant<SampleText, SampleLabel> value;
    QUILLMAR_WIRE_VALUE(SampleSubEvent)
};

struct SampleEvent {
    std::variant<SampleText, SampleImage, SampleSubEvent> value;
    QUILLMAR_WIRE_VALUE(SampleEvent)
};

// A record that contains itself through an array of unions, as compound
// filters do.
struct SampleNode;

struct SampleTree {
    QString name;
    std::vector<SampleNode> children;
    QUILLMAR_WIRE_VALUE(SampleTree)
};

struct SampleNode {
    std::variant<SampleLabel, SampleTree> value;
    QUILLMAR_WIRE_VALUE(SampleNode)
};

// A hand-coded value: one JSON string, a known effort or any other text.
struct SampleEffort {
    enum class Level { low, medium, high };
    QUILLMAR_WIRE_NESTED_ENUM(Level);

    std::variant<Level, QString> value;
    QUILLMAR_WIRE_VALUE(SampleEffort)
};

} // namespace quillmar::wire::sample
