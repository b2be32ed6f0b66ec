#pragma once

#include "llm/wire/WireValue.h"

namespace quillmar {

struct JSONSchemaField;

// A JSON Schema value: a boolean schema (accepts everything or nothing) or an
// object of keywords. Written as that boolean or object; read from a boolean
// or an object, anything else failing with data corrupted, "Unsupported
// type". The parameters of function tools and the schema of structured output.
struct AnyJSONSchema {
    std::variant<wire::FreeFormObject, bool> value;

    AnyJSONSchema() = default;
    AnyJSONSchema(bool accepts)
        : value(accepts) {}
    AnyJSONSchema(wire::FreeFormObject object)
        : value(std::move(object)) {}
    // An object schema of the fields in order; a later field with the same
    // keyword replaces the earlier one.
    AnyJSONSchema(const std::vector<JSONSchemaField>& fields);

    // The JSON this schema is written as, for storing it inside another schema.
    wire::FreeFormValue toDocument() const;

    QUILLMAR_WIRE_VALUE(AnyJSONSchema)
};

} // namespace quillmar
