#pragma once

// Decoding and encoding of wire values: what callers that read or write
// documents include.

#include "llm/wire/CodecOf.h"
#include "llm/wire/DecodingError.h"
#include "llm/wire/EncodingError.h"
#include "llm/wire/ParsingOptions.h"

#include <QByteArray>
#include <expected>
#include <optional>

namespace quillmar::wire {

// Parses UTF-8 JSON text, keeping member order. Text that is not exactly one
// JSON value (a NUL byte or anything but white space after it), and nesting
// deeper than Decoder::maximumDepth, fail with data corrupted at the root, so
// no deep document ever reaches the recursive walks.
std::expected<Json, DecodingError> parseJson(const QByteArray& utf8);

// The untyped forms of the calls below. `value` is a default-constructed
// value of the codec's type.
std::optional<DecodingError> decodeInto(const Codec& codec, const QByteArray& utf8,
                                        const DecoderContext& context, void* value);
std::optional<DecodingError> decodeInto(const Codec& codec, const Json& json,
                                        const DecoderContext& context, void* value);
std::optional<EncodingError> encodeInto(const Codec& codec, const void* value, Json& json);
// Compact text for indent -1, else pretty-printed with that many spaces.
std::expected<QByteArray, EncodingError> encodeToBytes(const Codec& codec, const void* value,
                                                       int indent);

template <class T>
std::expected<T, DecodingError> decode(const QByteArray& utf8, const DecoderContext& context = {}) {
    T value{};
    if (auto error = decodeInto(codecOf<T>(), utf8, context, &value))
        return std::unexpected(std::move(*error));
    return value;
}

template <class T>
std::expected<T, DecodingError> decodeJson(const Json& json, const DecoderContext& context = {}) {
    T value{};
    if (auto error = decodeInto(codecOf<T>(), json, context, &value))
        return std::unexpected(std::move(*error));
    return value;
}

template <class T>
std::expected<QByteArray, EncodingError> encode(const T& value, int indent = -1) {
    return encodeToBytes(codecOf<T>(), &value, indent);
}

template <class T> std::optional<EncodingError> encodeJson(const T& value, Json& json) {
    return encodeInto(codecOf<T>(), &value, json);
}

// The raw value of an enumeration case.
template <class E> QString rawValue(E value) {
    return wireCodec(value).rawValue(int(value));
}

// The case whose raw value is exactly `raw`; none for any other text.
template <class E> std::optional<E> fromRawValue(const QString& raw) {
    if (const auto index = wireCodec(E{}).caseIndex(raw))
        return E(*index);
    return std::nullopt;
}

// All cases in declaration order.
template <class E> std::vector<E> allCases() {
    std::vector<E> cases;
    for (int i = 0; i < int(wireCodec(E{}).caseCount()); ++i)
        cases.push_back(E(i));
    return cases;
}

} // namespace quillmar::wire
