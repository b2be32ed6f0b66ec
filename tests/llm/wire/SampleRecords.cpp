/*
 * Supplies the key tables that connect the sample records to JSON. A codec is a function-local
 * static, built on first use and then shared by reference for the rest of the program; C++
 * guarantees that threads arriving together build it once. Records list their members with JSON
 * keys, and that order is the order of the keys when written. Enumerations get free wireCodec
 * overloads, chosen by the type of an unnamed argument whose value is not used. Unions are
 * described by how an alternative is picked: by trial, by a tag or by a wrapping key.
 */
#include "SampleRecords.h"

#include "llm/wire/CustomCodec.h"
#include "llm/wire/Declare.h"
#include "llm/wire/Wire.h"

#include <nlohmann/json.hpp>

namespace quillmar::wire::sample {

const Codec& SampleFunction::wireCodec() {
    static const RecordCodec codec(
        "SampleFunction",
        {field<&SampleFunction::name>("name"), field<&SampleFunction::arguments>("arguments")});
    return codec;
}

// The strings match the enumerators by position, since nothing else links them. Reordering or
// inserting an enumerator without doing the same to the list would give cases the wrong raw value.
const EnumCodec& wireCodec(SampleToolCall::Type) {
    static const auto codec = stringEnum<SampleToolCall::Type>("Type", {"function"});
    return codec;
}

const Codec& SampleToolCall::wireCodec() {
    static const RecordCodec codec(
        "SampleToolCall", {field<&SampleToolCall::id>("id"), field<&SampleToolCall::type>("type"),
                           field<&SampleToolCall::function>("function")});
    return codec;
}

const EnumCodec& wireCodec(SampleMessage::Role) {
    static const auto codec =
        stringEnum<SampleMessage::Role>("Role", {"system", "user", "assistant", "tool"});
    return codec;
}

// The key "tool_calls" differs from the member toolCalls; the name in quotes is the one used in
// JSON. An empty content or toolCalls writes no key.
const Codec& SampleMessage::wireCodec() {
    static const RecordCodec codec("SampleMessage",
                                   {field<&SampleMessage::role>("role"),
                                    field<&SampleMessage::content>("content"),
                                    field<&SampleMessage::toolCalls>("tool_calls")});
    return codec;
}

const Codec& SampleUsage::wireCodec() {
    static const RecordCodec codec("SampleUsage",
                                   {field<&SampleUsage::promptTokens>("prompt_tokens"),
                                    field<&SampleUsage::completionTokens>("completion_tokens")});
    return codec;
}

const Codec& SampleChoice::wireCodec() {
    static const RecordCodec codec("SampleChoice", {field<&SampleChoice::index>("index"),
                                                    field<&SampleChoice::message>("message"),
                                                    field<&SampleChoice::logprob>("logprob")});
    return codec;
}

// The choices use plain field, while the other members use the lenient and tolerant forms. The
// choice is made per member, so one record can mix strict and forgiving reading.
const Codec& SampleResult::wireCodec() {
    static const RecordCodec codec(
        "SampleResult",
        {lenient<&SampleResult::id>("id"), lenient<&SampleResult::object>("object"),
         tolerant<&SampleResult::created>("created"), lenient<&SampleResult::model>("model"),
         field<&SampleResult::choices>("choices"), tolerant<&SampleResult::usage>("usage")});
    return codec;
}

// With parsing options of raw value 1, even {} decodes, and id comes out as an empty string.
const Codec& SampleLenient::wireCodec() {
    static const RecordCodec codec("SampleLenient", {lenient<&SampleLenient::id>("id"),
                                                     lenient<&SampleLenient::type>("type"),
                                                     lenient<&SampleLenient::created>("created")});
    return codec;
}

const Codec& SampleNumbers::wireCodec() {
    static const RecordCodec codec("SampleNumbers", {field<&SampleNumbers::count>("count"),
                                                     field<&SampleNumbers::ratio>("ratio"),
                                                     field<&SampleNumbers::score>("score"),
                                                     field<&SampleNumbers::scores>("scores")});
    return codec;
}

const EnumCodec& wireCodec(SampleText::_TypePayload) {
    static const auto codec = stringEnum<SampleText::_TypePayload>("_TypePayload", {"text"});
    return codec;
}

const Codec& SampleText::wireCodec() {
    static const RecordCodec codec(
        "SampleText", {field<&SampleText::_type>("type"), field<&SampleText::text>("text")});
    return codec;
}

// The free-form member also accepts strings, so decoding "x" fills value1 and value2 together. A
// value built with value1 alone writes the same JSON but is not equal to the decoded one.
const Codec& SampleNullableString::wireCodec() {
    static const AnyOfCodec codec("SampleNullableString",
                                  {anyOfMember<&SampleNullableString::value1>(),
                                   anyOfMember<&SampleNullableString::value2>()});
    return codec;
}

const EnumCodec& wireCodec(SampleImage::_TypePayload) {
    static const auto codec = stringEnum<SampleImage::_TypePayload>("_TypePayload", {"image"});
    return codec;
}

// The first enumerator is _auto because auto is a C++ keyword. Its raw value is "auto", and
// looking up "_auto" finds nothing.
const EnumCodec& wireCodec(SampleImage::DetailPayload) {
    static const auto codec =
        stringEnum<SampleImage::DetailPayload>("DetailPayload", {"auto", "low", "high"});
    return codec;
}

const Codec& SampleImage::wireCodec() {
    static const RecordCodec codec(
        "SampleImage", {field<&SampleImage::_type>("type"), field<&SampleImage::url>("url"),
                        field<&SampleImage::detail>("detail"), field<&SampleImage::alt>("alt")});
    return codec;
}

const Codec& SampleLabel::wireCodec() {
    static const RecordCodec codec("SampleLabel", {field<&SampleLabel::text>("text")});
    return codec;
}

// No tag is named, so the alternatives are tried against the JSON. They stay apart because the
// type member of each has one permitted raw value: {"type":"text","text":"a"} cannot be a
// SampleImage.
const Codec& SamplePart::wireCodec() {
    static const auto codec = oneOf<&SamplePart::value>("SamplePart");
    return codec;
}

// A JSON string and a JSON array cannot be confused, so the alternatives need no tag. Other input,
// such as 5, matches neither and yields an error that lists both attempts.
const Codec& SampleContent::wireCodec() {
    static const auto codec = oneOf<&SampleContent::value>("SampleContent");
    return codec;
}

// Reads "type" first and picks the alternative from the table instead of trying each one. The left
// text of a pair is the tag, the right one names the schema, either bare or as a reference path.
const Codec& SampleItem::wireCodec() {
    static const auto codec = discriminated<&SampleItem::value>(
        "SampleItem", "type",
        {{"text", "SampleText"}, {"SampleImage", "#/components/schemas/SampleImage"}});
    return codec;
}

// Members are independent, so several can be filled from one object: {"type":"text","text":"a"}
// fits value1 and also value3, which needs only "text". When writing, present members go into one
// object in this order, and a later one overwrites a shared key such as "type". With none present
// the result is null.
const Codec& SampleOutput::wireCodec() {
    static const AnyOfCodec codec("SampleOutput", {anyOfMember<&SampleOutput::value1>(),
                                                   anyOfMember<&SampleOutput::value2>(),
                                                   anyOfMember<&SampleOutput::value3>()});
    return codec;
}

const EnumCodec& wireCodec(SampleModelId::Value2Payload) {
    static const auto codec =
        stringEnum<SampleModelId::Value2Payload>("Value2Payload", {"small", "large"});
    return codec;
}

// Any string fills value1, and value2 joins it only for a listed one: "small" sets both, "tiny"
// sets value1 alone.
const Codec& SampleModelId::wireCodec() {
    static const AnyOfCodec codec("SampleModelId", {anyOfMember<&SampleModelId::value1>(),
                                                    anyOfMember<&SampleModelId::value2>()});
    return codec;
}

const Codec& SampleIdPart::wireCodec() {
    static const RecordCodec codec("SampleIdPart", {field<&SampleIdPart::id>("id")});
    return codec;
}

// Merged members have no key of their own. Both parts read from and write to the surrounding
// object, giving type, text and id side by side.
const Codec& SampleResource::wireCodec() {
    static const RecordCodec codec(
        "SampleResource", {merged<&SampleResource::value1>(), merged<&SampleResource::value2>()});
    return codec;
}

const EnumCodec& wireCodec(SampleFilter::TypePayload) {
    static const auto codec = stringEnum<SampleFilter::TypePayload>("TypePayload", {"eq", "ne"});
    return codec;
}

// Here a key outside the three listed makes decoding fail: {"type":"eq","key":"k","value":1,"x":2}
// is refused. SampleLabel, without this option, accepts objects with further keys.
const Codec& SampleFilter::wireCodec() {
    static const RecordCodec codec("SampleFilter",
                                   {field<&SampleFilter::type>("type"),
                                    field<&SampleFilter::key>("key"),
                                    field<&SampleFilter::value>("value")},
                                   {.rejectUnknownKeys = true});
    return codec;
}

// Keys not claimed by a field go into the map, and their values must be integers:
// {"name":"n","a":1} gives the name n and one entry, a = 1.
const Codec& SampleAttributes::wireCodec() {
    static const RecordCodec codec("SampleAttributes",
                                   {field<&SampleAttributes::name>("name"),
                                    otherMembers<&SampleAttributes::additionalProperties>()});
    return codec;
}

// The leftover values are free-form here, so {"title":"t","type":"object"} keeps "type" in the map
// whatever its value is.
const Codec& SampleSchema::wireCodec() {
    static const RecordCodec codec("SampleSchema",
                                   {field<&SampleSchema::title>("title"),
                                    otherMembers<&SampleSchema::additionalProperties>()});
    return codec;
}

const Codec& SampleFreeForm::wireCodec() {
    static const RecordCodec codec("SampleFreeForm", {field<&SampleFreeForm::value>("value")});
    return codec;
}

// The keys match the variant's alternatives by position: "delta" holds a SampleText and "done" a
// SampleLabel. The payload sits one level further down under "_0", as in
// {"done":{"_0":{"text":"a"}}}.
const Codec& SampleSubEvent::wireCodec() {
    static const auto codec = keyed<&SampleSubEvent::value>("SampleSubEvent", {"delta", "done"});
    return codec;
}

// The third alternative is itself keyed, so a nested event is wrapped twice, once by each codec.
const Codec& SampleEvent::wireCodec() {
    static const auto codec =
        keyed<&SampleEvent::value>("SampleEvent", {"text", "image", "nested"});
    return codec;
}

// SampleTree and SampleNode refer to each other. Building this table must therefore not lead back
// into this function, because re-entering the initialiser of a local static is undefined
// behaviour.
const Codec& SampleTree::wireCodec() {
    static const RecordCodec codec(
        "SampleTree", {field<&SampleTree::name>("name"), field<&SampleTree::children>("children")});
    return codec;
}

const Codec& SampleNode::wireCodec() {
    static const auto codec = oneOf<&SampleNode::value>("SampleNode");
    return codec;
}

const EnumCodec& wireCodec(SampleEffort::Level) {
    static const auto codec = stringEnum<SampleEffort::Level>("Level", {"low", "medium", "high"});
    return codec;
}

// Codes the variant by hand with four functions: decode, encode, equal and hash. They have to
// agree with one another, so a change to what one of them treats as distinct must be carried into
// the others.
const Codec& SampleEffort::wireCodec() {
    using Level = SampleEffort::Level;
    static const CustomCodec<SampleEffort> codec(
        "SampleEffort", Shape::Single,
        {[](Decoder& decoder, const Json& json, SampleEffort& effort) {
             QString text;
             // Anything but a string ends here, before effort has been touched.
             if (!decodeValue(decoder, json, text))
                 return false;
             // Named levels are tried first, so "low" becomes Level::low and "max" stays text. A
             // decoded value thus never holds a level's spelling as text, which lets it survive
             // encoding and decoding unchanged.
             if (const auto level = fromRawValue<Level>(text))
                 effort.value = *level;
             else
                 effort.value = text;
             return true;
         },
         [](Encoder& encoder, const SampleEffort& effort, Json& json) {
             // Both alternatives are written as a bare string, so the JSON does not show which one
             // was held. A text "low" built by hand comes back as Level::low.
             if (const auto* level = std::get_if<Level>(&effort.value))
                 return encodeValue(encoder, rawValue(*level), json);
             return encodeValue(encoder, std::get<QString>(effort.value), json);
         },
         [](const SampleEffort& a, const SampleEffort& b) {
             // A custom text never equals a named level, whatever it spells.
             if (a.value.index() != b.value.index())
                 return false;
             // The indexes are equal by now, so b holds the same alternative as a and std::get
             // cannot throw.
             if (const auto* level = std::get_if<Level>(&a.value))
                 return *level == std::get<Level>(b.value);
             return equalValue(std::get<QString>(a.value), std::get<QString>(b.value));
         },
         [](Hasher& hasher, const SampleEffort& effort) {
             // The index goes in first because equality looks at it too: Level::low and the text
             // "low" are unequal and should not hash from the same input.
             hasher.combine(effort.value.index());
             if (const auto* level = std::get_if<Level>(&effort.value))
                 hashValue(hasher, *level);
             else
                 hashValue(hasher, std::get<QString>(effort.value));
         }});
    return codec;
}

} // namespace quillmar::wire::sample
