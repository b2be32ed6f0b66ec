/*
 * Defines the JSON codecs for messages and for the unions that hold messages, tool calls and tool
 * results. Three message records share the tag "message" and differ in their roles and keys. Item,
 * ItemResource and InputItem name "type" as their discriminator, while OutputItem tries its
 * members and can fill several. InputItem has Item as one of its entries, so one union sits inside
 * another. Enumerators pair with strings by position, so their declarations must keep the order
 * used here.
 */
#include "llm/schemas/Items.h"

#include "llm/wire/Declare.h"

namespace quillmar::Components::Schemas {

using namespace quillmar::wire;

const EnumCodec& wireCodec(EasyInputMessage::RolePayload) {
    // The widest role list of the three message records: "assistant" is accepted here and by
    // OutputMessage, but not by InputMessage.
    static const auto codec = stringEnum<EasyInputMessage::RolePayload>(
        "RolePayload", {"user", "assistant", "system", "developer"});
    return codec;
}

const Codec& EasyInputMessage::ContentPayload::wireCodec() {
    // The payload adds no key of its own; its alternatives are tried on the value of "content"
    // itself.
    static const auto codec = oneOf<&EasyInputMessage::ContentPayload::value>("ContentPayload");
    return codec;
}

const EnumCodec& wireCodec(EasyInputMessage::_TypePayload) {
    static const auto codec =
        stringEnum<EasyInputMessage::_TypePayload>("_TypePayload", {"message"});
    return codec;
}

const Codec& EasyInputMessage::wireCodec() {
    static const RecordCodec codec("EasyInputMessage",
                                   {field<&EasyInputMessage::role>("role"),
                                    field<&EasyInputMessage::content>("content"),
                                    field<&EasyInputMessage::_type>("type")});
    return codec;
}

const EnumCodec& wireCodec(InputMessage::_TypePayload) {
    static const auto codec = stringEnum<InputMessage::_TypePayload>("_TypePayload", {"message"});
    return codec;
}

const EnumCodec& wireCodec(InputMessage::RolePayload) {
    // With the same tag in OutputMessage, the role is what separates the two records: "user"
    // passes here and fails there, and "assistant" does the reverse.
    static const auto codec =
        stringEnum<InputMessage::RolePayload>("RolePayload", {"user", "system", "developer"});
    return codec;
}

const EnumCodec& wireCodec(InputMessage::StatusPayload) {
    // The strings equal those of OutputMessage::StatusPayload, but each enum has its own codec, so
    // a state that applies to both has to be added in both places.
    static const auto codec = stringEnum<InputMessage::StatusPayload>(
        "StatusPayload", {"in_progress", "completed", "incomplete"});
    return codec;
}

const Codec& InputMessage::wireCodec() {
    static const RecordCodec codec("InputMessage", {field<&InputMessage::_type>("type"),
                                                    field<&InputMessage::role>("role"),
                                                    field<&InputMessage::status>("status"),
                                                    field<&InputMessage::content>("content")});
    return codec;
}

const Codec& InputMessageResource::Value2Payload::wireCodec() {
    // Holds just the id, a key that the InputMessage codec doesn't list.
    static const RecordCodec codec("Value2Payload",
                                   {field<&InputMessageResource::Value2Payload::id>("id")});
    return codec;
}

const Codec& InputMessageResource::wireCodec() {
    // Merging takes no key, so the members of value1 and value2 sit side by side in one JSON
    // object: "id" stands next to the message's keys instead of inside a "value2" object.
    static const RecordCodec codec(
        "InputMessageResource",
        {merged<&InputMessageResource::value1>(), merged<&InputMessageResource::value2>()});
    return codec;
}

const EnumCodec& wireCodec(OutputMessage::_TypePayload) {
    static const auto codec = stringEnum<OutputMessage::_TypePayload>("_TypePayload", {"message"});
    return codec;
}

const EnumCodec& wireCodec(OutputMessage::RolePayload) {
    // Role and tag are both constants in this record, "assistant" and "message"; a different
    // string in either one fails the decode.
    static const auto codec = stringEnum<OutputMessage::RolePayload>("RolePayload", {"assistant"});
    return codec;
}

const EnumCodec& wireCodec(OutputMessage::StatusPayload) {
    static const auto codec = stringEnum<OutputMessage::StatusPayload>(
        "StatusPayload", {"in_progress", "completed", "incomplete"});
    return codec;
}

const Codec& OutputMessage::wireCodec() {
    static const RecordCodec codec("OutputMessage", {field<&OutputMessage::id>("id"),
                                                     field<&OutputMessage::_type>("type"),
                                                     field<&OutputMessage::role>("role"),
                                                     field<&OutputMessage::content>("content"),
                                                     field<&OutputMessage::status>("status")});
    return codec;
}

const Codec& Item::wireCodec() {
    static const auto codec = discriminated<&Item::value>(
        "Item", "type",
        {{"InputMessage", "#/components/schemas/InputMessage"},
         {"OutputMessage", "#/components/schemas/OutputMessage"},
         {"FileSearchToolCall", "#/components/schemas/FileSearchToolCall"},
         {"ComputerToolCall", "#/components/schemas/ComputerToolCall"},
         {"ComputerCallOutputItemParam", "#/components/schemas/ComputerCallOutputItemParam"},
         {"WebSearchToolCall", "#/components/schemas/WebSearchToolCall"},
         {"FunctionToolCall", "#/components/schemas/FunctionToolCall"},
         {"FunctionCallOutputItemParam", "#/components/schemas/FunctionCallOutputItemParam"},
         {"ReasoningItem", "#/components/schemas/ReasoningItem"}});
    return codec;
}

const Codec& ItemResource::wireCodec() {
    // The list differs from that of Item: it uses the Resource forms of input messages, function
    // calls and both kinds of tool output, and has no ReasoningItem.
    static const auto codec = discriminated<&ItemResource::value>(
        "ItemResource", "type",
        {{"InputMessageResource", "#/components/schemas/InputMessageResource"},
         {"OutputMessage", "#/components/schemas/OutputMessage"},
         {"FileSearchToolCall", "#/components/schemas/FileSearchToolCall"},
         {"ComputerToolCall", "#/components/schemas/ComputerToolCall"},
         {"ComputerToolCallOutputResource", "#/components/schemas/ComputerToolCallOutputResource"},
         {"WebSearchToolCall", "#/components/schemas/WebSearchToolCall"},
         {"FunctionToolCallResource", "#/components/schemas/FunctionToolCallResource"},
         {"FunctionToolCallOutputResource",
          "#/components/schemas/FunctionToolCallOutputResource"}});
    return codec;
}

const Codec& InputItem::wireCodec() {
    static const auto codec = discriminated<&InputItem::value>(
        "InputItem", "type",
        {{"EasyInputMessage", "#/components/schemas/EasyInputMessage"},
         {"Item", "#/components/schemas/Item"},
         {"ItemReferenceParam", "#/components/schemas/ItemReferenceParam"}});
    return codec;
}

const Codec& OutputItem::wireCodec() {
    // Any-of fills each member whose codec accepts the value, so a reader has to look through
    // value1 to value6 for those that are set and can't assume that exactly one is.
    static const AnyOfCodec codec(
        "OutputItem", {anyOfMember<&OutputItem::value1>(), anyOfMember<&OutputItem::value2>(),
                       anyOfMember<&OutputItem::value3>(), anyOfMember<&OutputItem::value4>(),
                       anyOfMember<&OutputItem::value5>(), anyOfMember<&OutputItem::value6>()});
    return codec;
}

} // namespace quillmar::Components::Schemas
