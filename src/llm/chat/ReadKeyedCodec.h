#pragma once

#include "llm/wire/Codec.h"

namespace quillmar {

// A two-form value of a request (one text or a list) that is written as the
// bare form it holds but read in the keyed form {"<case>": {"_0": payload}},
// as the request records of this family are read back. Both codecs work on
// the same C++ type.
class ReadKeyedCodec final : public wire::Codec {
public:
    ReadKeyedCodec(const wire::Codec& keyed, const wire::Codec& bare)
        : keyed_(keyed)
        , bare_(bare) {}

    QString name() const override { return bare_.name(); }
    wire::Shape shape() const override { return bare_.shape(); }
    bool decode(wire::Decoder& decoder, const wire::Json& json, void* value) const override {
        return keyed_.decode(decoder, json, value);
    }
    bool encode(wire::Encoder& encoder, const void* value, wire::Json& json) const override {
        return bare_.encode(encoder, value, json);
    }
    bool equal(const void* a, const void* b) const override { return bare_.equal(a, b); }
    void hash(wire::Hasher& hasher, const void* value) const override { bare_.hash(hasher, value); }

private:
    const wire::Codec& keyed_;
    const wire::Codec& bare_;
};

} // namespace quillmar
