#pragma once

#include "llm/chat/SchemaExample.h"
#include "llm/wire/FreeFormValue.h"

#include <expected>

namespace quillmar {

// Why a JSON Schema could not be derived from an example value.
enum class StructuredOutputError { enumsConformance, typeUnsupported, nilFoundInExample };

// The user-facing description of each error.
QString structuredOutputErrorDescription(StructuredOutputError error);

// One node of a schema derived from an example value. Written as an object
// whose "type" is the node's type name, or [name, "null"] when the value was
// optional, followed by the members of its kind.
struct PropertyValue {
    enum class Kind { simple, date, enumeration, object, array };
    enum class SimpleType { string, integer, number, boolean };
    using Properties = std::vector<std::pair<QString, PropertyValue>>;

    Kind kind = Kind::simple;
    bool isOptional = false;
    SimpleType simpleType = SimpleType::string; // for simple
    std::vector<QString> cases;                 // for enumeration
    Properties properties;                      // for object, in declaration order
    std::vector<PropertyValue> items;           // for array: the one element schema

    // The schema's JSON: "properties" and "required" list the properties in
    // declaration order; "required" names every one, optional ones included.
    wire::FreeFormValue toDocument() const;
};

// Derives the schema of an example value: strings, booleans, integers,
// floating-point numbers and dates as simple types; an optional as what it
// holds, marked optional (failing with nilFoundInExample when it holds
// nothing); an object property by property; an enumeration by its case
// names (enumsConformance when its type lists none); a collection by its
// first element (typeUnsupported when empty); anything else typeUnsupported.
// The first failure ends the derivation.
std::expected<PropertyValue, StructuredOutputError> derivePropertyValue(const SchemaExample& value);

} // namespace quillmar
