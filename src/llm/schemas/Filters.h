#pragma once

// Filters over file attributes of a file search, and the attribute map.

#include "llm/wire/WireValue.h"

namespace quillmar::Components::Schemas {

// Compares one file attribute with a value. Members beyond its own keys fail it.
struct ComparisonFilter {
    enum class _TypePayload { eq, ne, gt, gte, lt, lte };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);
    struct ValuePayload {
        std::variant<QString, double, bool> value;
        QUILLMAR_WIRE_VALUE(ValuePayload)
    };

    _TypePayload _type = _TypePayload::eq;
    QString key;
    ValuePayload value;
    QUILLMAR_WIRE_VALUE(ComparisonFilter)
};

// Joins filters with "and" or "or". Members beyond its own keys fail it.
struct CompoundFilter {
    enum class _TypePayload { _and, _or };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);
    // A comparison filter, or any other value (a nested compound filter
    // included) kept as it came.
    struct FiltersPayloadPayload {
        std::variant<ComparisonFilter, wire::FreeFormValue> value;
        QUILLMAR_WIRE_VALUE(FiltersPayloadPayload)
    };

    _TypePayload _type = _TypePayload::_and;
    std::vector<FiltersPayloadPayload> filters;
    QUILLMAR_WIRE_VALUE(CompoundFilter)
};

// A comparison or a compound filter; each rejects the other's members, so one
// member is present after decoding.
struct Filters {
    std::optional<ComparisonFilter> value1;
    std::optional<CompoundFilter> value2;
    QUILLMAR_WIRE_VALUE(Filters)
};

// The attributes of a file in a vector store: every member is one attribute.
struct VectorStoreFileAttributes {
    struct AdditionalPropertiesPayload {
        std::variant<QString, double, bool> value;
        QUILLMAR_WIRE_VALUE(AdditionalPropertiesPayload)
    };

    std::map<QString, AdditionalPropertiesPayload> additionalProperties;
    QUILLMAR_WIRE_VALUE(VectorStoreFileAttributes)
};

} // namespace quillmar::Components::Schemas
