#include "llm/wire/Wire.h"

#include "llm/wire/Decoder.h"
#include "llm/wire/Encoder.h"
#include "llm/wire/Hasher.h"

#include <nlohmann/json.hpp>

namespace quillmar::wire {

bool equalValues(const Codec& codec, const void* a, const void* b) {
    return codec.equal(a, b);
}

size_t hashValue(const Codec& codec, const void* value, size_t seed) {
    Hasher hasher(seed);
    codec.hash(hasher, value);
    return hasher.result();
}

std::expected<Json, DecodingError> parseJson(const QByteArray& utf8) {
    // The parser itself is iterative; values below the cap are discarded as
    // they are read, so a hostile document costs no memory either.
    bool tooDeep = false;
    const auto limitDepth = [&tooDeep](int depth, Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start ||
             event == Json::parse_event_t::array_start) &&
            depth > int(Decoder::maximumDepth)) {
            tooDeep = true;
            return false;
        }
        return !tooDeep;
    };
    Json json = Json::parse(utf8.begin(), utf8.end(), limitDepth, false);
    if (tooDeep)
        return std::unexpected(DecodingError{
            DecodingError::Kind::DataCorrupted,
            {},
            {},
            {},
            QStringLiteral("The value is nested deeper than %1 levels.").arg(Decoder::maximumDepth),
            {}});
    if (json.is_discarded())
        return std::unexpected(DecodingError{DecodingError::Kind::DataCorrupted,
                                             {},
                                             {},
                                             {},
                                             QStringLiteral("The given data was not valid JSON."),
                                             {}});
    return json;
}

std::optional<DecodingError> decodeInto(const Codec& codec, const QByteArray& utf8,
                                        const DecoderContext& context, void* value) {
    const auto json = parseJson(utf8);
    if (!json)
        return json.error();
    return decodeInto(codec, *json, context, value);
}

std::optional<DecodingError> decodeInto(const Codec& codec, const Json& json,
                                        const DecoderContext& context, void* value) {
    Decoder decoder(parsingOptions(context));
    if (codec.decode(decoder, json, value))
        return std::nullopt;
    return decoder.takeError();
}

std::optional<EncodingError> encodeInto(const Codec& codec, const void* value, Json& json) {
    Encoder encoder;
    json = Json();
    if (codec.encode(encoder, value, json))
        return std::nullopt;
    return encoder.takeError();
}

std::expected<QByteArray, EncodingError> encodeToBytes(const Codec& codec, const void* value,
                                                       int indent) {
    Json json;
    if (auto error = encodeInto(codec, value, json))
        return std::unexpected(std::move(*error));
    return QByteArray::fromStdString(json.dump(indent, ' ', false, Json::error_handler_t::replace));
}

} // namespace quillmar::wire
