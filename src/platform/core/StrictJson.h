#pragma once

#include <QByteArrayView>
#include <QJsonDocument>
#include <QString>
#include <expected>
#include <nlohmann/json.hpp>
#include <string_view>

namespace quillmar {

// The deepest nesting of arrays and objects accepted in JSON read from a file
// or a peer. Copying, dumping and comparing a value recurse once per level, so
// deeper input could overflow the stack; real documents stay far below it.
inline constexpr int maximumJsonDepth = 256;

// Why bytes were refused as JSON, with a localized description.
struct JsonReadError {
    enum class Kind { invalid, tooDeep };
    Kind kind = Kind::invalid;
    QString description;
};

// Parses bytes that must hold exactly one JSON value, with nothing after it
// but white space, nested at most maximumJsonDepth levels. A NUL byte anywhere
// is refused: JSON never holds one, and nlohmann's parser would take it for
// the end of the input and accept whatever follows. Every reader of JSON from
// files or peers goes through one of these.
std::expected<nlohmann::json, JsonReadError> parseJsonStrictly(QByteArrayView utf8);
std::expected<nlohmann::ordered_json, JsonReadError> parseOrderedJsonStrictly(QByteArrayView utf8);
std::expected<QJsonDocument, JsonReadError> parseQtJsonStrictly(QByteArrayView utf8);

// The same value as parseJsonStrictly(), read faster when the bytes hold an
// object whose array member named member spans most of them (the messages
// of a long chat): that array's elements are parsed on several threads.
std::expected<nlohmann::json, JsonReadError> parseJsonStrictly(QByteArrayView utf8,
                                                               std::string_view longArrayMember);

} // namespace quillmar
