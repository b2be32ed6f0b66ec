/*
 * Defines how the two forms of API error body are read and written. Most types here use a plain
 * key table, but APIError needs a codec of its own because its "message" has two accepted forms.
 * That codec reads the same JSON object twice, once for the message and once through APIErrorRest
 * for the remaining members, and joins both parts again when writing.
 */
#include "llm/client/APIError.h"

#include "llm/wire/CustomCodec.h"
#include "llm/wire/Declare.h"

#include <QStringList>
#include <nlohmann/json.hpp>

namespace quillmar {

using namespace wire;

namespace {

// "message" is a string, or an array of strings joined with a line feed; any
// other value fails as a type mismatch for String at "message", whatever the
// two attempts reported.
bool decodeMessage(Decoder& decoder, const Json& object, QString& message) {
    // Held until the function returns, so the mismatch at the end is still reported at "message".
    const auto scope = decoder.enterKey("message");
    const auto member = object.find("message");
    if (member != object.end()) {
        if (member->is_string()) {
            message = QString::fromStdString(member->get<std::string>());
            return true;
        }
        if (member->is_array()) {
            QStringList lines;
            bool allStrings = true;
            // ["a", "b"] gives "a\nb", and an empty array gives an empty message and succeeds. One
            // element that is not a string rejects the whole array, and the lines read so far are
            // dropped.
            for (const auto& element : *member) {
                if (!element.is_string()) {
                    allStrings = false;
                    break;
                }
                lines.append(QString::fromStdString(element.get<std::string>()));
            }
            if (allStrings) {
                message = lines.join(u'\n');
                return true;
            }
        }
    }
    // An absent or null "message" ends here too, as does a number, an object or a mixed array.
    return decoder.typeMismatchDescribed(QStringLiteral("String"),
                                         QStringLiteral("message: expected String or [String]"));
}

// The members after "message", read by an ordinary key table.
struct APIErrorRest {
    QString type;
    std::optional<QString> param;
    std::optional<QString> code;
    QUILLMAR_WIRE_VALUE(APIErrorRest)
};

} // namespace

const Codec& APIErrorRest::wireCodec() {
    static const RecordCodec codec("APIError", {field<&APIErrorRest::type>("type"),
                                                field<&APIErrorRest::param>("param"),
                                                field<&APIErrorRest::code>("code")});
    return codec;
}

const Codec& APIError::wireCodec() {
    static const CustomCodec<APIError> codec(
        "APIError", Shape::Object,
        {[](Decoder& decoder, const Json& json, APIError& error) {
             // Without this check a body that is no object would be reported as a bad "message",
             // because find() on such a value gives end().
             if (!json.is_object())
                 return decoder.typeMismatch(QStringLiteral("Dictionary<String, Any>"), json);
             if (!decodeMessage(decoder, json, error.message))
                 return false;
             // The message is already stored in error at this point, so a failure below leaves
             // error partly filled. Its contents count only when true is returned.
             APIErrorRest rest;
             if (!decodeValue(decoder, json, rest))
                 return false;
             error.type = std::move(rest.type);
             error.param = std::move(rest.param);
             error.code = std::move(rest.code);
             return true;
         },
         [](Encoder& encoder, const APIError& error, Json& json) {
             // Initialised by position, so the order must follow the declaration of APIErrorRest.
             const APIErrorRest rest{error.type, error.param, error.code};
             if (!encodeValue(encoder, rest, json))
                 return false;
             Json message;
             if (!encodeValue(encoder, error.message, message))
                 return false;
             // The nested braces make a one-member object, since nlohmann reads a list of pairs
             // that start with a string as an object. The other members, still in json, are merged
             // in before json is replaced.
             Json object = {{"message", std::move(message)}};
             mergeObject(object, std::move(json));
             json = std::move(object);
             return true;
         },
         [](const APIError& a, const APIError& b) {
             return a.message == b.message && a.type == b.type && a.param == b.param &&
                    a.code == b.code;
         },
         [](Hasher& hasher, const APIError& error) {
             hashValue(hasher, error.message);
             hashValue(hasher, error.type);
             // An absent value and an empty string hash alike although the comparison above tells
             // them apart. That is only a collision: equal errors still get equal hashes.
             hashValue(hasher, error.param.value_or(QString()));
             hashValue(hasher, error.code.value_or(QString()));
         }});
    return codec;
}

const Codec& APIErrorResponse::wireCodec() {
    static const RecordCodec codec("APIErrorResponse", {field<&APIErrorResponse::error>("error")});
    return codec;
}

// The message is an ordinary string field here, with no array form, so a key table is enough.
const Codec& GeminiAPIError::wireCodec() {
    static const RecordCodec codec("GeminiAPIError", {field<&GeminiAPIError::code>("code"),
                                                      field<&GeminiAPIError::message>("message"),
                                                      field<&GeminiAPIError::status>("status")});
    return codec;
}

const Codec& GeminiAPIErrorResponse::wireCodec() {
    static const RecordCodec codec("GeminiAPIErrorResponse",
                                   {field<&GeminiAPIErrorResponse::error>("error")});
    return codec;
}

} // namespace quillmar
