/*
 * Converts single JSON values to and from untyped storage, with one stateless codec per C++ type.
 * Decoding checks the JSON kind, then the range where the type is narrower than a JSON number, and
 * writes only afterwards, so a refused value leaves the target as it was. The pointer's type is
 * never checked: the caller has to pair a codec with storage of its type. Equality and hashing in
 * each codec follow the same notion of sameness, so values that compare equal hash alike.
 */
#include "llm/wire/ScalarCodecs.h"

#include "llm/wire/CanonicalText.h"
#include "llm/wire/Decoder.h"
#include "llm/wire/Encoder.h"
#include "llm/wire/Hasher.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace quillmar::wire {

namespace {

// The storage must really hold a T; naming another type here is undefined behaviour that nothing
// reports.
template <class T> const T& as(const void* value) {
    return *static_cast<const T*>(value);
}
template <class T> T& as(void* value) {
    return *static_cast<T*>(value);
}

class StringCodec final : public Codec {
public:
    QString name() const override { return QStringLiteral("String"); }
    Shape shape() const override { return Shape::Single; }
    bool decode(Decoder& decoder, const Json& json, void* value) const override {
        if (!json.is_string())
            return decoder.typeMismatch(name(), json);
        // The text is borrowed from the JSON value, and passing its size keeps embedded null
        // characters.
        const auto& text = json.get_ref<const std::string&>();
        as<QString>(value) = QString::fromUtf8(text.data(), qsizetype(text.size()));
        return true;
    }
    bool encode(Encoder&, const void* value, Json& json) const override {
        json = as<QString>(value).toStdString();
        return true;
    }
    bool equal(const void* a, const void* b) const override {
        // A composed "é" equals "e" followed by a combining accent, so the hash below has to use
        // combineText and not a hash of the raw characters.
        return canonicallyEqual(as<QString>(a), as<QString>(b));
    }
    void hash(Hasher& hasher, const void* value) const override {
        hasher.combineText(as<QString>(value));
    }
};

// A JSON number as its text, for error messages.
QString numberText(const Json& json) {
    // dump prints the parsed value and not the source text: 1e3 appears as 1000.0.
    return QString::fromStdString(json.dump());
}

class IntegerCodec final : public Codec {
public:
    QString name() const override { return QStringLiteral("Int64"); }
    Shape shape() const override { return Shape::Single; }
    bool decode(Decoder& decoder, const Json& json, void* value) const override {
        // is_number_integer is also true for unsigned numbers, hence the second test. The parser
        // stores -3 as signed and 3 as unsigned, so both branches are needed.
        if (json.is_number_integer() && !json.is_number_unsigned()) {
            as<qint64>(value) = json.get<qint64>();
            return true;
        }
        if (json.is_number_unsigned()) {
            const auto number = json.get<quint64>();
            // Compared as unsigned before the cast: 9223372036854775807 passes,
            // 9223372036854775808 is refused instead of turning negative.
            if (number > quint64(std::numeric_limits<qint64>::max()))
                return doesNotFit(decoder, json);
            as<qint64>(value) = qint64(number);
            return true;
        }
        if (json.is_number_float()) {
            // 2^63 is the first double outside the range; every double below it
            // with no fraction converts exactly.
            const double number = json.get<double>();
            // The tests come before the cast because converting an out-of-range double is
            // undefined. 3.0 passes and gives 3, while 3.5 differs from its truncation. The lower
            // bound is inclusive since -2^63 is itself a valid qint64. NaN fails the first test,
            // being unequal to itself, and infinity fails a bound.
            if (std::trunc(number) != number || number < -9223372036854775808.0 ||
                number >= 9223372036854775808.0)
                return doesNotFit(decoder, json);
            as<qint64>(value) = qint64(number);
            return true;
        }
        return decoder.typeMismatch(name(), json);
    }
    bool encode(Encoder&, const void* value, Json& json) const override {
        json = as<qint64>(value);
        return true;
    }
    bool equal(const void* a, const void* b) const override {
        return as<qint64>(a) == as<qint64>(b);
    }
    void hash(Hasher& hasher, const void* value) const override {
        hasher.combine(size_t(as<qint64>(value)));
    }

private:
    bool doesNotFit(Decoder& decoder, const Json& json) const {
        return decoder.dataCorrupted(QStringLiteral("Parsed JSON number <%1> does not fit in %2.")
                                         .arg(numberText(json), name()));
    }
};

// The JSON library would print NaN and infinity as null, so they are refused here, before json is
// touched. Both infinities are reported under the same word.
bool encodeFinite(Encoder& encoder, const QString& typeName, double number, Json& json) {
    if (!std::isfinite(number))
        return encoder.invalidValue(
            typeName, QStringLiteral("Unable to encode %1.%2 directly in JSON.")
                          .arg(typeName, std::isnan(number) ? QStringLiteral("nan")
                                                            : QStringLiteral("infinity")));
    json = number;
    return true;
}

class DoubleCodec final : public Codec {
public:
    QString name() const override { return QStringLiteral("Double"); }
    Shape shape() const override { return Shape::Single; }
    bool decode(Decoder& decoder, const Json& json, void* value) const override {
        if (!json.is_number())
            return decoder.typeMismatch(name(), json);
        // Integers are accepted too, and above 2^53 they may be rounded: 9007199254740993 becomes
        // 9007199254740992.
        as<double>(value) = json.get<double>();
        return true;
    }
    bool encode(Encoder& encoder, const void* value, Json& json) const override {
        return encodeFinite(encoder, name(), as<double>(value), json);
    }
    bool equal(const void* a, const void* b) const override {
        // NaN is unequal even to itself, while 0.0 equals -0.0; combineDouble gives those two
        // zeros one hash.
        return as<double>(a) == as<double>(b);
    }
    void hash(Hasher& hasher, const void* value) const override {
        hasher.combineDouble(as<double>(value));
    }
};

class FloatCodec final : public Codec {
public:
    QString name() const override { return QStringLiteral("Float"); }
    Shape shape() const override { return Shape::Single; }
    bool decode(Decoder& decoder, const Json& json, void* value) const override {
        if (!json.is_number())
            return decoder.typeMismatch(name(), json);
        const double number = json.get<double>();
        // The range is tested on the double because narrowing a value beyond it is undefined:
        // 3.5e38 is refused, the largest float being about 3.4e38. Numbers too small for a float
        // are accepted and round towards zero, so 1e-50 is stored as 0.
        if (std::abs(number) > double(std::numeric_limits<float>::max()))
            return decoder.dataCorrupted(
                QStringLiteral("Parsed JSON number <%1> does not fit in %2.")
                    .arg(numberText(json), name()));
        as<float>(value) = float(number);
        return true;
    }
    bool encode(Encoder& encoder, const void* value, Json& json) const override {
        const float number = as<float>(value);
        // encodeFinite fails for such a number, so this call serves only to report the error under
        // the name Float.
        if (!std::isfinite(number))
            return encodeFinite(encoder, name(), double(number), json);
        // The JSON writer prints doubles; the double nearest to the float's
        // shortest text prints as that same text.
        char text[32];
        // Without a precision argument, to_chars gives the shortest text that reads back as the
        // same float. That takes far fewer than 32 characters, so the result needs no error check.
        const auto result = std::to_chars(std::begin(text), std::end(text), number);
        double shortest = 0;
        std::from_chars(std::begin(text), result.ptr, shortest);
        json = shortest;
        return true;
    }
    bool equal(const void* a, const void* b) const override { return as<float>(a) == as<float>(b); }
    void hash(Hasher& hasher, const void* value) const override {
        // Widening a float to double is exact, so equal floats still hash alike.
        hasher.combineDouble(double(as<float>(value)));
    }
};

class BoolCodec final : public Codec {
public:
    QString name() const override { return QStringLiteral("Bool"); }
    Shape shape() const override { return Shape::Single; }
    bool decode(Decoder& decoder, const Json& json, void* value) const override {
        if (!json.is_boolean())
            return decoder.typeMismatch(name(), json);
        as<bool>(value) = json.get<bool>();
        return true;
    }
    bool encode(Encoder&, const void* value, Json& json) const override {
        json = as<bool>(value);
        return true;
    }
    bool equal(const void* a, const void* b) const override { return as<bool>(a) == as<bool>(b); }
    void hash(Hasher& hasher, const void* value) const override {
        hasher.combine(as<bool>(value) ? 1 : 0);
    }
};

} // namespace

// The static is built on first use, which makes the getter usable during static initialization
// elsewhere, and the reference stays valid until the program ends.
const Codec& stringCodec() {
    static const StringCodec codec;
    return codec;
}

const Codec& integerCodec() {
    static const IntegerCodec codec;
    return codec;
}

const Codec& doubleCodec() {
    static const DoubleCodec codec;
    return codec;
}

const Codec& floatCodec() {
    static const FloatCodec codec;
    return codec;
}

const Codec& boolCodec() {
    static const BoolCodec codec;
    return codec;
}

} // namespace quillmar::wire
