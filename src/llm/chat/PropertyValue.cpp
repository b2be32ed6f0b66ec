#include "llm/chat/PropertyValue.h"

#include "llm/wire/FreeFormObject.h"

#include <QCoreApplication>

namespace quillmar {

QString structuredOutputErrorDescription(StructuredOutputError error) {
    switch (error) {
    case StructuredOutputError::enumsConformance:
        //: Error when a structured-output example holds an enumeration without case names
        return QCoreApplication::translate(
            "StructuredOutputError",
            "Conform the enum types to StructuredOutputEnum and provide the `caseNames` property "
            "with a list of available cases.");
    case StructuredOutputError::typeUnsupported:
        //: Error when a structured-output example holds a value of a kind no schema describes
        return QCoreApplication::translate(
            "StructuredOutputError",
            "Unsupported type. Supported types: QString, bool, qint64, double, std::vector, and "
            "instances of structures or classes that can be encoded and decoded.");
    case StructuredOutputError::nilFoundInExample:
        //: Error when a structured-output example leaves an optional value empty
        return QCoreApplication::translate(
            "StructuredOutputError",
            "Found nils when serializing the StructuredOutput\u2018s example. Provide values for "
            "all optional properties in the example.");
    }
    // Reached only when error holds a value outside the enumeration. Having no default label lets
    // a compiler that checks enum switches point out a case added later without a text.
    return {};
}

namespace {

// Leaves simpleType at its default and the lists empty; the caller fills in whatever the chosen
// kind needs.
PropertyValue node(PropertyValue::Kind kind, bool isOptional) {
    PropertyValue value;
    value.kind = kind;
    value.isOptional = isOptional;
    return value;
}

PropertyValue simple(PropertyValue::SimpleType type, bool isOptional) {
    PropertyValue value = node(PropertyValue::Kind::simple, isOptional);
    value.simpleType = type;
    return value;
}

QString typeName(const PropertyValue& value) {
    switch (value.kind) {
    case PropertyValue::Kind::simple:
        switch (value.simpleType) {
        case PropertyValue::SimpleType::string:
            return QStringLiteral("string");
        case PropertyValue::SimpleType::integer:
            return QStringLiteral("integer");
        case PropertyValue::SimpleType::number:
            return QStringLiteral("number");
        case PropertyValue::SimpleType::boolean:
            return QStringLiteral("boolean");
        }
        // A simpleType outside its enumeration leaves both switches and gives an empty type name.
        break;
    case PropertyValue::Kind::date:
    case PropertyValue::Kind::enumeration:
        return QStringLiteral("string");
    case PropertyValue::Kind::object:
        return QStringLiteral("object");
    case PropertyValue::Kind::array:
        return QStringLiteral("array");
    }
    return {};
}

} // namespace

wire::FreeFormValue PropertyValue::toDocument() const {
    wire::FreeFormObject object;
    // An optional integer gives {"type": ["integer", "null"]}, a plain one {"type": "integer"}.
    if (isOptional)
        object.insert(QStringLiteral("type"),
                      wire::FreeFormValue::Array{typeName(*this), QStringLiteral("null")});
    else
        object.insert(QStringLiteral("type"), typeName(*this));
    switch (kind) {
    case Kind::simple:
        break;
    case Kind::date:
        object.insert(QStringLiteral("description"),
                      QStringLiteral("String that represents a date formatted in iso8601"));
        break;
    case Kind::enumeration: {
        wire::FreeFormValue::Array names(cases.begin(), cases.end());
        object.insert(QStringLiteral("enum"), std::move(names));
        break;
    }
    case Kind::object: {
        wire::FreeFormObject schemas;
        wire::FreeFormValue::Array required;
        // One pass fills both lists, so their names cannot drift apart. An optional property can
        // be required as well because its own "type" admits null: the answer must name it but may
        // leave it without a value.
        for (const auto& [name, property] : properties) {
            schemas.insert(name, property.toDocument());
            required.emplace_back(name);
        }
        // Closes the object: a member not listed under "properties" does not match the schema.
        object.insert(QStringLiteral("additionalProperties"), false);
        object.insert(QStringLiteral("properties"), std::move(schemas));
        object.insert(QStringLiteral("required"), std::move(required));
        break;
    }
    case Kind::array:
        // An array node must already hold its element schema, since front() on an empty vector is
        // undefined behaviour. derivePropertyValue pushes exactly one; code that builds a node by
        // hand has to do the same.
        object.insert(QStringLiteral("items"), items.front().toDocument());
        break;
    }
    return object;
}

// Peels off at most one optional layer, then chooses the node by the kind of what is left. For an
// optional holding 5, held is the integer and isOptional is true, so the result is an integer node
// marked optional.
std::expected<PropertyValue, StructuredOutputError>
derivePropertyValue(const SchemaExample& value) {
    using Kind = SchemaExample::Kind;
    const bool isOptional = value.kind() == Kind::optional;
    // Must come before front() below, which needs a child to exist.
    if (isOptional && value.children().empty())
        return std::unexpected(StructuredOutputError::nilFoundInExample);
    const SchemaExample& held = isOptional ? value.children().front() : value;

    switch (held.kind()) {
    case Kind::string:
        return simple(PropertyValue::SimpleType::string, isOptional);
    case Kind::boolean:
        return simple(PropertyValue::SimpleType::boolean, isOptional);
    case Kind::integer:
        return simple(PropertyValue::SimpleType::integer, isOptional);
    case Kind::number:
        return simple(PropertyValue::SimpleType::number, isOptional);
    case Kind::date:
        return node(PropertyValue::Kind::date, isOptional);
    // For an optional of an optional integer, the recursive call peels the second layer, so the
    // result is a single integer node with one "null", not two. If the inner optional is empty,
    // that call's nilFoundInExample is returned unchanged.
    case Kind::optional: {
        // An optional inside an optional is described by what it holds.
        auto inner = derivePropertyValue(held);
        if (inner)
            inner->isOptional = true;
        return inner;
    }
    case Kind::object: {
        PropertyValue object = node(PropertyValue::Kind::object, isOptional);
        for (const auto& [name, child] : held.properties()) {
            auto property = derivePropertyValue(child);
            // A failing property discards the partly built object. The error does not say which
            // property caused it.
            if (!property)
                return std::unexpected(property.error());
            object.properties.emplace_back(name, std::move(*property));
        }
        return object;
    }
    case Kind::enumeration: {
        if (!held.caseNames())
            return std::unexpected(StructuredOutputError::enumsConformance);
        PropertyValue enumeration = node(PropertyValue::Kind::enumeration, isOptional);
        enumeration.cases = *held.caseNames();
        return enumeration;
    }
    case Kind::collection: {
        // Without an element there is nothing to derive the item schema from.
        if (held.children().empty())
            return std::unexpected(StructuredOutputError::typeUnsupported);
        // Later elements are not looked at: [1, 2, 3] yields one integer schema, and an empty
        // optional in second place raises no error.
        auto element = derivePropertyValue(held.children().front());
        if (!element)
            return std::unexpected(element.error());
        PropertyValue array = node(PropertyValue::Kind::array, isOptional);
        array.items.push_back(std::move(*element));
        return array;
    }
    case Kind::unsupported:
        break;
    }
    return std::unexpected(StructuredOutputError::typeUnsupported);
}

} // namespace quillmar
