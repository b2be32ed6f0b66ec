/*
 * Defines the JSON codecs for file search filters and file attribute maps. Filters tries a
 * comparison and a compound filter on the same value, and both records reject unknown keys so that
 * they exclude each other. A compound filter holds each child as a comparison or as a free-form
 * value, so a compound filter nested in it isn't decoded into CompoundFilter.
 */
#include "llm/schemas/Filters.h"

#include "llm/wire/Declare.h"

namespace quillmar::Components::Schemas {

using namespace quillmar::wire;

const EnumCodec& wireCodec(ComparisonFilter::_TypePayload) {
    static const auto codec = stringEnum<ComparisonFilter::_TypePayload>(
        "_TypePayload", {"eq", "ne", "gt", "gte", "lt", "lte"});
    return codec;
}

const Codec& ComparisonFilter::ValuePayload::wireCodec() {
    static const auto codec = oneOf<&ComparisonFilter::ValuePayload::value>("ValuePayload");
    return codec;
}

const Codec& ComparisonFilter::wireCodec() {
    static const RecordCodec codec("ComparisonFilter",
                                   {field<&ComparisonFilter::_type>("type"),
                                    field<&ComparisonFilter::key>("key"),
                                    field<&ComparisonFilter::value>("value")},
                                   {.rejectUnknownKeys = true});
    return codec;
}

const EnumCodec& wireCodec(CompoundFilter::_TypePayload) {
    // The words and and or are operator tokens in C++, hence the underscores in the enumerators,
    // which follow the order of these strings.
    static const auto codec =
        stringEnum<CompoundFilter::_TypePayload>("_TypePayload", {"and", "or"});
    return codec;
}

// A child {"type":"eq","key":"a","value":1} fits ComparisonFilter, while
// {"type":"or","filters":[]} fails its tag and its keys and stays a FreeFormValue.
const Codec& CompoundFilter::FiltersPayloadPayload::wireCodec() {
    static const auto codec =
        oneOf<&CompoundFilter::FiltersPayloadPayload::value>("FiltersPayloadPayload");
    return codec;
}

const Codec& CompoundFilter::wireCodec() {
    static const RecordCodec codec(
        "CompoundFilter",
        {field<&CompoundFilter::_type>("type"), field<&CompoundFilter::filters>("filters")},
        {.rejectUnknownKeys = true});
    return codec;
}

const Codec& Filters::wireCodec() {
    static const AnyOfCodec codec(
        "Filters", {anyOfMember<&Filters::value1>(), anyOfMember<&Filters::value2>()});
    return codec;
}

const Codec& VectorStoreFileAttributes::AdditionalPropertiesPayload::wireCodec() {
    static const auto codec = oneOf<&VectorStoreFileAttributes::AdditionalPropertiesPayload::value>(
        "AdditionalPropertiesPayload");
    return codec;
}

const Codec& VectorStoreFileAttributes::wireCodec() {
    // No named field is listed, so each key lands in the map: {"a":"x","b":2} gives two entries, a
    // string and a double.
    static const RecordCodec codec(
        "VectorStoreFileAttributes",
        {otherMembers<&VectorStoreFileAttributes::additionalProperties>()});
    return codec;
}

} // namespace quillmar::Components::Schemas
