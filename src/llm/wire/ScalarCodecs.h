#pragma once

#include "llm/wire/Codec.h"

namespace quillmar::wire {

// Codecs of the scalar member types: QString, qint64, double, float, bool.
//
// Numbers are strict. An integer accepts only an exactly integral number in
// the 64-bit signed range (3 and 3.0, not 3.5 or 2^63); a double accepts any
// number; a float accepts any number within its range and is written as the
// shortest text that reads back as the same float ("0.1", not
// "0.10000000149011612"). A number that JSON cannot hold (NaN, infinity)
// fails to encode.
const Codec& stringCodec();
const Codec& integerCodec();
const Codec& doubleCodec();
const Codec& floatCodec();
const Codec& boolCodec();

} // namespace quillmar::wire
