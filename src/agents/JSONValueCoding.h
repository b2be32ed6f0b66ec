#pragma once

// The agents library's own bridge between JSONValue and nlohmann::json; kept
// out of JSONValue.h so that users of the value type do not parse the JSON
// library's templates.

#include "agents/JSONValue.h"

#include <expected>
#include <nlohmann/json.hpp>

namespace quillmar::jsoncoding {

// A JSON number that is a whole signed 64-bit integer, also when written with
// a fraction or exponent (3.0, 1e3); none for other numbers and other kinds.
std::optional<qint64> wholeNumber(const nlohmann::json& json);

// Fails only for kinds JSON text cannot hold (binary, discarded), with the
// description "Invalid JSON value".
std::expected<JSONValue, QString> decode(const nlohmann::json& json);
nlohmann::ordered_json encode(const JSONValue& value);

// Compact UTF-8 text; invalid UTF-16 in strings is replaced, never thrown on.
QByteArray dump(const nlohmann::ordered_json& json);

} // namespace quillmar::jsoncoding
