/*
 * Builds the keyword and value pairs that make up a JSON Schema object. A builder picks the
 * literal spelling of its keyword and turns its argument into a free-form value, directly for
 * text, numbers and flags or through a helper for lists and maps, then make() joins the two.
 * Nested schemas are turned into documents at this point, so a field holds plain JSON and no
 * schema object. The builders share no state and can be called in any order, and they store what
 * they get without checking it against the rules of the keyword.
 */
#include "llm/chat/JSONSchemaField.h"

namespace quillmar {

namespace {

using wire::FreeFormValue;

// The common exit of the builders. The parameter type does the conversion: text, a bool, a qint64
// or a double passed here turns into the matching kind of free-form value. Keywords are plain
// ASCII, so Latin-1 reads them unchanged.
JSONSchemaField make(const char* keyword, FreeFormValue value) {
    return {QString::fromLatin1(keyword), AnyJSONDocument(std::move(value))};
}

// Unwraps each document into an array in the caller's order; duplicates stay and an empty vector
// gives [].
FreeFormValue documents(const std::vector<AnyJSONDocument>& values) {
    FreeFormValue::Array array;
    for (const AnyJSONDocument& value : values)
        array.push_back(value.value);
    return array;
}

// Like documents(), but each entry must first be turned from a schema into its JSON.
FreeFormValue schemaList(const std::vector<AnyJSONSchema>& schemas) {
    FreeFormValue::Array array;
    for (const AnyJSONSchema& schema : schemas)
        array.push_back(schema.toDocument());
    return array;
}

// Relies on insert() replacing the value of a name already present: when "id" is given twice, the
// second schema is the one kept.
FreeFormValue schemaMap(const JSONSchemaField::SchemaMap& schemas) {
    wire::FreeFormObject object;
    for (const auto& [name, schema] : schemas)
        object.insert(name, schema.toDocument());
    return object;
}

// Serves both required() and the per-property lists of dependentRequired(), so the two have the
// same array form.
FreeFormValue texts(const std::vector<QString>& names) {
    FreeFormValue::Array array;
    for (const QString& name : names)
        array.emplace_back(name);
    return array;
}

} // namespace

// clang-format off
JSONSchemaField JSONSchemaField::type(JSONSchemaInstanceType type) { return make("type", type.toDocument()); }

// Keywords that start with $ lose it in the method name, so the literal is what counts: id()
// writes "$id", while title() writes "title".
JSONSchemaField JSONSchemaField::id(const QString& text) { return make("$id", text); }
JSONSchemaField JSONSchemaField::schema(const QString& text) { return make("$schema", text); }
JSONSchemaField JSONSchemaField::ref(const QString& text) { return make("$ref", text); }
JSONSchemaField JSONSchemaField::comment(const QString& text) { return make("$comment", text); }
JSONSchemaField JSONSchemaField::anchor(const QString& text) { return make("$anchor", text); }
JSONSchemaField JSONSchemaField::dynamicAnchor(const QString& text) { return make("$dynamicAnchor", text); }
JSONSchemaField JSONSchemaField::dynamicRef(const QString& text) { return make("$dynamicRef", text); }
JSONSchemaField JSONSchemaField::pattern(const QString& text) { return make("pattern", text); }
JSONSchemaField JSONSchemaField::title(const QString& text) { return make("title", text); }
JSONSchemaField JSONSchemaField::description(const QString& text) { return make("description", text); }
JSONSchemaField JSONSchemaField::format(const QString& text) { return make("format", text); }
JSONSchemaField JSONSchemaField::contentEncoding(const QString& text) { return make("contentEncoding", text); }
JSONSchemaField JSONSchemaField::contentMediaType(const QString& text) { return make("contentMediaType", text); }
JSONSchemaField JSONSchemaField::contentSchema(const QString& text) { return make("contentSchema", text); }

JSONSchemaField JSONSchemaField::enum_(const std::vector<AnyJSONDocument>& values) { return make("enum", documents(values)); }
JSONSchemaField JSONSchemaField::examples(const std::vector<AnyJSONDocument>& values) { return make("examples", documents(values)); }
// The wrapped value goes in without an array around it, and it may be null: const_(nullptr) stores
// JSON null, which differs from leaving the keyword out.
JSONSchemaField JSONSchemaField::const_(const AnyJSONDocument& value) { return make("const", value.value); }
JSONSchemaField JSONSchemaField::default_(const AnyJSONDocument& value) { return make("default", value.value); }

// The schema's own document becomes the value. if_, then and else_ make separate fields and
// nothing here ties them together, so the caller adds each one to the same list.
JSONSchemaField JSONSchemaField::if_(const AnyJSONSchema& schema) { return make("if", schema.toDocument()); }
JSONSchemaField JSONSchemaField::then(const AnyJSONSchema& schema) { return make("then", schema.toDocument()); }
JSONSchemaField JSONSchemaField::else_(const AnyJSONSchema& schema) { return make("else", schema.toDocument()); }
JSONSchemaField JSONSchemaField::not_(const AnyJSONSchema& schema) { return make("not", schema.toDocument()); }
JSONSchemaField JSONSchemaField::additionalProperties(const AnyJSONSchema& schema) { return make("additionalProperties", schema.toDocument()); }
JSONSchemaField JSONSchemaField::propertyNames(const AnyJSONSchema& schema) { return make("propertyNames", schema.toDocument()); }
JSONSchemaField JSONSchemaField::contains(const AnyJSONSchema& schema) { return make("contains", schema.toDocument()); }
JSONSchemaField JSONSchemaField::items(const AnyJSONSchema& schema) { return make("items", schema.toDocument()); }
JSONSchemaField JSONSchemaField::prefixItems(const AnyJSONSchema& schema) { return make("prefixItems", schema.toDocument()); }
JSONSchemaField JSONSchemaField::unevaluatedItems(const AnyJSONSchema& schema) { return make("unevaluatedItems", schema.toDocument()); }
JSONSchemaField JSONSchemaField::unevaluatedProperties(const AnyJSONSchema& schema) { return make("unevaluatedProperties", schema.toDocument()); }

JSONSchemaField JSONSchemaField::allOf(const std::vector<AnyJSONSchema>& schemas) { return make("allOf", schemaList(schemas)); }
JSONSchemaField JSONSchemaField::anyOf(const std::vector<AnyJSONSchema>& schemas) { return make("anyOf", schemaList(schemas)); }
JSONSchemaField JSONSchemaField::oneOf(const std::vector<AnyJSONSchema>& schemas) { return make("oneOf", schemaList(schemas)); }

// Here the names are the keys of the stored object, each with a schema's document as its value.
JSONSchemaField JSONSchemaField::defs(const SchemaMap& schemas) { return make("$defs", schemaMap(schemas)); }
JSONSchemaField JSONSchemaField::properties(const SchemaMap& schemas) { return make("properties", schemaMap(schemas)); }
JSONSchemaField JSONSchemaField::patternProperties(const SchemaMap& schemas) { return make("patternProperties", schemaMap(schemas)); }
JSONSchemaField JSONSchemaField::dependentSchemas(const SchemaMap& schemas) { return make("dependentSchemas", schemaMap(schemas)); }
// clang-format on

JSONSchemaField JSONSchemaField::vocabulary(const std::map<QString, bool>& vocabularies) {
    // A std::map has no repeated keys, so each insert adds a new member, in sorted key order.
    wire::FreeFormObject object;
    for (const auto& [uri, required] : vocabularies)
        object.insert(uri, required);
    return make("$vocabulary", object);
}

// Maps a property to the names required along with it: "card" with the names "cvv" and "name" is
// stored as {"card": ["cvv", "name"]}. A property with an empty list keeps its key, with [] as the
// value.
JSONSchemaField
JSONSchemaField::dependentRequired(const std::map<QString, std::vector<QString>>& names) {
    wire::FreeFormObject object;
    for (const auto& [property, required] : names)
        object.insert(property, texts(required));
    return make("dependentRequired", object);
}

// clang-format off
JSONSchemaField JSONSchemaField::required(const std::vector<QString>& names) { return make("required", texts(names)); }

// Bounds are doubles, so maximum(10) is stored as the decimal 10 and does not compare equal to a
// document holding the integer 10.
JSONSchemaField JSONSchemaField::maximum(double number) { return make("maximum", number); }
JSONSchemaField JSONSchemaField::exclusiveMaximum(double number) { return make("exclusiveMaximum", number); }
JSONSchemaField JSONSchemaField::minimum(double number) { return make("minimum", number); }
JSONSchemaField JSONSchemaField::exclusiveMinimum(double number) { return make("exclusiveMinimum", number); }

// Counts stay 64-bit integers: minLength(1) holds the integer 1, unlike minimum(1).
JSONSchemaField JSONSchemaField::maxLength(qint64 count) { return make("maxLength", count); }
JSONSchemaField JSONSchemaField::minLength(qint64 count) { return make("minLength", count); }
JSONSchemaField JSONSchemaField::maxItems(qint64 count) { return make("maxItems", count); }
JSONSchemaField JSONSchemaField::minItems(qint64 count) { return make("minItems", count); }
JSONSchemaField JSONSchemaField::maxContains(qint64 count) { return make("maxContains", count); }
JSONSchemaField JSONSchemaField::minContains(qint64 count) { return make("minContains", count); }
JSONSchemaField JSONSchemaField::maxProperties(qint64 count) { return make("maxProperties", count); }
JSONSchemaField JSONSchemaField::minProperties(qint64 count) { return make("minProperties", count); }

// A false flag is stored as a value too: uniqueItems(false) gives a field, not an absent keyword.
JSONSchemaField JSONSchemaField::uniqueItems(bool flag) { return make("uniqueItems", flag); }
JSONSchemaField JSONSchemaField::deprecated(bool flag) { return make("deprecated", flag); }
JSONSchemaField JSONSchemaField::readOnly(bool flag) { return make("readOnly", flag); }
JSONSchemaField JSONSchemaField::writeOnly(bool flag) { return make("writeOnly", flag); }
// clang-format on

} // namespace quillmar
