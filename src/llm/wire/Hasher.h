#pragma once

#include <QString>
#include <cstddef>

namespace quillmar::wire {

// Feeds values in order into one hash, so that equal values hash alike.
class Hasher {
public:
    explicit Hasher(size_t seed = 0)
        : state_(seed) {}

    void combine(size_t value);
    // Canonically equivalent texts hash alike (they compare equal).
    void combineText(const QString& text);
    // 0 and -0 hash alike (they compare equal).
    void combineDouble(double value);

    size_t result() const { return state_; }

private:
    size_t state_;
};

} // namespace quillmar::wire
