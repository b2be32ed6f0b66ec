#pragma once

#include "llm/wire/Codec.h"

#include <span>

namespace quillmar::wire {

// How a record treats one of its members.
enum class FieldRole {
    // Always written. Decoding: a missing key fails with key not found, null
    // and wrong kinds fail as the value's codec says.
    Required,
    // A std::optional member, written only when present (never as null).
    // Decoding: missing or null leaves it absent; a present bad value fails.
    Optional,
    // A required member that takes its default (the value-initialized member)
    // when its key is missing or its value is null, as the decoder's parsing
    // options allow; every other failure fails.
    Lenient,
    // A std::optional member read like Lenient, whose left-over failure (of
    // any kind) leaves it absent instead of failing the record.
    LenientOptional,
    // A std::optional member that any failure leaves absent.
    Tolerant,
    // An allOf part: a record decoded from and written into the same object.
    Merged,
    // The members that the record's own keys do not name (a map or a
    // free-form object), decoded and written beside the record's members.
    AdditionalProperties,
};

// The operations a generic codec needs on a std::optional<T>.
struct OptionalOps {
    bool (*has)(const void* optional);
    const void* (*value)(const void* optional);
    // Makes the optional hold a value-initialized T and returns it.
    void* (*emplace)(void* optional);
    void (*reset)(void* optional);
};

// One row of a record's key table. Built by the helpers of Declare.h.
struct Field {
    const char* key; // the JSON key; null for Merged and AdditionalProperties
    FieldRole role;
    CodecGetter codec; // of the member's value type (T of an optional<T>)
    void* (*member)(void* record);
    const OptionalOps* optional; // for the optional roles

    const void* memberOf(const void* record) const { return member(const_cast<void*>(record)); }
    bool isOptional() const { return optional != nullptr; }
};

// Field-by-field equality and hashing, shared by records and anyOf payloads:
// an optional member is equal when absent on both sides or present and equal,
// and hashes as a presence flag (0 or 1) followed by its value.
bool fieldsEqual(std::span<const Field> fields, const void* a, const void* b);
void hashFields(std::span<const Field> fields, Hasher& hasher, const void* record);

} // namespace quillmar::wire
