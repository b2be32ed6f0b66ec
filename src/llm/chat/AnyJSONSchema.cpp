#include "llm/chat/AnyJSONSchema.h"

#include "llm/chat/JSONSchemaField.h"
#include "llm/wire/CustomCodec.h"

#include <nlohmann/json.hpp>

namespace quillmar {

AnyJSONSchema::AnyJSONSchema(const std::vector<JSONSchemaField>& fields) {
    wire::FreeFormObject object;
    for (const JSONSchemaField& field : fields)
        object.insert(field.keyword, field.value.value);
    value = std::move(object);
}

wire::FreeFormValue AnyJSONSchema::toDocument() const {
    if (const bool* accepts = std::get_if<bool>(&value))
        return *accepts;
    // The variant has two alternatives, so whatever is not a boolean is the object.
    return std::get<wire::FreeFormObject>(value);
}

const wire::Codec& AnyJSONSchema::wireCodec() {
    static const wire::CustomCodec<AnyJSONSchema> codec(
        "AnyJSONSchema", wire::Shape::FreeForm,
        {[](wire::Decoder& decoder, const wire::Json& json, AnyJSONSchema& schema) {
             if (json.is_boolean()) {
                 schema.value = json.get<bool>();
                 return true;
             }
             if (!json.is_object())
                 return decoder.dataCorrupted(QStringLiteral("Unsupported type"));
             wire::FreeFormObject object;
             if (!wire::decodeValue(decoder, json, object))
                 return false;
             // Assigned only once the whole object has been decoded, so a failed read leaves the
             // schema unchanged.
             schema.value = std::move(object);
             return true;
         },
         [](wire::Encoder& encoder, const AnyJSONSchema& schema, wire::Json& json) {
             return wire::encodeValue(encoder, schema.toDocument(), json);
         },
         [](const AnyJSONSchema& a, const AnyJSONSchema& b) { return a.value == b.value; },
         [](wire::Hasher& hasher, const AnyJSONSchema& schema) {
             // The index keeps the two kinds apart: an object starts with 0 and a boolean with 1,
             // so true combines 1, 1 and false 1, 0.
             hasher.combine(schema.value.index());
             if (const bool* accepts = std::get_if<bool>(&schema.value))
                 hasher.combine(*accepts ? 1 : 0);
             else
                 wire::hashValue(hasher, std::get<wire::FreeFormObject>(schema.value));
         }});
    return codec;
}

} // namespace quillmar
