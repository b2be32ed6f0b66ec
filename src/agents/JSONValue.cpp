/*
 * Converts one value type between three forms: the variant in value_, Qt's untyped QVariant trees,
 * and JSON text by way of nlohmann trees. Text comes in through parse(), which hands the strict
 * parser's tree to jsoncoding::decode(), and goes out through compactJSON(), which chains encode()
 * and dump(). The conversions recurse into arrays and objects, so a container is built from
 * members already converted. Text that cannot be parsed or decoded ends parse() without a value,
 * while fromAny() has no failure result and falls back to null.
 */
#include "agents/JSONValue.h"

#include "agents/JSONValueCoding.h"
#include "platform/core/StrictJson.h"

#include <QVariantHash>
#include <QVariantList>
#include <cmath>
#include <limits>

namespace quillmar {

// The case numbers are the positions of the alternatives in the declaration of value_, so
// reordering or inserting one there means changing them here too. Index 0, the monostate, is null
// and lands in the default case.
JSONValue::Kind JSONValue::kind() const {
    switch (value_.index()) {
    case 1:
        return Kind::Bool;
    case 2:
        return Kind::Int;
    case 3:
        return Kind::Double;
    case 4:
        return Kind::String;
    case 5:
        return Kind::Array;
    case 6:
        return Kind::Object;
    default:
        return Kind::Null;
    }
}

// get_if yields a null pointer for any other alternative, so a stored Int 1 gives no value here
// instead of true.
std::optional<bool> JSONValue::boolValue() const {
    const bool* value = std::get_if<bool>(&value_);
    return value ? std::optional(*value) : std::nullopt;
}

std::optional<qint64> JSONValue::intValue() const {
    const qint64* value = std::get_if<qint64>(&value_);
    return value ? std::optional(*value) : std::nullopt;
}

// A stored Int is not widened: JSONValue(3) has no doubleValue(). Callers that accept any number
// must ask intValue() as well.
std::optional<double> JSONValue::doubleValue() const {
    const double* value = std::get_if<double>(&value_);
    return value ? std::optional(*value) : std::nullopt;
}

JSONValue JSONValue::fromAny(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::SChar:
        return value.toLongLong();
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        const qulonglong number = value.toULongLong();
        // 9223372036854775807 still fits and stays an Int. One more, 9223372036854775808, would
        // turn negative in the cast, so it becomes a Double, which may round the low digits.
        if (number <= static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
            return static_cast<qint64>(number);
        }
        return value.toDouble();
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        Array array;
        // toList() also turns a QStringList into a list of string variants, so one loop serves
        // both types.
        for (const QVariant& element : value.toList()) {
            array.push_back(fromAny(element));
        }
        return array;
    }
    case QMetaType::QVariantMap: {
        Object object;
        // toMap() returns by value. The named copy makes cbegin() and cend() belong to the same
        // map and keeps it alive during the loop.
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            object.emplace(it.key(), fromAny(it.value()));
        }
        return object;
    }
    case QMetaType::QVariantHash: {
        Object object;
        const QVariantHash hash = value.toHash();
        // The hash iterates in no fixed order, but Object sorts by key, so equal hashes still give
        // equal objects.
        for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
            object.emplace(it.key(), fromAny(it.value()));
        }
        return object;
    }
    default:
        return {};
    }
}

// kind() has already picked the alternative, so the accessor in each case holds a value and is
// dereferenced unchecked. Objects go through dictionaryValue(), which calls back here for each
// member; the two recurse together down the tree.
QVariant JSONValue::anyValue() const {
    switch (kind()) {
    case Kind::Bool:
        return *boolValue();
    case Kind::Int:
        return *intValue();
    case Kind::Double:
        return *doubleValue();
    case Kind::String:
        return *stringValue();
    case Kind::Array: {
        QVariantList list;
        for (const JSONValue& element : *arrayValue()) {
            list.append(element.anyValue());
        }
        return list;
    }
    case Kind::Object:
        return *dictionaryValue();
    case Kind::Null:
        break;
    }
    // A nullptr variant is valid and has its own type, unlike a default QVariant. fromAny() has no
    // case for it and maps it back to null, so null survives the round trip.
    return QVariant::fromValue(nullptr);
}

// An empty object gives an empty map, not nullopt, so callers can tell it from a value of another
// kind.
std::optional<QVariantMap> JSONValue::dictionaryValue() const {
    const Object* object = objectValue();
    if (!object) {
        return std::nullopt;
    }
    QVariantMap map;
    for (const auto& [key, member] : *object) {
        map.insert(key, member.anyValue());
    }
    return map;
}

QByteArray JSONValue::compactJSON() const {
    return jsoncoding::dump(jsoncoding::encode(*this));
}

// error may be null, and it is written only on failure; after a success it keeps whatever it held
// before.
std::optional<JSONValue> JSONValue::parse(QByteArrayView json, QString* error) {
    const auto parsed = parseJsonStrictly(json);
    if (!parsed) {
        if (error) {
            *error = parsed.error().description;
        }
        return std::nullopt;
    }
    auto value = jsoncoding::decode(*parsed);
    if (!value) {
        if (error) {
            *error = value.error();
        }
        return std::nullopt;
    }
    // Moves the decoded tree out of the expected; returning *value as it stands would copy every
    // nested member.
    return std::move(*value);
}

namespace jsoncoding {

std::optional<qint64> wholeNumber(const nlohmann::json& json) {
    // is_number_integer() is true for unsigned numbers too. They are excluded here and
    // range-checked below, as otherwise 18446744073709551615 could come out as -1.
    if (json.is_number_integer() && !json.is_number_unsigned()) {
        return json.get<qint64>();
    }
    if (json.is_number_unsigned()) {
        const auto number = json.get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
            return static_cast<qint64>(number);
        }
        return std::nullopt;
    }
    if (json.is_number_float()) {
        // 2^63 is exactly representable; every double below it in magnitude
        // with no fraction converts without loss.
        const double number = json.get<double>();
        constexpr double limit = 9223372036854775808.0;
        // The bounds are uneven on purpose: -2^63 is a valid qint64 and passes, while 2^63 is one
        // past the largest, and casting it would be undefined. A value such as 2.5 fails because
        // trunc gives 2.
        if (std::isfinite(number) && std::trunc(number) == number && number >= -limit &&
            number < limit) {
            return static_cast<qint64>(number);
        }
    }
    return std::nullopt;
}

std::expected<JSONValue, QString> decode(const nlohmann::json& json) {
    switch (json.type()) {
    case nlohmann::json::value_t::null:
        return JSONValue();
    case nlohmann::json::value_t::boolean:
        return JSONValue(json.get<bool>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
        // Whole numbers are tried first, so 3.0 becomes Int 3 and is later written as 3. What
        // wholeNumber() refuses, such as 2.5 or 9223372036854775808, is kept as a Double.
        if (const auto whole = wholeNumber(json)) {
            return JSONValue(*whole);
        }
        return JSONValue(json.get<double>());
    case nlohmann::json::value_t::string:
        return JSONValue(QString::fromStdString(json.get_ref<const std::string&>()));
    case nlohmann::json::value_t::array: {
        JSONValue::Array array;
        array.reserve(json.size());
        for (const auto& element : json) {
            auto value = decode(element);
            if (!value) {
                // The first element that fails ends the whole decode with its error, and the part
                // of the array built so far is discarded.
                return value;
            }
            array.push_back(std::move(*value));
        }
        return JSONValue(std::move(array));
    }
    case nlohmann::json::value_t::object: {
        JSONValue::Object object;
        for (const auto& [key, member] : json.items()) {
            auto value = decode(member);
            if (!value) {
                return value;
            }
            object.emplace(QString::fromStdString(key), std::move(*value));
        }
        return JSONValue(std::move(object));
    }
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::discarded:
        break;
    }
    return std::unexpected(QStringLiteral("Invalid JSON value"));
}

// The result type keeps insertion order, which lets MCPMessage fix the order of its fields. The
// members of a JSONValue object come out in the key order of its map.
nlohmann::ordered_json encode(const JSONValue& value) {
    switch (value.kind()) {
    case JSONValue::Kind::Bool:
        return *value.boolValue();
    case JSONValue::Kind::Int:
        return *value.intValue();
    case JSONValue::Kind::Double:
        return *value.doubleValue();
    case JSONValue::Kind::String:
        return value.stringValue()->toStdString();
    case JSONValue::Kind::Array: {
        auto array = nlohmann::ordered_json::array();
        for (const JSONValue& element : *value.arrayValue()) {
            array.push_back(encode(element));
        }
        return array;
    }
    case JSONValue::Kind::Object: {
        auto object = nlohmann::ordered_json::object();
        for (const auto& [key, member] : *value.objectValue()) {
            object[key.toStdString()] = encode(member);
        }
        return object;
    }
    case JSONValue::Kind::Null:
        break;
    }
    return nullptr;
}

QByteArray dump(const nlohmann::ordered_json& json) {
    const std::string text = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace jsoncoding

} // namespace quillmar
