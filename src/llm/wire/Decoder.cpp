/*
 * Turns a decoding failure into a stored DecodingError and a false result, so a codec can report
 * and leave in one return statement. The typed calls fill in the kind, the texts and the current
 * coding path, and all of them end in fail. The error then stays in the decoder until takeError
 * hands it out and clears it.
 */
#include "llm/wire/Decoder.h"

#include <nlohmann/json.hpp>

namespace quillmar::wire {

QString jsonKindDescription(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::boolean:
        return QStringLiteral("a boolean");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return QStringLiteral("a number");
    case Json::value_t::string:
        return QStringLiteral("a string");
    case Json::value_t::array:
        return QStringLiteral("an array");
    case Json::value_t::object:
        return QStringLiteral("an object");
    // Covers nlohmann's binary and discarded types, which successfully parsed JSON text does not
    // produce.
    default:
        return QStringLiteral("an unknown value");
    }
}

bool Decoder::checkDepth() {
    // The bound is inclusive: a depth equal to maximumDepth still passes, one more fails.
    if (depth() <= maximumDepth)
        return true;
    return dataCorrupted(
        QStringLiteral("The value is nested deeper than %1 levels.").arg(maximumDepth));
}

bool Decoder::typeMismatch(const QString& expectedType, const Json& found) {
    // Null counts as an absent value rather than a wrong type, so the kind becomes ValueNotFound
    // whatever type was expected.
    if (found.is_null())
        return valueNotFound(expectedType);
    return typeMismatchDescribed(expectedType,
                                 QStringLiteral("Expected to decode %1 but found %2 instead.")
                                     .arg(expectedType, jsonKindDescription(found)));
}

bool Decoder::typeMismatchDescribed(const QString& expectedType, const QString& description) {
    return fail(
        {DecodingError::Kind::TypeMismatch, codingPath(), expectedType, {}, description, {}});
}

bool Decoder::valueNotFound(const QString& expectedType, const QString& description) {
    return fail({DecodingError::Kind::ValueNotFound,
                 codingPath(),
                 expectedType,
                 {},
                 description.isEmpty()
                     ? QStringLiteral("Expected %1 value but found null instead.").arg(expectedType)
                     : description,
                 {}});
}

bool Decoder::keyNotFound(std::string_view key, const QString& description) {
    // A string_view need not end in a null character, so its length has to be passed along.
    const QString keyText = QString::fromUtf8(key.data(), qsizetype(key.size()));
    return fail({DecodingError::Kind::KeyNotFound,
                 codingPath(),
                 {},
                 keyText,
                 description.isEmpty()
                     ? QStringLiteral("No value associated with key \"%1\".").arg(keyText)
                     : description,
                 {}});
}

bool Decoder::dataCorrupted(const QString& description) {
    return fail({DecodingError::Kind::DataCorrupted, codingPath(), {}, {}, description, {}});
}

bool Decoder::fail(DecodingError error) {
    // The first failure wins: a failure ends the walk, so a later report can
    // only come from a caller that already holds this one.
    if (!error_)
        error_ = std::move(error);
    return false;
}

DecodingError Decoder::takeError() {
    // With nothing recorded this yields a default error, whose kind is DataCorrupted, so ask
    // hasError first when the difference matters.
    DecodingError error = error_.value_or(DecodingError{});
    // fail ignores reports while an error is held; clearing it lets the same decoder record a new
    // one.
    error_.reset();
    return error;
}

} // namespace quillmar::wire
