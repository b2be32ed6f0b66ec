/*
 * Offers static builders for JSON Schema keywords, each returning a finished keyword and value
 * pair. The builder's parameter type sets the JSON kind of the value, such as text, boolean,
 * integer, decimal, array or object. Callers gather the returned fields in a list and make a
 * schema from it, and that schema can be passed back into the builders to nest it in another.
 */
#pragma once

#include "llm/chat/AnyJSONSchema.h"
#include "llm/chat/JSONDocument.h"

#include <utility>

namespace quillmar {

// One keyword of an object schema and its value, made by the builder named
// after the keyword; a list of fields becomes an AnyJSONSchema. Keywords that
// are C++ keywords carry a trailing underscore (if_, not_, enum_, ...).
struct JSONSchemaField {
    // make() fills the struct by position, so keyword must stay ahead of value. It holds the JSON
    // spelling, such as "$id" or "enum", not the method name.
    QString keyword;
    AnyJSONDocument value;

    // Named schemas in the caller's order; a repeated name keeps the last.
    using SchemaMap = std::vector<std::pair<QString, AnyJSONSchema>>;

    // Takes one name or a list; a Name converts by itself, so
    // type(JSONSchemaInstanceType::Name::string) works.
    static JSONSchemaField type(JSONSchemaInstanceType type);

    static JSONSchemaField id(const QString& text);
    static JSONSchemaField schema(const QString& text);
    static JSONSchemaField ref(const QString& text);
    static JSONSchemaField comment(const QString& text);
    static JSONSchemaField anchor(const QString& text);
    static JSONSchemaField dynamicAnchor(const QString& text);
    static JSONSchemaField dynamicRef(const QString& text);
    static JSONSchemaField pattern(const QString& text);
    static JSONSchemaField title(const QString& text);
    static JSONSchemaField description(const QString& text);
    static JSONSchemaField format(const QString& text);
    static JSONSchemaField contentEncoding(const QString& text);
    static JSONSchemaField contentMediaType(const QString& text);
    static JSONSchemaField contentSchema(const QString& text);

    // Entries may be of different JSON kinds, since a document holds any value.
    static JSONSchemaField enum_(const std::vector<AnyJSONDocument>& values);
    static JSONSchemaField examples(const std::vector<AnyJSONDocument>& values);
    // A null document is a real value here and still yields the keyword.
    static JSONSchemaField const_(const AnyJSONDocument& value);
    static JSONSchemaField default_(const AnyJSONDocument& value);

    static JSONSchemaField if_(const AnyJSONSchema& schema);
    static JSONSchemaField then(const AnyJSONSchema& schema);
    static JSONSchemaField else_(const AnyJSONSchema& schema);
    static JSONSchemaField not_(const AnyJSONSchema& schema);
    static JSONSchemaField additionalProperties(const AnyJSONSchema& schema);
    static JSONSchemaField propertyNames(const AnyJSONSchema& schema);
    static JSONSchemaField contains(const AnyJSONSchema& schema);
    static JSONSchemaField items(const AnyJSONSchema& schema);
    static JSONSchemaField prefixItems(const AnyJSONSchema& schema);
    static JSONSchemaField unevaluatedItems(const AnyJSONSchema& schema);
    static JSONSchemaField unevaluatedProperties(const AnyJSONSchema& schema);

    static JSONSchemaField allOf(const std::vector<AnyJSONSchema>& schemas);
    static JSONSchemaField anyOf(const std::vector<AnyJSONSchema>& schemas);
    static JSONSchemaField oneOf(const std::vector<AnyJSONSchema>& schemas);

    // An empty map yields the keyword with {} as its value.
    static JSONSchemaField defs(const SchemaMap& schemas);
    static JSONSchemaField properties(const SchemaMap& schemas);
    static JSONSchemaField patternProperties(const SchemaMap& schemas);
    static JSONSchemaField dependentSchemas(const SchemaMap& schemas);

    // The bool is the value stored under each URI, and the URIs go in sorted by key.
    static JSONSchemaField vocabulary(const std::map<QString, bool>& vocabularies);
    static JSONSchemaField dependentRequired(const std::map<QString, std::vector<QString>>& names);
    // Separate from properties(): describing a property there does not make it required, so its
    // name has to be listed here as well.
    static JSONSchemaField required(const std::vector<QString>& names);

    // Whole numbers passed here still become decimals, since the parameter is a double.
    static JSONSchemaField maximum(double number);
    static JSONSchemaField exclusiveMaximum(double number);
    static JSONSchemaField minimum(double number);
    static JSONSchemaField exclusiveMinimum(double number);

    // Counts are stored as given, so it is up to the caller to pass zero or more.
    static JSONSchemaField maxLength(qint64 count);
    static JSONSchemaField minLength(qint64 count);
    static JSONSchemaField maxItems(qint64 count);
    static JSONSchemaField minItems(qint64 count);
    static JSONSchemaField maxContains(qint64 count);
    static JSONSchemaField minContains(qint64 count);
    static JSONSchemaField maxProperties(qint64 count);
    static JSONSchemaField minProperties(qint64 count);

    static JSONSchemaField uniqueItems(bool flag);
    static JSONSchemaField deprecated(bool flag);
    static JSONSchemaField readOnly(bool flag);
    static JSONSchemaField writeOnly(bool flag);
};

} // namespace quillmar
