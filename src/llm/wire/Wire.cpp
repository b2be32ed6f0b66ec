/*
 * Runs a codec over untyped values: the entry points set up a decoder, encoder or hasher for one
 * call, pass it to the codec and turn the outcome into a result. Bytes are parsed into a document
 * and then decoded like one the caller already holds; encoding to bytes goes through a document
 * too.
 */
#include "llm/wire/Wire.h"

#include "llm/wire/Decoder.h"
#include "llm/wire/Encoder.h"
#include "llm/wire/Hasher.h"
#include "platform/core/StrictJson.h"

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
    auto json = parseOrderedJsonStrictly(utf8);
    if (json)
        return std::move(*json);
    const QString description = json.error().kind == JsonReadError::Kind::tooDeep
                                    ? QStringLiteral("The value is nested deeper than %1 levels.")
                                          .arg(Decoder::maximumDepth)
                                    : QStringLiteral("The given data was not valid JSON.");
    return std::unexpected(
        DecodingError{DecodingError::Kind::DataCorrupted, {}, {}, {}, description, {}});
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
    // The codec only returns false on failure; the details sit in the decoder, which lives for
    // this one call, so the error is taken out here.
    return decoder.takeError();
}

std::optional<EncodingError> encodeInto(const Codec& codec, const void* value, Json& json) {
    Encoder encoder;
    // Emptied first, so that nothing the caller's document held before can end up in the output.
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
    // With the replace handler, invalid UTF-8 in a string is dumped as U+FFFD; the default handler
    // would throw.
    return QByteArray::fromStdString(json.dump(indent, ' ', false, Json::error_handler_t::replace));
}

} // namespace quillmar::wire
