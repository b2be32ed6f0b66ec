/*
 * Describes how the create-response request, and the properties it shares with a response, map to
 * wire objects. Small enum and record codecs come first, and the larger records reach them through
 * their member types: CreateResponse merges three parts, ResponseProperties among them, which in
 * turn leads to the text format, tool choice and reasoning codecs. Unions go through oneOf, which
 * relies on alternatives that differ in shape or in their "type" string. Key names and enum
 * strings appear here and not in the header, so a renamed C++ member leaves the wire form alone.
 */
#include "llm/schemas/ResponseProperties.h"

#include "llm/wire/Declare.h"

namespace quillmar::Components::Schemas {

using namespace quillmar::wire;

// The dots belong to the strings themselves and stand for paths; the enumerators write them as
// underscores. Order must match the enum, since nothing else links a string to its enumerator.
const EnumCodec& wireCodec(Includable) {
    static const auto codec = stringEnum<Includable>(
        "Includable", {"file_search_call.results", "message.input_image.image_url",
                       "computer_call_output.output.image_url"});
    return codec;
}

// The enumerators _auto and _default map to "auto" and "default" without the underscore.
const EnumCodec& wireCodec(ServiceTier) {
    static const auto codec = stringEnum<ServiceTier>("ServiceTier", {"auto", "default", "flex"});
    return codec;
}

const EnumCodec& wireCodec(ReasoningEffort) {
    static const auto codec =
        stringEnum<ReasoningEffort>("ReasoningEffort", {"low", "medium", "high"});
    return codec;
}

// The map is bound without a key, so its entries are the object's own members: {"team": "a"}
// becomes the single entry additionalProperties["team"] = "a". The name additionalProperties does
// not appear on the wire.
const Codec& Metadata::wireCodec() {
    static const RecordCodec codec("Metadata", {otherMembers<&Metadata::additionalProperties>()});
    return codec;
}

const EnumCodec& wireCodec(Reasoning::SummaryPayload) {
    static const auto codec =
        stringEnum<Reasoning::SummaryPayload>("SummaryPayload", {"auto", "concise", "detailed"});
    return codec;
}

const EnumCodec& wireCodec(Reasoning::GenerateSummaryPayload) {
    // The same three strings as for SummaryPayload, but a separate C++ type. A value added to one
    // list does not reach the other.
    static const auto codec = stringEnum<Reasoning::GenerateSummaryPayload>(
        "GenerateSummaryPayload", {"auto", "concise", "detailed"});
    return codec;
}

// "summary" and "generate_summary" are bound to separate members and neither is copied to the
// other, so a caller that reads just one of them misses a value sent under the other key.
const Codec& Reasoning::wireCodec() {
    static const RecordCodec codec(
        "Reasoning", {field<&Reasoning::effort>("effort"), field<&Reasoning::summary>("summary"),
                      field<&Reasoning::generateSummary>("generate_summary")});
    return codec;
}

const Codec& ModelResponseProperties::wireCodec() {
    static const RecordCodec codec("ModelResponseProperties",
                                   {field<&ModelResponseProperties::metadata>("metadata"),
                                    field<&ModelResponseProperties::temperature>("temperature"),
                                    field<&ModelResponseProperties::topP>("top_p"),
                                    field<&ModelResponseProperties::user>("user"),
                                    field<&ModelResponseProperties::serviceTier>("service_tier")});
    return codec;
}

// A list with one string works as a tag: "text" is the one value that this enum can stand for,
// which sets this format apart from the other two.
const EnumCodec& wireCodec(ResponseFormatText::_TypePayload) {
    static const auto codec =
        stringEnum<ResponseFormatText::_TypePayload>("_TypePayload", {"text"});
    return codec;
}

const Codec& ResponseFormatText::wireCodec() {
    static const RecordCodec codec("ResponseFormatText",
                                   {field<&ResponseFormatText::_type>("type")});
    return codec;
}

const EnumCodec& wireCodec(ResponseFormatJsonObject::_TypePayload) {
    static const auto codec =
        stringEnum<ResponseFormatJsonObject::_TypePayload>("_TypePayload", {"json_object"});
    return codec;
}

const Codec& ResponseFormatJsonObject::wireCodec() {
    static const RecordCodec codec("ResponseFormatJsonObject",
                                   {field<&ResponseFormatJsonObject::_type>("type")});
    return codec;
}

// The whole object is taken as free-form content, so schema keywords such as "properties" or
// "required" need no fields here.
const Codec& ResponseFormatJsonSchemaSchema::wireCodec() {
    static const RecordCodec codec(
        "ResponseFormatJsonSchemaSchema",
        {otherMembers<&ResponseFormatJsonSchemaSchema::additionalProperties>()});
    return codec;
}

const EnumCodec& wireCodec(TextResponseFormatJsonSchema::_TypePayload) {
    static const auto codec =
        stringEnum<TextResponseFormatJsonSchema::_TypePayload>("_TypePayload", {"json_schema"});
    return codec;
}

// The caller's schema sits one level down under "schema", beside "name" and "strict": {"type":
// "json_schema", "name": "n", "schema": {...}}. The outer "type" is this record's tag; a "type"
// inside "schema" belongs to the schema itself and is kept with it.
const Codec& TextResponseFormatJsonSchema::wireCodec() {
    static const RecordCodec codec(
        "TextResponseFormatJsonSchema",
        {field<&TextResponseFormatJsonSchema::_type>("type"),
         field<&TextResponseFormatJsonSchema::description>("description"),
         field<&TextResponseFormatJsonSchema::name>("name"),
         field<&TextResponseFormatJsonSchema::schema>("schema"),
         field<&TextResponseFormatJsonSchema::strict>("strict")});
    return codec;
}

// The alternatives come from the variant behind value, so the list isn't repeated here. Their tags
// "text", "json_schema" and "json_object" are distinct, so an object can match one at most; a new
// alternative needs a tag of its own.
const Codec& TextResponseFormatConfiguration::wireCodec() {
    static const auto codec =
        oneOf<&TextResponseFormatConfiguration::value>("TextResponseFormatConfiguration");
    return codec;
}

const EnumCodec& wireCodec(ToolChoiceOptions) {
    static const auto codec =
        stringEnum<ToolChoiceOptions>("ToolChoiceOptions", {"none", "auto", "required"});
    return codec;
}

// Here the tag does more than name the record: it carries the choice itself, since ToolChoiceTypes
// has no other field. The list must not gain "function", which is the tag of ToolChoiceFunction in
// the same union.
const EnumCodec& wireCodec(ToolChoiceTypes::_TypePayload) {
    static const auto codec = stringEnum<ToolChoiceTypes::_TypePayload>(
        "_TypePayload", {"file_search", "web_search_preview", "computer_use_preview",
                         "web_search_preview_2025_03_11"});
    return codec;
}

const Codec& ToolChoiceTypes::wireCodec() {
    static const RecordCodec codec("ToolChoiceTypes", {field<&ToolChoiceTypes::_type>("type")});
    return codec;
}

const EnumCodec& wireCodec(ToolChoiceFunction::_TypePayload) {
    static const auto codec =
        stringEnum<ToolChoiceFunction::_TypePayload>("_TypePayload", {"function"});
    return codec;
}

const Codec& ToolChoiceFunction::wireCodec() {
    static const RecordCodec codec(
        "ToolChoiceFunction",
        {field<&ToolChoiceFunction::_type>("type"), field<&ToolChoiceFunction::name>("name")});
    return codec;
}

const Codec& ResponseProperties::TextPayload::wireCodec() {
    static const RecordCodec codec("TextPayload",
                                   {field<&ResponseProperties::TextPayload::format>("format")});
    return codec;
}

// Joins two shapes: a bare string such as "required" is a ToolChoiceOptions, while an object is
// one of the other two, told apart by "type". {"type": "function", "name": "f"} gives a
// ToolChoiceFunction with the name "f".
const Codec& ResponseProperties::ToolChoicePayload::wireCodec() {
    static const auto codec =
        oneOf<&ResponseProperties::ToolChoicePayload::value>("ToolChoicePayload");
    return codec;
}

const EnumCodec& wireCodec(ResponseProperties::TruncationPayload) {
    static const auto codec = stringEnum<ResponseProperties::TruncationPayload>(
        "TruncationPayload", {"auto", "disabled"});
    return codec;
}

// This record is merged into both CreateResponse and Response, so a field added here appears in
// the request and in the response, and its key must be new to the other parts of both.
const Codec& ResponseProperties::wireCodec() {
    static const RecordCodec codec(
        "ResponseProperties",
        {field<&ResponseProperties::previousResponseId>("previous_response_id"),
         field<&ResponseProperties::model>("model"),
         field<&ResponseProperties::reasoning>("reasoning"),
         field<&ResponseProperties::maxOutputTokens>("max_output_tokens"),
         field<&ResponseProperties::instructions>("instructions"),
         field<&ResponseProperties::text>("text"), field<&ResponseProperties::tools>("tools"),
         field<&ResponseProperties::toolChoice>("tool_choice"),
         field<&ResponseProperties::truncation>("truncation")});
    return codec;
}

// Has no key of its own and passes the members of ModelResponseProperties straight through.
// Together with the merge in CreateResponse this flattens two levels.
const Codec& CreateModelResponseProperties::wireCodec() {
    static const RecordCodec codec("CreateModelResponseProperties",
                                   {merged<&CreateModelResponseProperties::value1>()});
    return codec;
}

// A string and a list differ in shape, so no tag is needed at this level: "hi" gives the QString,
// while an array gives the vector of InputItem.
const Codec& CreateResponse::Value3Payload::InputPayload::wireCodec() {
    static const auto codec =
        oneOf<&CreateResponse::Value3Payload::InputPayload::value>("InputPayload");
    return codec;
}

// These keys belong to the request alone, apart from "parallel_tool_calls", which the response
// declares again in its own part.
const Codec& CreateResponse::Value3Payload::wireCodec() {
    static const RecordCodec codec(
        "Value3Payload",
        {field<&CreateResponse::Value3Payload::input>("input"),
         field<&CreateResponse::Value3Payload::include>("include"),
         field<&CreateResponse::Value3Payload::parallelToolCalls>("parallel_tool_calls"),
         field<&CreateResponse::Value3Payload::store>("store"),
         field<&CreateResponse::Value3Payload::stream>("stream")});
    return codec;
}

// Writes the three parts as one flat object: value1.value1.temperature, value2.model and
// value3.input become the neighbours "temperature", "model" and "input". The key sets of the parts
// don't overlap, and a new key must keep it so.
const Codec& CreateResponse::wireCodec() {
    static const RecordCodec codec("CreateResponse", {merged<&CreateResponse::value1>(),
                                                      merged<&CreateResponse::value2>(),
                                                      merged<&CreateResponse::value3>()});
    return codec;
}

} // namespace quillmar::Components::Schemas
