#include "llm/wire/Hasher.h"

#include "llm/wire/CanonicalText.h"

#include <QHashFunctions>

namespace quillmar::wire {

void Hasher::combine(size_t value) {
    // The 64-bit golden-ratio mix of boost's hash_combine.
    state_ ^= value + 0x9e3779b97f4a7c15ULL + (state_ << 6) + (state_ >> 2);
}

void Hasher::combineText(const QString& text) {
    combine(canonicalHash(text));
}

void Hasher::combineDouble(double value) {
    // Qt's hash of a double by its qualified name: unqualified, the call would
    // also see this namespace's qHash of a FreeFormValue, which a double
    // converts to, and that hash comes back here.
    combine(value == 0.0 ? 0 : ::qHash(value));
}

} // namespace quillmar::wire
