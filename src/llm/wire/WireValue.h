#pragma once

// What the header of a wire record, union or enumeration includes. A record
// is a plain aggregate of its members; QUILLMAR_WIRE_VALUE adds the codec
// hook, equality and qHash, all walking the record's key table (declared in
// its .cpp with the helpers of Declare.h).
//
//   struct Error {
//       std::optional<QString> code;
//       QString message;
//       QUILLMAR_WIRE_VALUE(Error)
//   };
//
// A string enumeration is a C++ enum whose enumerators follow its raw values
// in order, with QUILLMAR_WIRE_ENUM(E); beside it at namespace scope, or
// QUILLMAR_WIRE_NESTED_ENUM(E); inside the class that declares it.

#include "llm/wire/FreeFormObject.h"

#include <QString>
#include <cstddef>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace quillmar::wire {

class Codec;
class EnumCodec;

bool equalValues(const Codec& codec, const void* a, const void* b);
size_t hashValue(const Codec& codec, const void* value, size_t seed);

} // namespace quillmar::wire

#define QUILLMAR_WIRE_VALUE(Type)                                                                  \
    static const ::quillmar::wire::Codec& wireCodec();                                             \
    bool operator==(const Type& other) const {                                                     \
        return ::quillmar::wire::equalValues(wireCodec(), this, &other);                           \
    }                                                                                              \
    friend size_t qHash(const Type& value, size_t seed = 0) {                                      \
        return ::quillmar::wire::hashValue(Type::wireCodec(), &value, seed);                       \
    }

#define QUILLMAR_WIRE_ENUM(Enum) const ::quillmar::wire::EnumCodec& wireCodec(Enum)
#define QUILLMAR_WIRE_NESTED_ENUM(Enum) friend QUILLMAR_WIRE_ENUM(Enum)
