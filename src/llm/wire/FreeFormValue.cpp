/*
 * Holds a JSON value of unknown shape as a variant and converts it to and from Json. The accessors
 * do not fail: asked for another kind, they give a neutral value, so callers check kind() when the
 * difference matters. Decoding and encoding branch on the kind and recurse, arrays within this
 * codec and objects through the FreeFormObject codec. Equality and hashing branch the same way and
 * have to stay in agreement.
 */
#include "llm/wire/FreeFormValue.h"

#include "llm/wire/CanonicalText.h"
#include "llm/wire/Decoder.h"
#include "llm/wire/Encoder.h"
#include "llm/wire/EntriesCodec.h"
#include "llm/wire/FreeFormObject.h"
#include "llm/wire/Hasher.h"
#include "llm/wire/ScalarCodecs.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace quillmar::wire {

// Arrays and objects sit behind a pointer to const, so their contents are not changed through the
// value once it is built.
FreeFormValue::FreeFormValue(Array value)
    : value_(std::make_shared<const Array>(std::move(value))) {}

FreeFormValue::FreeFormValue(FreeFormObject value)
    : value_(std::make_shared<const FreeFormObject>(std::move(value))) {}

bool FreeFormValue::toBool() const {
    const bool* held = std::get_if<bool>(&value_);
    return held && *held;
}

// A Double is not converted: a value holding 2.5 gives 0 here.
qint64 FreeFormValue::toInteger() const {
    const qint64* held = std::get_if<qint64>(&value_);
    return held ? *held : 0;
}

double FreeFormValue::toDouble() const {
    if (const double* held = std::get_if<double>(&value_))
        return *held;
    // An Integer widens, so 3 reads as 3.0, though beyond 2^53 the result may be rounded. Kinds
    // that are not numbers end up as 0.0 through toInteger.
    return double(toInteger());
}

const QString& FreeFormValue::toString() const {
    // A static gives the returned reference something to refer to after the call when no string is
    // held. toArray and toObject do the same.
    static const QString empty;
    const QString* held = std::get_if<QString>(&value_);
    return held ? *held : empty;
}

const FreeFormValue::Array& FreeFormValue::toArray() const {
    static const Array empty;
    const auto* held = std::get_if<std::shared_ptr<const Array>>(&value_);
    return held ? **held : empty;
}

const FreeFormObject& FreeFormValue::toObject() const {
    static const FreeFormObject empty;
    const auto* held = std::get_if<std::shared_ptr<const FreeFormObject>>(&value_);
    return held ? **held : empty;
}

bool FreeFormValue::operator==(const FreeFormValue& other) const {
    if (kind() != other.kind())
        return false;
    switch (kind()) {
    case Kind::Null:
        return true;
    case Kind::Bool:
        return toBool() == other.toBool();
    case Kind::Integer:
        return toInteger() == other.toInteger();
    case Kind::Double:
        return toDouble() == other.toDouble();
    case Kind::String:
        // Strings are equal when canonicallyEqual says so, not by QString's own operator; the hash
        // of a string has to follow the same rule.
        return canonicallyEqual(toString(), other.toString());
    case Kind::Array:
        return toArray() == other.toArray();
    case Kind::Object:
        return toObject() == other.toObject();
    }
    return false;
}

size_t qHash(const FreeFormValue& value, size_t seed) {
    Hasher hasher(seed);
    FreeFormValue::wireCodec().hash(hasher, &value);
    return hasher.result();
}

namespace {

class FreeFormValueCodec final : public Codec {
public:
    QString name() const override { return QStringLiteral("FreeFormValue"); }
    Shape shape() const override { return Shape::FreeForm; }

    bool decode(Decoder& decoder, const Json& json, void* value) const override {
        auto& out = *static_cast<FreeFormValue*>(value);
        switch (json.type()) {
        case Json::value_t::null:
            out = FreeFormValue();
            return true;
        case Json::value_t::boolean:
            out = json.get<bool>();
            return true;
        case Json::value_t::number_integer:
            out = json.get<qint64>();
            return true;
        // nlohmann parses non-negative integers as unsigned, so an ordinary 5 arrives here and not
        // in the case above.
        case Json::value_t::number_unsigned: {
            const auto number = json.get<quint64>();
            // Integers that fit qint64 stay exact and larger ones become Double:
            // 9223372036854775807 is kept as an Integer, 9223372036854775808 turns into a Double.
            if (number <= quint64(std::numeric_limits<qint64>::max()))
                out = qint64(number);
            else
                out = json.get<double>();
            return true;
        }
        case Json::value_t::number_float:
            out = json.get<double>();
            return true;
        case Json::value_t::string:
            return decodeString(decoder, json, out);
        case Json::value_t::array:
            return decodeArray(decoder, json, out);
        case Json::value_t::object: {
            // Decoding into a local object leaves out untouched when a member fails. The depth
            // check happens inside the object codec.
            FreeFormObject object;
            if (!FreeFormObject::wireCodec().decode(decoder, json, &object))
                return false;
            out = std::move(object);
            return true;
        }
        default:
            return decoder.dataCorrupted(
                QStringLiteral("The value is not a JSON value of any known kind."));
        }
    }

    bool encode(Encoder& encoder, const void* value, Json& json) const override {
        const auto& in = *static_cast<const FreeFormValue*>(value);
        switch (in.kind()) {
        case FreeFormValue::Kind::Null:
            json = nullptr;
            return true;
        case FreeFormValue::Kind::Bool:
            json = in.toBool();
            return true;
        case FreeFormValue::Kind::Integer:
            json = in.toInteger();
            return true;
        case FreeFormValue::Kind::Double: {
            const double number = in.toDouble();
            // JSON has no form for NaN or the infinities, so whether a double can be written is
            // left to doubleCodec and its result is passed on.
            return doubleCodec().encode(encoder, &number, json);
        }
        case FreeFormValue::Kind::String:
            return stringCodec().encode(encoder, &in.toString(), json);
        case FreeFormValue::Kind::Array: {
            json = Json::array();
            const FreeFormValue::Array& elements = in.toArray();
            for (qsizetype i = 0; i < qsizetype(elements.size()); ++i) {
                // Puts the index on the coding path, so that a failure in an element is reported
                // at its position.
                auto scope = encoder.enterIndex(i);
                Json element;
                if (!encode(encoder, &elements[size_t(i)], element))
                    return false;
                json.push_back(std::move(element));
            }
            return true;
        }
        case FreeFormValue::Kind::Object:
            return FreeFormObject::wireCodec().encode(encoder, &in.toObject(), json);
        }
        return true;
    }

    bool equal(const void* a, const void* b) const override {
        return *static_cast<const FreeFormValue*>(a) == *static_cast<const FreeFormValue*>(b);
    }

    void hash(Hasher& hasher, const void* value) const override {
        const auto& in = *static_cast<const FreeFormValue*>(value);
        // The kind goes in first, as Bool false and Integer 0 would otherwise feed the same 0.
        hasher.combine(size_t(in.kind()));
        switch (in.kind()) {
        case FreeFormValue::Kind::Null:
            break;
        case FreeFormValue::Kind::Bool:
            hasher.combine(in.toBool() ? 1 : 0);
            break;
        case FreeFormValue::Kind::Integer:
            hasher.combine(size_t(in.toInteger()));
            break;
        case FreeFormValue::Kind::Double:
            hasher.combineDouble(in.toDouble());
            break;
        case FreeFormValue::Kind::String:
            hasher.combineText(in.toString());
            break;
        case FreeFormValue::Kind::Array:
            // Elements are hashed in sequence because array order counts for equality: [1, 2]
            // feeds 1 before 2, [2, 1] the reverse.
            for (const FreeFormValue& element : in.toArray())
                hash(hasher, &element);
            break;
        case FreeFormValue::Kind::Object:
            // The object codec sums its entry hashes, so member order has no effect here, just as
            // in equality.
            FreeFormObject::wireCodec().hash(hasher, &in.toObject());
            break;
        }
    }

private:
    static bool decodeString(Decoder& decoder, const Json& json, FreeFormValue& out) {
        QString text;
        if (!stringCodec().decode(decoder, json, &text))
            return false;
        out = std::move(text);
        return true;
    }

    bool decodeArray(Decoder& decoder, const Json& json, FreeFormValue& out) const {
        // Checked before the elements are allocated and before the recursion, so nested arrays
        // stop at the depth limit instead of using up the stack.
        if (!decoder.checkDepth())
            return false;
        // Sized up front so that each element decodes straight into its slot. The list is moved to
        // out only when all have succeeded; one bad element fails the whole array and leaves out
        // as it was.
        FreeFormValue::Array elements(json.size());
        for (size_t i = 0; i < json.size(); ++i) {
            auto scope = decoder.enterIndex(qsizetype(i));
            if (!decode(decoder, json[i], &elements[i]))
                return false;
        }
        out = std::move(elements);
        return true;
    }
};

} // namespace

const Codec& FreeFormValue::wireCodec() {
    // One shared instance is enough, since the codec keeps no state between calls.
    static const FreeFormValueCodec codec;
    return codec;
}

} // namespace quillmar::wire
