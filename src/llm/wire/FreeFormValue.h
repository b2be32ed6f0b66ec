#pragma once

#include <QString>
#include <cstddef>
#include <memory>
#include <variant>
#include <vector>

namespace quillmar::wire {

class Codec;
class FreeFormObject;

// An arbitrary JSON value, kept as decoded and written back unchanged: null,
// boolean, 64-bit signed integer, double, string, array or object. A number
// written without fraction or exponent that fits 64 bits is an integer, any
// other number a double (so 3 stays 3, 3.5 and -0.0 stay doubles). Arrays and
// objects are immutable and shared between copies. Equality is by kind and
// value, objects member by member in any order; hashing agrees.
class FreeFormValue {
public:
    enum class Kind { Null, Bool, Integer, Double, String, Array, Object };
    using Array = std::vector<FreeFormValue>;

    FreeFormValue() = default;
    FreeFormValue(std::nullptr_t) {}
    FreeFormValue(bool value)
        : value_(value) {}
    FreeFormValue(int value)
        : value_(qint64(value)) {}
    FreeFormValue(qint64 value)
        : value_(value) {}
    FreeFormValue(double value)
        : value_(value) {}
    FreeFormValue(QString value)
        : value_(std::move(value)) {}
    FreeFormValue(const char* utf8)
        : value_(QString::fromUtf8(utf8)) {}
    FreeFormValue(Array value);
    FreeFormValue(FreeFormObject value);

    Kind kind() const { return Kind(value_.index()); }
    bool isNull() const { return kind() == Kind::Null; }

    // Each accessor gives the held value of its kind, or an empty value (false,
    // 0, empty text, array or object) for another kind; toDouble also converts
    // an integer.
    bool toBool() const;
    qint64 toInteger() const;
    double toDouble() const;
    const QString& toString() const;
    const Array& toArray() const;
    const FreeFormObject& toObject() const;

    bool operator==(const FreeFormValue& other) const;

    static const Codec& wireCodec();

private:
    std::variant<std::monostate, bool, qint64, double, QString, std::shared_ptr<const Array>,
                 std::shared_ptr<const FreeFormObject>>
        value_;
};

size_t qHash(const FreeFormValue& value, size_t seed = 0);

} // namespace quillmar::wire
