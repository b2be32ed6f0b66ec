#pragma once

// Free-form JSON documents as the chat requests carry them: tool parameters,
// enum lists, constants and defaults of JSON Schema values.

#include "llm/wire/WireValue.h"

#include <concepts>

namespace quillmar {

// One JSON value of any kind: null, boolean, 64-bit integer, decimal (a
// double), string, array or object. A number that fits a 64-bit signed
// integer and has no fraction or exponent reads as an integer, any other as a
// decimal; the integer 1 and the decimal 1 are different documents. Objects
// compare member by member in any order.
struct AnyJSONDocument {
    wire::FreeFormValue value;

    AnyJSONDocument() = default;
    // From anything a free-form value is made of: nullptr, bool, integers,
    // double, text, arrays and objects.
    template <class T>
    requires std::constructible_from<wire::FreeFormValue, T> AnyJSONDocument(T v)
        : value(std::move(v)) {}

    QUILLMAR_WIRE_VALUE(AnyJSONDocument)
};

// The "type" of a JSON Schema: one of the seven instance type names, or a
// list of names (written as an array, read back unchecked).
struct JSONSchemaInstanceType {
    enum class Name { integer, string, boolean, array, object, number, null };

    std::variant<std::vector<QString>, Name> value = Name::object;

    JSONSchemaInstanceType() = default;
    JSONSchemaInstanceType(Name name)
        : value(name) {}
    static JSONSchemaInstanceType types(std::vector<QString> names) {
        JSONSchemaInstanceType type;
        type.value = std::move(names);
        return type;
    }

    // The JSON this type is written as, for storing it inside a schema.
    wire::FreeFormValue toDocument() const;

    QUILLMAR_WIRE_VALUE(JSONSchemaInstanceType)
};

} // namespace quillmar
