/*
 * Plain value records with no behaviour of their own: each is read, written, compared and hashed
 * through a codec reached by T::wireCodec() or, for an enum, by wireCodec(E). The small records
 * nest inside four tool records, and Tool holds one of those four in a variant. Payload structs
 * with value1 and value2 keep a typed reading and a free-form reading of one member side by side.
 * The codecs reach members through pointers and enumerators by number, so changes to types or to
 * order here must be matched where the codecs are declared.
 */
#pragma once

// Tools that a Responses request offers, and the small records they are built from.

#include "llm/schemas/Filters.h"
#include "llm/wire/WireValue.h"

namespace quillmar::Components::Schemas {

struct RankingOptions {
    // The underscore avoids the C++ keyword auto. enumOps casts enumerators to positions and
    // stringEnum takes raw values in enumerator order, so _auto must stay 0 and default20241115
    // must stay 1 unless the raw values move too.
    enum class RankerPayload { _auto, default20241115 };
    QUILLMAR_WIRE_NESTED_ENUM(RankerPayload);

    std::optional<RankerPayload> ranker;
    std::optional<double> scoreThreshold;
    QUILLMAR_WIRE_VALUE(RankingOptions)
};

struct FileSearchTool {
    // With a single enumerator and a matching initialiser below, a newly built record already
    // carries its tag.
    enum class _TypePayload { fileSearch };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);
    // The two optionals are independent, so the type allows either reading, both or neither; test
    // each before use.
    struct FiltersPayload {
        std::optional<Filters> value1;
        std::optional<wire::FreeFormValue> value2;
        QUILLMAR_WIRE_VALUE(FiltersPayload)
    };

    _TypePayload _type = _TypePayload::fileSearch;
    // An empty list is written as [] and not as null, because ArrayCodec starts from an empty
    // array.
    std::vector<QString> vectorStoreIds;
    std::optional<qint64> maxNumResults;
    std::optional<RankingOptions> rankingOptions;
    std::optional<FiltersPayload> filters;
    QUILLMAR_WIRE_VALUE(FileSearchTool)
};

struct FunctionTool {
    enum class _TypePayload { function };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);
    struct DescriptionPayload {
        std::optional<QString> value1;
        std::optional<wire::FreeFormValue> value2;
        QUILLMAR_WIRE_VALUE(DescriptionPayload)
    };

    struct ParametersPayload {
        // Names no keys of its own, so whatever members the object has are kept in the one
        // free-form object.
        struct Value1Payload {
            wire::FreeFormObject additionalProperties;
            QUILLMAR_WIRE_VALUE(Value1Payload)
        };

        std::optional<Value1Payload> value1;
        std::optional<wire::FreeFormValue> value2;
        QUILLMAR_WIRE_VALUE(ParametersPayload)
    };

    struct StrictPayload {
        std::optional<bool> value1;
        std::optional<wire::FreeFormValue> value2;
        QUILLMAR_WIRE_VALUE(StrictPayload)
    };

    _TypePayload _type = _TypePayload::function;
    QString name;
    std::optional<DescriptionPayload> description;
    // Unlike description, parameters and strict are not std::optional: the payload itself is
    // always there, and emptiness shows only in its value1 and value2.
    ParametersPayload parameters;
    StrictPayload strict;
    QUILLMAR_WIRE_VALUE(FunctionTool)
};

struct ApproximateLocation {
    enum class _TypePayload { approximate };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);
    struct CountryPayload {
        std::optional<QString> value1;
        std::optional<wire::FreeFormValue> value2;
        QUILLMAR_WIRE_VALUE(CountryPayload)
    };

    struct RegionPayload {
        std::optional<QString> value1;
        std::optional<wire::FreeFormValue> value2;
        QUILLMAR_WIRE_VALUE(RegionPayload)
    };

    struct CityPayload {
        std::optional<QString> value1;
        std::optional<wire::FreeFormValue> value2;
        QUILLMAR_WIRE_VALUE(CityPayload)
    };

    struct TimezonePayload {
        std::optional<QString> value1;
        std::optional<wire::FreeFormValue> value2;
        QUILLMAR_WIRE_VALUE(TimezonePayload)
    };

    _TypePayload _type = _TypePayload::approximate;
    // Two levels of optional: the outer one says whether the member is there, the inner ones which
    // reading of it is held.
    std::optional<CountryPayload> country;
    std::optional<RegionPayload> region;
    std::optional<CityPayload> city;
    std::optional<TimezonePayload> timezone;
    QUILLMAR_WIRE_VALUE(ApproximateLocation)
};

struct WebSearchPreviewTool {
    // Both tags share one record layout, so code that cares about the difference must look at
    // _type; the undated one is the default.
    enum class _TypePayload { webSearchPreview, webSearchPreview20250311 };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);
    struct UserLocationPayload {
        std::optional<ApproximateLocation> value1;
        std::optional<wire::FreeFormValue> value2;
        QUILLMAR_WIRE_VALUE(UserLocationPayload)
    };

    enum class SearchContextSizePayload { low, medium, high };
    QUILLMAR_WIRE_NESTED_ENUM(SearchContextSizePayload);

    _TypePayload _type = _TypePayload::webSearchPreview;
    std::optional<UserLocationPayload> userLocation;
    std::optional<SearchContextSizePayload> searchContextSize;
    QUILLMAR_WIRE_VALUE(WebSearchPreviewTool)
};

struct ComputerUsePreviewTool {
    enum class _TypePayload { computerUsePreview };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);
    enum class EnvironmentPayload { windows, mac, linux, ubuntu, browser };
    QUILLMAR_WIRE_NESTED_ENUM(EnvironmentPayload);

    _TypePayload _type = _TypePayload::computerUsePreview;
    // Decoding writes into a default-constructed record, so these initialisers give the plain
    // members a defined value until they are read or set.
    EnvironmentPayload environment = EnvironmentPayload::windows;
    qint64 displayWidth = 0;
    qint64 displayHeight = 0;
    QUILLMAR_WIRE_VALUE(ComputerUsePreviewTool)
};

// A tool offered to the model, chosen by "type": its tag value, or its schema name
// or reference form (which then fail the record's own tag).
struct Tool {
    // Codec tables address alternatives by index: FileSearchTool is 0, FunctionTool 1,
    // WebSearchPreviewTool 2 and ComputerUsePreviewTool 3. Reordering them shifts those positions
    // and also changes what a default-constructed Tool holds, now a FileSearchTool.
    std::variant<FileSearchTool, FunctionTool, WebSearchPreviewTool, ComputerUsePreviewTool> value;
    QUILLMAR_WIRE_VALUE(Tool)
};

// The approximate location of a chat completion's web search options.
struct WebSearchLocation {
    // Plain strings here, with no free-form reading and no type tag, so this record is not
    // interchangeable with ApproximateLocation.
    std::optional<QString> country;
    std::optional<QString> region;
    std::optional<QString> city;
    std::optional<QString> timezone;
    QUILLMAR_WIRE_VALUE(WebSearchLocation)
};

// A separate type from WebSearchPreviewTool::SearchContextSizePayload despite the same three
// names; converting between them needs an explicit cast or a switch.
enum class WebSearchContextSize { low, medium, high };
QUILLMAR_WIRE_ENUM(WebSearchContextSize);

} // namespace quillmar::Components::Schemas
