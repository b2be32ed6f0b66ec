/*
 * Keeps the first failure of an encoding walk, stamped with the coding path at the moment of the
 * report, until takeError hands it out and clears it.
 */
#include "llm/wire/Encoder.h"

namespace quillmar::wire {

bool Encoder::invalidValue(const QString& typeName, const QString& description) {
    return fail({typeName, codingPath(), description});
}

bool Encoder::fail(EncodingError error) {
    if (!error_)
        error_ = std::move(error);
    return false;
}

EncodingError Encoder::takeError() {
    EncodingError error = error_.value_or(EncodingError{});
    error_.reset();
    return error;
}

} // namespace quillmar::wire
