/*
 * Walks a record's field table to compare or hash its members without knowing their C++ types.
 * Each member is reached by its accessor, unwrapped if optional, and then handed to its value
 * codec.
 */
#include "llm/wire/Field.h"

#include "llm/wire/Hasher.h"

namespace quillmar::wire {

bool fieldsEqual(std::span<const Field> fields, const void* a, const void* b) {
    for (const Field& field : fields) {
        const void* left = field.memberOf(a);
        const void* right = field.memberOf(b);
        if (field.isOptional()) {
            const bool hasLeft = field.optional->has(left);
            if (hasLeft != field.optional->has(right))
                return false;
            // Both sides are absent here, which counts as equal, and there is no value to unwrap.
            if (!hasLeft)
                continue;
            // The codec works on T, not on std::optional<T>, so both pointers must move to the
            // held values first.
            left = field.optional->value(left);
            right = field.optional->value(right);
        }
        if (!field.codec().equal(left, right))
            return false;
    }
    return true;
}

void hashFields(std::span<const Field> fields, Hasher& hasher, const void* record) {
    for (const Field& field : fields) {
        const void* member = field.memberOf(record);
        if (field.isOptional()) {
            const bool present = field.optional->has(member);
            // The flag keeps neighbouring optionals apart: (absent, 5) feeds 0, 1, 5 while (5,
            // absent) feeds 1, 5, 0.
            hasher.combine(present ? 1 : 0);
            if (!present)
                continue;
            member = field.optional->value(member);
        }
        field.codec().hash(hasher, member);
    }
}

} // namespace quillmar::wire
