/*
 * Gathers a stream's pieces in one string under a mutex and hands out copies, which later appends
 * leave unchanged.
 */
#include "assistant/StreamTextAccumulator.h"

namespace quillmar {

QString StreamTextAccumulator::append(const QString& piece) {
    const std::lock_guard lock(mutex_);
    value_ += piece;
    return value_;
}

QString StreamTextAccumulator::snapshot() const {
    const std::lock_guard lock(mutex_);
    return value_;
}

void StreamTextAccumulator::reset() {
    const std::lock_guard lock(mutex_);
    value_.clear();
}

} // namespace quillmar
