#pragma once

#include "llm/wire/WireJson.h"

#include <QString>

namespace quillmar::wire {

class Decoder;
class Encoder;
class Hasher;

// How a value is written, which decides how the members of an anyOf payload
// combine: a single JSON value (string, number, boolean, enumeration, array),
// an object whose members can merge with others, or a free-form value that is
// either, depending on what it holds.
enum class Shape { Single, Object, FreeForm };

// The shape of a value that is one of several alternatives: theirs when they
// all share it, otherwise free-form (decided by the value held).
inline Shape commonShape(Shape a, Shape b) {
    return a == b ? a : Shape::FreeForm;
}

// The coding behaviour of one C++ type, over untyped pointers to values of
// that type. One codec object exists per type; records, unions and containers
// are tables walked by the generic codecs, so a record costs a table, not a
// template expansion of the walking code.
//
// Contract: decode writes into a default-constructed value and returns false
// with the error recorded in the decoder; encode writes one JSON value into
// `json` (which starts as null) and returns false with the error recorded in
// the encoder.
class Codec {
public:
    Codec() = default;
    virtual ~Codec() = default;
    Codec(const Codec&) = delete;
    Codec& operator=(const Codec&) = delete;

    // The type's name, as decoding errors print it.
    virtual QString name() const = 0;
    virtual Shape shape() const = 0;

    virtual bool decode(Decoder& decoder, const Json& json, void* value) const = 0;
    virtual bool encode(Encoder& encoder, const void* value, Json& json) const = 0;
    virtual bool equal(const void* a, const void* b) const = 0;
    virtual void hash(Hasher& hasher, const void* value) const = 0;
};

// Codecs are looked up through getters when first used, not when tables are
// built, so types that contain themselves (through arrays or unions) work.
using CodecGetter = const Codec& (*)();

} // namespace quillmar::wire
