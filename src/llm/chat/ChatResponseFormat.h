#pragma once

#include "llm/chat/AnyJSONSchema.h"
#include "llm/chat/SchemaExample.h"
#include "llm/wire/Wire.h"

#include <functional>
#include <typeinfo>

namespace quillmar {

// The format the answer must take: free text, any JSON object, or JSON that
// follows a schema given ready-made, as any encodable value, or derived from
// an example value of a type. Written as {"type": ...} with the schema
// options under "json_schema". Writing a derived schema fails when the
// derivation fails (an EncodingError typed "StructuredOutputError" whose
// debug and user descriptions are the error's translated text). Read back,
// any JSON gives `text`.
struct ChatResponseFormat {
    // A ready JSON Schema; its name is sent unchanged.
    struct StructuredOutputConfigurationOptions {
        QString name;
        std::optional<QString> description;
        std::optional<AnyJSONSchema> schema;
        std::optional<bool> strict;
        QUILLMAR_WIRE_VALUE(StructuredOutputConfigurationOptions)
    };

    // A schema held as any value that writes itself as JSON. Equal when
    // name, description and strict are equal and both schemas write the same
    // compact text (or both fail to write).
    struct DynamicJSONSchema {
        QString name;
        std::optional<QString> description;
        std::function<std::optional<wire::EncodingError>(wire::Json&)> schema;
        std::optional<bool> strict;

        template <class T>
        static DynamicJSONSchema make(QString name, T schema,
                                      std::optional<QString> description = std::nullopt,
                                      std::optional<bool> strict = std::nullopt) {
            return {std::move(name), std::move(description),
                    [schema = std::move(schema)](wire::Json& json) {
                        return wire::encodeJson(schema, json);
                    },
                    std::move(strict)};
        }

        bool operator==(const DynamicJSONSchema& other) const;
    };

    // A schema derived, each time the request is written, from the example
    // of a JSONSchemaConvertible type; the name goes through the name rule.
    struct DerivedJSONSchema {
        QString name;
        const std::type_info* type;
        SchemaExample (*example)();

        bool operator==(const DerivedJSONSchema& other) const {
            return name == other.name && *type == *other.type;
        }
    };

    struct Text {
        bool operator==(const Text&) const = default;
    };
    struct JSONObject {
        bool operator==(const JSONObject&) const = default;
    };

    std::variant<StructuredOutputConfigurationOptions, DerivedJSONSchema, DynamicJSONSchema, Text,
                 JSONObject>
        value;

    static ChatResponseFormat text() { return {Text{}}; }
    static ChatResponseFormat jsonObject() { return {JSONObject{}}; }
    static ChatResponseFormat jsonSchema(StructuredOutputConfigurationOptions options) {
        return {std::move(options)};
    }
    static ChatResponseFormat dynamicJsonSchema(DynamicJSONSchema schema) {
        return {std::move(schema)};
    }
    template <JSONSchemaConvertible T> static ChatResponseFormat derivedJsonSchema(QString name) {
        return {
            DerivedJSONSchema{std::move(name), &typeid(T), [] { return exampleOf(T::example()); }}};
    }

    QUILLMAR_WIRE_VALUE(ChatResponseFormat)
};

} // namespace quillmar
