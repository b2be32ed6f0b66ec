/*
 * Writes the requested answer format as JSON: a "type" member and, for the three schema kinds, an
 * options object under "json_schema". The format's codec picks the branch by the alternative the
 * variant holds. Ready-made options go through their own record codec, while dynamic and derived
 * schemas are produced by calling a stored function during the write. A failure there is reported
 * through the encoder, whose entered keys give the error its path, and the false result travels
 * back up to stop the write.
 */
#include "llm/chat/ChatResponseFormat.h"

#include "llm/chat/PropertyValue.h"
#include "llm/chat/SchemaName.h"
#include "llm/wire/CustomCodec.h"
#include "llm/wire/Declare.h"

#include <nlohmann/json.hpp>

namespace quillmar {

using namespace wire;
using Format = ChatResponseFormat;

namespace {

// The compact text of a dynamic schema, or none when it fails to write.
std::optional<std::string> schemaText(const Format::DynamicJSONSchema& schema) {
    Json json;
    // An empty std::function throws when called, so it is tested first. The call returns an error
    // on failure, so a set result means there is no text.
    if (!schema.schema || schema.schema(json))
        return std::nullopt;
    // The replace handler swaps invalid UTF-8 for a substitute character; the default handler
    // would throw out of a mere comparison.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Expects the caller to have entered "json_schema" already, and fills the object under that key.
// False means the error has been handed to the encoder.
bool encodeDynamic(Encoder& encoder, const Format::DynamicJSONSchema& schema, Json& json) {
    json = Json::object();
    json["name"] = schema.name.toStdString();
    if (schema.description)
        json["description"] = schema.description->toStdString();
    {
        // The block keeps "schema" on the path for both failures below and leaves it before
        // "strict" is written.
        auto scope = encoder.enterKey("schema");
        Json value;
        if (!schema.schema)
            return encoder.invalidValue(QStringLiteral("DynamicJSONSchema"),
                                        QStringLiteral("The schema holds no value."));
        if (auto error = schema.schema(value)) {
            // The schema wrote itself apart; its path continues the request's.
            CodingPath path = encoder.codingPath();
            // An inner error at "properties" ends up with a path ending in "json_schema",
            // "schema", "properties".
            path.insert(path.end(), error->codingPath.begin(), error->codingPath.end());
            error->codingPath = std::move(path);
            return encoder.fail(std::move(*error));
        }
        json["schema"] = std::move(value);
    }
    // Tests presence, not the value: an explicit false is written, and an unset option leaves the
    // key out.
    if (schema.strict)
        json["strict"] = *schema.strict;
    return true;
}

// Derives the schema now, so a failure ends the writing of the request.
bool encodeDerived(Encoder& encoder, const Format::DerivedJSONSchema& derived, Json& json) {
    // Held to the end of the function, so a failed derivation is reported at "json_schema" and a
    // failed write of the schema one level deeper.
    auto scope = encoder.enterKey("json_schema");
    const QString name = sanitizedSchemaName(derived.name);
    const auto schema = derivePropertyValue(derived.example());
    if (!schema) {
        // The cause is the user's to fix, so it is also what they are shown.
        const QString cause = structuredOutputErrorDescription(schema.error());
        return encoder.fail(
            {QStringLiteral("StructuredOutputError"), encoder.codingPath(), cause, cause});
    }
    // Built apart and moved in last, so after a failure the request's object has its "type" but no
    // half-filled "json_schema".
    Json options = Json::object();
    options["name"] = name.toStdString();
    options["strict"] = true;
    auto schemaScope = encoder.enterKey("schema");
    if (!encodeValue(encoder, schema->toDocument(), options["schema"]))
        return false;
    json["json_schema"] = std::move(options);
    return true;
}

} // namespace

bool Format::DynamicJSONSchema::operator==(const DynamicJSONSchema& other) const {
    // The schema texts come last because each comparison runs both schema functions again; a
    // differing name, description or strict flag avoids that.
    return name == other.name && description == other.description && strict == other.strict &&
           schemaText(*this) == schemaText(other);
}

const Codec& Format::StructuredOutputConfigurationOptions::wireCodec() {
    using R = StructuredOutputConfigurationOptions;
    static const RecordCodec codec("StructuredOutputConfigurationOptions",
                                   {field<&R::name>("name"), field<&R::description>("description"),
                                    field<&R::schema>("schema"), field<&R::strict>("strict")});
    return codec;
}

const Codec& Format::wireCodec() {
    static const CustomCodec<Format> codec(
        "ResponseFormat", Shape::Object,
        {[](Decoder&, const Json&, Format& format) {
             // Nothing reads a format back; whatever was sent reads as text.
             format.value = Text{};
             return true;
         },
         [](Encoder& encoder, const Format& format, Json& json) {
             json = Json::object();
             if (std::holds_alternative<Text>(format.value)) {
                 json["type"] = "text";
                 return true;
             }
             if (std::holds_alternative<JSONObject>(format.value)) {
                 json["type"] = "json_object";
                 return true;
             }
             // Text and JSONObject have returned by now, so the three schema kinds are left and
             // the final std::get cannot meet another alternative.
             json["type"] = "json_schema";
             if (const auto* derived = std::get_if<DerivedJSONSchema>(&format.value))
                 return encodeDerived(encoder, *derived, json);
             // Entered only after the derived case has left, since encodeDerived enters the same
             // key itself and the path would otherwise name it twice.
             auto scope = encoder.enterKey("json_schema");
             if (const auto* options =
                     std::get_if<StructuredOutputConfigurationOptions>(&format.value))
                 return encodeValue(encoder, *options, json["json_schema"]);
             return encodeDynamic(encoder, std::get<DynamicJSONSchema>(format.value),
                                  json["json_schema"]);
         },
         [](const Format& a, const Format& b) { return a.value == b.value; },
         [](Hasher& hasher, const Format& format) {
             // Derived and dynamic schemas add nothing beyond their index, 1 and 2. Two dynamic
             // schemas with different names therefore share a hash and are told apart by equality,
             // while equal formats still hash alike.
             hasher.combine(format.value.index());
             if (const auto* options =
                     std::get_if<StructuredOutputConfigurationOptions>(&format.value))
                 hashValue(hasher, *options);
         }});
    return codec;
}

} // namespace quillmar
