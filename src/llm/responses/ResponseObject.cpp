/*
 * Converts a whole response, its output items and the events that carry them between JSON and the
 * application's records. Most records are plain key tables, but two types need hand-written
 * codecs. OutputItem is read through the schema's type and written in a keyed form, and
 * IncompleteDetails adds a level of optionality that a key table does not express. Lifecycle
 * events contain a ResponseObject, which in turn contains the output items, so an item is handled
 * by the same codec wherever it appears.
 */
#include "llm/responses/ResponseObject.h"

#include "llm/wire/CustomCodec.h"
#include "llm/wire/Declare.h"

#include <nlohmann/json.hpp>

namespace quillmar::responses {

using namespace quillmar::wire;

namespace {

// Serves writing, comparing and hashing, while reading goes through decodeOutputItem. The names
// follow the variant's order: index 2, a FunctionToolCall, is written under "functionToolCall".
const KeyedCodec& outputItemKeyedForm() {
    static const auto codec = keyed<&OutputItem::value>(
        "OutputItem", {"outputMessage", "fileSearchToolCall", "functionToolCall",
                       "webSearchToolCall", "computerToolCall", "reasoning"});
    return codec;
}

template <size_t I, class Member> bool takeMember(OutputItem& item, std::optional<Member>& member) {
    if (!member)
        return false;
    item.value.template emplace<I>(std::move(*member));
    return true;
}

bool decodeOutputItem(Decoder& decoder, const Json& json, OutputItem& item) {
    // The schema's type does the real parsing into a local value, so the item is not changed when
    // that fails. The || chain below then stops at the first hit: with just value3 present, the
    // first two calls return false and the third stores index 2.
    Components::Schemas::OutputItem schema;
    if (!decodeValue(decoder, json, schema))
        return false;
    // The first present member in case order; the union's tags leave at most
    // one for any single item, so nothing is dropped in practice.
    if (takeMember<0>(item, schema.value1) || takeMember<1>(item, schema.value2) ||
        takeMember<2>(item, schema.value3) || takeMember<3>(item, schema.value4) ||
        takeMember<4>(item, schema.value5) || takeMember<5>(item, schema.value6))
        return true;
    // Reached when the schema accepted the JSON but none of its six members was filled.
    return decoder.dataCorrupted(
        QStringLiteral("None of the known OutputItem cases could be decoded."));
}

} // namespace

const Codec& OutputItem::wireCodec() {
    // The four functions are given in the order decode, encode, equal, hash. The last three
    // delegate to the keyed codec, so equality and hashing look at the same case and payload.
    static const CustomCodec<OutputItem> codec(
        "OutputItem", Shape::Object,
        {&decodeOutputItem,
         [](Encoder& encoder, const OutputItem& item, Json& json) {
             return outputItemKeyedForm().encode(encoder, &item, json);
         },
         [](const OutputItem& a, const OutputItem& b) {
             return outputItemKeyedForm().equal(&a, &b);
         },
         [](Hasher& hasher, const OutputItem& item) {
             outputItemKeyedForm().hash(hasher, &item);
         }});
    return codec;
}

const Codec& IncompleteDetails::wireCodec() {
    static const CustomCodec<IncompleteDetails> codec(
        "IncompleteDetails", Shape::Object,
        {[](Decoder& decoder, const Json& json, IncompleteDetails& value) {
             // emplace() engages the optional before decoding, so a successful read gives a value
             // with details, even when the object has no keys.
             return decodeValue(decoder, json, value.details.emplace());
         },
         [](Encoder& encoder, const IncompleteDetails& value, Json& json) {
             // Empty details become an explicit null, which differs from leaving the key out when
             // ResponseObject::incompleteDetails itself is absent.
             if (!value.details) {
                 json = nullptr;
                 return true;
             }
             return encodeValue(encoder, *value.details, json);
         },
         [](const IncompleteDetails& a, const IncompleteDetails& b) {
             // Two empty values are equal, an empty and a filled one are not, and two filled ones
             // are compared by content. The presence check comes first, so both optionals are
             // engaged when they are dereferenced.
             return a.details.has_value() == b.details.has_value() &&
                    (!a.details || equalValue(*a.details, *b.details));
         },
         [](Hasher& hasher, const IncompleteDetails& value) {
             // The presence flag goes into the hash ahead of the content, following the same
             // distinction that equality makes.
             hasher.combine(value.details.has_value());
             if (value.details)
                 hashValue(hasher, *value.details);
         }});
    return codec;
}

const Codec& ResponseObject::wireCodec() {
    using R = ResponseObject;
    // Optionality comes from the member types, not from this table: "usage" may be missing because
    // its member is std::optional, whereas "metadata" and "tools" may not.
    static const RecordCodec codec("ResponseObject",
                                   {field<&R::createdAt>("created_at"),
                                    field<&R::error>("error"),
                                    field<&R::id>("id"),
                                    field<&R::incompleteDetails>("incomplete_details"),
                                    field<&R::instructions>("instructions"),
                                    field<&R::maxOutputTokens>("max_output_tokens"),
                                    field<&R::metadata>("metadata"),
                                    field<&R::model>("model"),
                                    field<&R::object>("object"),
                                    field<&R::output>("output"),
                                    field<&R::parallelToolCalls>("parallel_tool_calls"),
                                    field<&R::previousResponseId>("previous_response_id"),
                                    field<&R::reasoning>("reasoning"),
                                    field<&R::status>("status"),
                                    field<&R::temperature>("temperature"),
                                    field<&R::text>("text"),
                                    field<&R::toolChoice>("tool_choice"),
                                    field<&R::tools>("tools"),
                                    field<&R::topP>("top_p"),
                                    field<&R::truncation>("truncation"),
                                    field<&R::usage>("usage"),
                                    field<&R::user>("user")});
    return codec;
}

const Codec& ResponseEvent::wireCodec() {
    static const RecordCodec codec("ResponseEvent", {field<&ResponseEvent::type>("type"),
                                                     field<&ResponseEvent::response>("response")});
    return codec;
}

const Codec& ResponseOutputItemAddedEvent::wireCodec() {
    using E = ResponseOutputItemAddedEvent;
    // Has the same keys as the done event below. Code that has just the JSON object must compare
    // "type" itself to tell them apart.
    static const RecordCodec codec(
        "ResponseOutputItemAddedEvent",
        {field<&E::type>("type"), field<&E::outputIndex>("output_index"), field<&E::item>("item")});
    return codec;
}

const Codec& ResponseOutputItemDoneEvent::wireCodec() {
    using E = ResponseOutputItemDoneEvent;
    static const RecordCodec codec(
        "ResponseOutputItemDoneEvent",
        {field<&E::type>("type"), field<&E::outputIndex>("output_index"), field<&E::item>("item")});
    return codec;
}

} // namespace quillmar::responses
