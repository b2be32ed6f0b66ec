#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace quillmar {

// One JSON value of a closed set of kinds, carried through the MCP client and
// the assistant's tool plumbing. Booleans and numbers are distinct kinds and
// stay so in every conversion: true never becomes 1, 0 never becomes false.
class JSONValue {
public:
    enum class Kind { Bool, Int, Double, String, Array, Object, Null };
    using Array = std::vector<JSONValue>;
    // Key order is not kept.
    using Object = std::map<QString, JSONValue>;

    JSONValue() = default; // null
    JSONValue(std::nullptr_t) {}
    JSONValue(bool value)
        : value_(value) {}
    JSONValue(int value)
        : value_(qint64{value}) {}
    JSONValue(qint64 value)
        : value_(value) {}
    JSONValue(double value)
        : value_(value) {}
    JSONValue(QString value)
        : value_(std::move(value)) {}
    JSONValue(const char* utf8)
        : value_(QString::fromUtf8(utf8)) {}
    JSONValue(Array value)
        : value_(std::move(value)) {}
    JSONValue(Object value)
        : value_(std::move(value)) {}

    Kind kind() const;
    bool isNull() const { return kind() == Kind::Null; }
    std::optional<bool> boolValue() const;
    std::optional<qint64> intValue() const;
    std::optional<double> doubleValue() const;
    const QString* stringValue() const { return std::get_if<QString>(&value_); }
    const Array* arrayValue() const { return std::get_if<Array>(&value_); }
    const Object* objectValue() const { return std::get_if<Object>(&value_); }

    // From an untyped value as the user defaults and QVariant maps hold them,
    // first match wins: Bool; a signed integer (and an unsigned one that fits);
    // a floating-point number; a string; a list (QVariantList, QStringList);
    // a string-keyed map (QVariantMap, QVariantHash). Anything else (null,
    // dates, data, an invalid QVariant) becomes null. Never fails.
    static JSONValue fromAny(const QVariant& value);
    // Back to an untyped value: Bool, LongLong, Double, QString, QVariantList,
    // QVariantMap, and std::nullptr_t for null.
    QVariant anyValue() const;
    // The members of an object as untyped values; none for other kinds.
    std::optional<QVariantMap> dictionaryValue() const;

    // Compact JSON text, UTF-8, without a line feed. A non-finite double is
    // written as null, as JSON has no form for it.
    QByteArray compactJSON() const;
    // Parses one JSON text. Integers that fit a signed 64-bit integer (also
    // whole numbers written with a fraction or exponent, such as 3.0) become
    // Int, other numbers Double. The error is a developer description.
    static std::optional<JSONValue> parse(QByteArrayView json, QString* error = nullptr);

    friend bool operator==(const JSONValue&, const JSONValue&) = default;

private:
    std::variant<std::monostate, bool, qint64, double, QString, Array, Object> value_;
};

} // namespace quillmar
