/*
 * Maps the tool definitions sent with a request to their wire form, from single options up to the
 * Tool union. Enum codecs pair strings with enumerators by position, record codecs bind members to
 * keys, and any-of codecs let one wire value be held by either of two members. Tool sits on top
 * and uses the "type" key to choose the tool struct, whose own record codec then handles the rest.
 * The type strings therefore occur twice, in a tool's enum codec and in Tool's table, and the two
 * must agree.
 */
#include "llm/schemas/Tools.h"

#include "llm/wire/Declare.h"

namespace quillmar::Components::Schemas {

using namespace quillmar::wire;

// The first string belongs to the first enumerator and the second to the second, so reordering the
// enum without the list swaps their meaning and still compiles.
const EnumCodec& wireCodec(RankingOptions::RankerPayload) {
    static const auto codec =
        stringEnum<RankingOptions::RankerPayload>("RankerPayload", {"auto", "default-2024-11-15"});
    return codec;
}

const Codec& RankingOptions::wireCodec() {
    static const RecordCodec codec("RankingOptions",
                                   {field<&RankingOptions::ranker>("ranker"),
                                    field<&RankingOptions::scoreThreshold>("score_threshold")});
    return codec;
}

const EnumCodec& wireCodec(FileSearchTool::_TypePayload) {
    static const auto codec =
        stringEnum<FileSearchTool::_TypePayload>("_TypePayload", {"file_search"});
    return codec;
}

// The members are bound without key strings, so value1 and value2 never show up as keys. The value
// under "filters" is itself one of the two forms.
const Codec& FileSearchTool::FiltersPayload::wireCodec() {
    static const AnyOfCodec codec("FiltersPayload",
                                  {anyOfMember<&FileSearchTool::FiltersPayload::value1>(),
                                   anyOfMember<&FileSearchTool::FiltersPayload::value2>()});
    return codec;
}

// The keys for the result limit, ranking and filters sit side by side, while the ranking details
// are one level down in the RankingOptions object.
const Codec& FileSearchTool::wireCodec() {
    static const RecordCodec codec("FileSearchTool",
                                   {field<&FileSearchTool::_type>("type"),
                                    field<&FileSearchTool::vectorStoreIds>("vector_store_ids"),
                                    field<&FileSearchTool::maxNumResults>("max_num_results"),
                                    field<&FileSearchTool::rankingOptions>("ranking_options"),
                                    field<&FileSearchTool::filters>("filters")});
    return codec;
}

const EnumCodec& wireCodec(FunctionTool::_TypePayload) {
    static const auto codec = stringEnum<FunctionTool::_TypePayload>("_TypePayload", {"function"});
    return codec;
}

// Wraps what is one plain value on the wire, so code that reads a description has to look at
// value1 and value2 to see which is held.
const Codec& FunctionTool::DescriptionPayload::wireCodec() {
    static const AnyOfCodec codec("DescriptionPayload",
                                  {anyOfMember<&FunctionTool::DescriptionPayload::value1>(),
                                   anyOfMember<&FunctionTool::DescriptionPayload::value2>()});
    return codec;
}

// Declares no keys, so the whole object goes to additionalProperties: for {"type": "object",
// "properties": {}} both "type" and "properties" end up there. This lets a parameter schema of any
// shape pass through.
const Codec& FunctionTool::ParametersPayload::Value1Payload::wireCodec() {
    static const RecordCodec codec(
        "Value1Payload",
        {otherMembers<&FunctionTool::ParametersPayload::Value1Payload::additionalProperties>()});
    return codec;
}

// Its first alternative is the open object above, so the record codec of Value1Payload does the
// work when the parameters are an object.
const Codec& FunctionTool::ParametersPayload::wireCodec() {
    static const AnyOfCodec codec("ParametersPayload",
                                  {anyOfMember<&FunctionTool::ParametersPayload::value1>(),
                                   anyOfMember<&FunctionTool::ParametersPayload::value2>()});
    return codec;
}

const Codec& FunctionTool::StrictPayload::wireCodec() {
    static const AnyOfCodec codec("StrictPayload",
                                  {anyOfMember<&FunctionTool::StrictPayload::value1>(),
                                   anyOfMember<&FunctionTool::StrictPayload::value2>()});
    return codec;
}

// The description, parameters and strict rows lead to any-of payloads, whereas type and name are
// bound directly.
const Codec& FunctionTool::wireCodec() {
    static const RecordCodec codec(
        "FunctionTool",
        {field<&FunctionTool::_type>("type"), field<&FunctionTool::name>("name"),
         field<&FunctionTool::description>("description"),
         field<&FunctionTool::parameters>("parameters"), field<&FunctionTool::strict>("strict")});
    return codec;
}

const EnumCodec& wireCodec(ApproximateLocation::_TypePayload) {
    static const auto codec =
        stringEnum<ApproximateLocation::_TypePayload>("_TypePayload", {"approximate"});
    return codec;
}

// Country, region, city and timezone each have a payload type of their own with the same shape, so
// a change in how one is handled must be repeated for the other three.
const Codec& ApproximateLocation::CountryPayload::wireCodec() {
    static const AnyOfCodec codec("CountryPayload",
                                  {anyOfMember<&ApproximateLocation::CountryPayload::value1>(),
                                   anyOfMember<&ApproximateLocation::CountryPayload::value2>()});
    return codec;
}

const Codec& ApproximateLocation::RegionPayload::wireCodec() {
    static const AnyOfCodec codec("RegionPayload",
                                  {anyOfMember<&ApproximateLocation::RegionPayload::value1>(),
                                   anyOfMember<&ApproximateLocation::RegionPayload::value2>()});
    return codec;
}

const Codec& ApproximateLocation::CityPayload::wireCodec() {
    static const AnyOfCodec codec("CityPayload",
                                  {anyOfMember<&ApproximateLocation::CityPayload::value1>(),
                                   anyOfMember<&ApproximateLocation::CityPayload::value2>()});
    return codec;
}

const Codec& ApproximateLocation::TimezonePayload::wireCodec() {
    static const AnyOfCodec codec("TimezonePayload",
                                  {anyOfMember<&ApproximateLocation::TimezonePayload::value1>(),
                                   anyOfMember<&ApproximateLocation::TimezonePayload::value2>()});
    return codec;
}

// Includes a "type" key beside the four place keys, which WebSearchLocation below does not have,
// so the two objects are not interchangeable on the wire.
const Codec& ApproximateLocation::wireCodec() {
    static const RecordCodec codec("ApproximateLocation",
                                   {field<&ApproximateLocation::_type>("type"),
                                    field<&ApproximateLocation::country>("country"),
                                    field<&ApproximateLocation::region>("region"),
                                    field<&ApproximateLocation::city>("city"),
                                    field<&ApproximateLocation::timezone>("timezone")});
    return codec;
}

// Two strings are accepted for this tool, and each has its own enumerator, so the name that was
// read can be written back unchanged.
const EnumCodec& wireCodec(WebSearchPreviewTool::_TypePayload) {
    static const auto codec = stringEnum<WebSearchPreviewTool::_TypePayload>(
        "_TypePayload", {"web_search_preview", "web_search_preview_2025_03_11"});
    return codec;
}

const Codec& WebSearchPreviewTool::UserLocationPayload::wireCodec() {
    static const AnyOfCodec codec(
        "UserLocationPayload", {anyOfMember<&WebSearchPreviewTool::UserLocationPayload::value1>(),
                                anyOfMember<&WebSearchPreviewTool::UserLocationPayload::value2>()});
    return codec;
}

// Lists the same three words as the WebSearchContextSize codec at the end, but for a separate
// enum. A new size has to be added to both.
const EnumCodec& wireCodec(WebSearchPreviewTool::SearchContextSizePayload) {
    static const auto codec = stringEnum<WebSearchPreviewTool::SearchContextSizePayload>(
        "SearchContextSizePayload", {"low", "medium", "high"});
    return codec;
}

const Codec& WebSearchPreviewTool::wireCodec() {
    static const RecordCodec codec(
        "WebSearchPreviewTool",
        {field<&WebSearchPreviewTool::_type>("type"),
         field<&WebSearchPreviewTool::userLocation>("user_location"),
         field<&WebSearchPreviewTool::searchContextSize>("search_context_size")});
    return codec;
}

const EnumCodec& wireCodec(ComputerUsePreviewTool::_TypePayload) {
    static const auto codec =
        stringEnum<ComputerUsePreviewTool::_TypePayload>("_TypePayload", {"computer_use_preview"});
    return codec;
}

// Five strings pair with five enumerators in order: "linux" is entry 2 and "ubuntu" entry 3, two
// distinct values.
const EnumCodec& wireCodec(ComputerUsePreviewTool::EnvironmentPayload) {
    static const auto codec = stringEnum<ComputerUsePreviewTool::EnvironmentPayload>(
        "EnvironmentPayload", {"windows", "mac", "linux", "ubuntu", "browser"});
    return codec;
}

const Codec& ComputerUsePreviewTool::wireCodec() {
    static const RecordCodec codec(
        "ComputerUsePreviewTool",
        {field<&ComputerUsePreviewTool::_type>("type"),
         field<&ComputerUsePreviewTool::environment>("environment"),
         field<&ComputerUsePreviewTool::displayWidth>("display_width"),
         field<&ComputerUsePreviewTool::displayHeight>("display_height")});
    return codec;
}

// Reads "type" first and lets it pick the alternative of Tool::value. The rows name no C++ type,
// so they follow the order of the variant's alternatives, and adding a tool means adding its row
// at the matching place.
const Codec& Tool::wireCodec() {
    static const auto codec = discriminated<&Tool::value>(
        "Tool", "type",
        {{"FileSearchTool", "#/components/schemas/FileSearchTool", "file_search"},
         {"FunctionTool", "#/components/schemas/FunctionTool", "function"},
         {"WebSearchPreviewTool", "#/components/schemas/WebSearchPreviewTool", "web_search_preview",
          "web_search_preview_2025_03_11"},
         {"ComputerUsePreviewTool", "#/components/schemas/ComputerUsePreviewTool",
          "computer_use_preview"}});
    return codec;
}

// Binds the place members directly, without a type key or the payload wrappers that
// ApproximateLocation uses.
const Codec& WebSearchLocation::wireCodec() {
    static const RecordCodec codec(
        "WebSearchLocation",
        {field<&WebSearchLocation::country>("country"), field<&WebSearchLocation::region>("region"),
         field<&WebSearchLocation::city>("city"), field<&WebSearchLocation::timezone>("timezone")});
    return codec;
}

// Belongs to an enum at namespace level, so it is named without an enclosing struct, but it is
// selected by argument type like the nested ones.
const EnumCodec& wireCodec(WebSearchContextSize) {
    static const auto codec =
        stringEnum<WebSearchContextSize>("WebSearchContextSize", {"low", "medium", "high"});
    return codec;
}

} // namespace quillmar::Components::Schemas
