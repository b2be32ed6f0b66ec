/*
 * Builds the JSON codecs for input items that carry tool results or point at an earlier item.
 * Loosely typed fields go through any-of codecs that pair an expected type with a free-form value,
 * so unexpected content is kept instead of failing the item. The two tool output items have strict
 * tags, whereas ItemReferenceParam treats its tag as loosely as they treat a status.
 */
#include "llm/schemas/InputItemParams.h"

#include "llm/wire/Declare.h"

namespace quillmar::Components::Schemas {

using namespace quillmar::wire;

// The id "x" fills both members, since a free-form value takes anything, and an id of 5 fills only
// value2. Code that needs the id as text has to check value1.
const Codec& FunctionCallOutputItemParam::IdPayload::wireCodec() {
    static const AnyOfCodec codec("IdPayload",
                                  {anyOfMember<&FunctionCallOutputItemParam::IdPayload::value1>(),
                                   anyOfMember<&FunctionCallOutputItemParam::IdPayload::value2>()});
    return codec;
}

const EnumCodec& wireCodec(FunctionCallOutputItemParam::_TypePayload) {
    static const auto codec = stringEnum<FunctionCallOutputItemParam::_TypePayload>(
        "_TypePayload", {"function_call_output"});
    return codec;
}

// Position links the strings to the enumerators, so "completed" at index 1 gives the second one. A
// new state must go in at the same place in both lists.
const EnumCodec& wireCodec(FunctionCallOutputItemParam::StatusPayload::Value1Payload) {
    static const auto codec = stringEnum<FunctionCallOutputItemParam::StatusPayload::Value1Payload>(
        "Value1Payload", {"in_progress", "completed", "incomplete"});
    return codec;
}

// The status "completed" sets value1 and value2 alike. A status of "queued" is not among the
// Value1Payload strings, so value1 stays empty, value2 holds the string and the item still
// decodes.
const Codec& FunctionCallOutputItemParam::StatusPayload::wireCodec() {
    static const AnyOfCodec codec(
        "StatusPayload", {anyOfMember<&FunctionCallOutputItemParam::StatusPayload::value1>(),
                          anyOfMember<&FunctionCallOutputItemParam::StatusPayload::value2>()});
    return codec;
}

const Codec& FunctionCallOutputItemParam::wireCodec() {
    static const RecordCodec codec("FunctionCallOutputItemParam",
                                   {field<&FunctionCallOutputItemParam::id>("id"),
                                    field<&FunctionCallOutputItemParam::callId>("call_id"),
                                    field<&FunctionCallOutputItemParam::_type>("type"),
                                    field<&FunctionCallOutputItemParam::output>("output"),
                                    field<&FunctionCallOutputItemParam::status>("status")});
    return codec;
}

const Codec& ComputerCallSafetyCheckParam::CodePayload::wireCodec() {
    static const AnyOfCodec codec(
        "CodePayload", {anyOfMember<&ComputerCallSafetyCheckParam::CodePayload::value1>(),
                        anyOfMember<&ComputerCallSafetyCheckParam::CodePayload::value2>()});
    return codec;
}

const Codec& ComputerCallSafetyCheckParam::MessagePayload::wireCodec() {
    static const AnyOfCodec codec(
        "MessagePayload", {anyOfMember<&ComputerCallSafetyCheckParam::MessagePayload::value1>(),
                           anyOfMember<&ComputerCallSafetyCheckParam::MessagePayload::value2>()});
    return codec;
}

// Only the id is a plain string; code and message are optional any-of payloads, so a check whose
// code is a number still decodes, with the number in CodePayload::value2.
const Codec& ComputerCallSafetyCheckParam::wireCodec() {
    static const RecordCodec codec("ComputerCallSafetyCheckParam",
                                   {field<&ComputerCallSafetyCheckParam::id>("id"),
                                    field<&ComputerCallSafetyCheckParam::code>("code"),
                                    field<&ComputerCallSafetyCheckParam::message>("message")});
    return codec;
}

const Codec& ComputerCallOutputItemParam::IdPayload::wireCodec() {
    static const AnyOfCodec codec("IdPayload",
                                  {anyOfMember<&ComputerCallOutputItemParam::IdPayload::value1>(),
                                   anyOfMember<&ComputerCallOutputItemParam::IdPayload::value2>()});
    return codec;
}

const EnumCodec& wireCodec(ComputerCallOutputItemParam::_TypePayload) {
    static const auto codec = stringEnum<ComputerCallOutputItemParam::_TypePayload>(
        "_TypePayload", {"computer_call_output"});
    return codec;
}

// An array of checks fills value1, each element going through the ComputerCallSafetyCheckParam
// codec. A value that isn't an array, such as a string, leaves value1 empty and is held in value2.
const Codec& ComputerCallOutputItemParam::AcknowledgedSafetyChecksPayload::wireCodec() {
    static const AnyOfCodec codec(
        "AcknowledgedSafetyChecksPayload",
        {anyOfMember<&ComputerCallOutputItemParam::AcknowledgedSafetyChecksPayload::value1>(),
         anyOfMember<&ComputerCallOutputItemParam::AcknowledgedSafetyChecksPayload::value2>()});
    return codec;
}

// A separate type from the status enum of FunctionCallOutputItemParam, though the strings agree,
// so a state added here has no effect there.
const EnumCodec& wireCodec(ComputerCallOutputItemParam::StatusPayload::Value1Payload) {
    static const auto codec = stringEnum<ComputerCallOutputItemParam::StatusPayload::Value1Payload>(
        "Value1Payload", {"in_progress", "completed", "incomplete"});
    return codec;
}

const Codec& ComputerCallOutputItemParam::StatusPayload::wireCodec() {
    static const AnyOfCodec codec(
        "StatusPayload", {anyOfMember<&ComputerCallOutputItemParam::StatusPayload::value1>(),
                          anyOfMember<&ComputerCallOutputItemParam::StatusPayload::value2>()});
    return codec;
}

// The output goes through the codec of ComputerScreenshotImage, not through plain text as in
// FunctionCallOutputItemParam.
const Codec& ComputerCallOutputItemParam::wireCodec() {
    static const RecordCodec codec("ComputerCallOutputItemParam",
                                   {field<&ComputerCallOutputItemParam::id>("id"),
                                    field<&ComputerCallOutputItemParam::callId>("call_id"),
                                    field<&ComputerCallOutputItemParam::_type>("type"),
                                    field<&ComputerCallOutputItemParam::output>("output"),
                                    field<&ComputerCallOutputItemParam::acknowledgedSafetyChecks>(
                                        "acknowledged_safety_checks"),
                                    field<&ComputerCallOutputItemParam::status>("status")});
    return codec;
}

const EnumCodec& wireCodec(ItemReferenceParam::_TypePayload::Value1Payload) {
    static const auto codec = stringEnum<ItemReferenceParam::_TypePayload::Value1Payload>(
        "Value1Payload", {"item_reference"});
    return codec;
}

// The tag "item_reference" sets both members, and "message" sets value2 alone without failing the
// record. A successful decode therefore doesn't prove that the tag named a reference; value1 does.
const Codec& ItemReferenceParam::_TypePayload::wireCodec() {
    static const AnyOfCodec codec("_TypePayload",
                                  {anyOfMember<&ItemReferenceParam::_TypePayload::value1>(),
                                   anyOfMember<&ItemReferenceParam::_TypePayload::value2>()});
    return codec;
}

const Codec& ItemReferenceParam::wireCodec() {
    static const RecordCodec codec("ItemReferenceParam", {field<&ItemReferenceParam::_type>("type"),
                                                          field<&ItemReferenceParam::id>("id")});
    return codec;
}

} // namespace quillmar::Components::Schemas
