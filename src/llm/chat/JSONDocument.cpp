#include "llm/chat/JSONDocument.h"

#include "llm/wire/CustomCodec.h"

#include <array>
#include <nlohmann/json.hpp>

namespace quillmar {

namespace {

// Indexed by the enumerators of Name, so the order must match the enum: "boolean" is at 2, as is
// Name::boolean. Decoding uses the same position to get from text back to Name.
constexpr std::array<const char*, 7> instanceTypeNames = {"integer", "string", "boolean", "array",
                                                          "object",  "number", "null"};

QString nameText(JSONSchemaInstanceType::Name name) {
    return QString::fromLatin1(instanceTypeNames[size_t(name)]);
}

} // namespace

const wire::Codec& AnyJSONDocument::wireCodec() {
    // Every JSON value is a document, so reading fails only for text that is
    // not JSON at all, which the parser rejects before this codec runs.
    static const wire::CustomCodec<AnyJSONDocument> codec(
        "AnyJSONDocument", wire::Shape::FreeForm,
        {[](wire::Decoder& decoder, const wire::Json& json, AnyJSONDocument& document) {
             return wire::decodeValue(decoder, json, document.value);
         },
         [](wire::Encoder& encoder, const AnyJSONDocument& document, wire::Json& json) {
             return wire::encodeValue(encoder, document.value, json);
         },
         [](const AnyJSONDocument& a, const AnyJSONDocument& b) { return a.value == b.value; },
         [](wire::Hasher& hasher, const AnyJSONDocument& document) {
             wire::hashValue(hasher, document.value);
         }});
    return codec;
}

// A single name becomes a string and a list becomes an array, even with one entry or none:
// types({"string"}) gives ["string"], not "string".
wire::FreeFormValue JSONSchemaInstanceType::toDocument() const {
    if (const auto* name = std::get_if<Name>(&value))
        return nameText(*name);
    wire::FreeFormValue::Array names;
    for (const QString& type : std::get<std::vector<QString>>(value))
        names.emplace_back(type);
    return names;
}

const wire::Codec& JSONSchemaInstanceType::wireCodec() {
    using Type = JSONSchemaInstanceType;
    static const wire::CustomCodec<Type> codec(
        "JSONSchemaInstanceType", wire::Shape::Single,
        {[](wire::Decoder& decoder, const wire::Json& json, Type& type) {
             if (json.is_string()) {
                 const auto& text = json.get_ref<const std::string&>();
                 // The match is exact, so "Integer" is an unknown type.
                 for (size_t i = 0; i < instanceTypeNames.size(); ++i) {
                     if (text == instanceTypeNames[i]) {
                         type.value = Name(i);
                         return true;
                     }
                 }
                 return decoder.dataCorrupted(QStringLiteral("Unknown instance type: ") +
                                              QString::fromStdString(text));
             }
             std::vector<QString> names;
             if (!wire::decodeValue(decoder, json, names)) {
                 // Removes the error left by the failed list, so that the message below, which
                 // names both accepted forms, takes its place.
                 decoder.takeError();
                 return decoder.dataCorrupted(
                     QStringLiteral("InstanceType must be a string or array of strings"));
             }
             type.value = std::move(names);
             return true;
         },
         [](wire::Encoder& encoder, const Type& type, wire::Json& json) {
             return wire::encodeValue(encoder, type.toDocument(), json);
         },
         [](const Type& a, const Type& b) { return a.value == b.value; },
         [](wire::Hasher& hasher, const Type& type) {
             // The alternative goes in first, which keeps a single name and a list apart in the
             // hash as the equality above does.
             hasher.combine(type.value.index());
             if (const auto* name = std::get_if<Name>(&type.value)) {
                 hasher.combine(size_t(*name));
                 return;
             }
             const auto& names = std::get<std::vector<QString>>(type.value);
             hasher.combine(names.size());
             for (const QString& name : names)
                 hasher.combineText(name);
         }});
    return codec;
}

} // namespace quillmar
