#pragma once

#include "llm/wire/CodecOf.h"
#include "llm/wire/Decoder.h"
#include "llm/wire/Encoder.h"
#include "llm/wire/Hasher.h"

namespace quillmar::wire {

// The codec of a type whose JSON form no table describes (an enumeration
// with a free-text case, a union chosen by hand). The functions get typed
// values; they use decodeValue and encodeValue for members, so those keep the
// common rules, and report failures through the decoder or encoder. Equality
// and hashing are given too, since a type declared with QUILLMAR_WIRE_VALUE
// compares through its codec.
template <class T> class CustomCodec final : public Codec {
public:
    struct Functions {
        bool (*decode)(Decoder& decoder, const Json& json, T& value);
        bool (*encode)(Encoder& encoder, const T& value, Json& json);
        bool (*equal)(const T& a, const T& b);
        void (*hash)(Hasher& hasher, const T& value);
    };

    CustomCodec(QString name, Shape shape, Functions functions)
        : name_(std::move(name))
        , shape_(shape)
        , functions_(functions) {}

    QString name() const override { return name_; }
    Shape shape() const override { return shape_; }
    bool decode(Decoder& decoder, const Json& json, void* value) const override {
        return functions_.decode(decoder, json, *static_cast<T*>(value));
    }
    bool encode(Encoder& encoder, const void* value, Json& json) const override {
        return functions_.encode(encoder, *static_cast<const T*>(value), json);
    }
    bool equal(const void* a, const void* b) const override {
        return functions_.equal(*static_cast<const T*>(a), *static_cast<const T*>(b));
    }
    void hash(Hasher& hasher, const void* value) const override {
        functions_.hash(hasher, *static_cast<const T*>(value));
    }

private:
    QString name_;
    Shape shape_;
    Functions functions_;
};

// Decodes one value of a wire type at the decoder's current path.
template <class T> bool decodeValue(Decoder& decoder, const Json& json, T& value) {
    return codecOf<T>().decode(decoder, json, &value);
}

// Encodes one value of a wire type into `json`.
template <class T> bool encodeValue(Encoder& encoder, const T& value, Json& json) {
    return codecOf<T>().encode(encoder, &value, json);
}

template <class T> bool equalValue(const T& a, const T& b) {
    return codecOf<T>().equal(&a, &b);
}

template <class T> void hashValue(Hasher& hasher, const T& value) {
    codecOf<T>().hash(hasher, &value);
}

} // namespace quillmar::wire
