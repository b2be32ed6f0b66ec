#pragma once

#include "llm/wire/EncodingError.h"
#include "llm/wire/PathStack.h"

#include <optional>

namespace quillmar::wire {

// The state of one encoding walk: the coding path and the first failure.
// Encoding fails only for values JSON cannot hold and for records whose own
// encoder reports a failure.
class Encoder : public PathStack {
public:
    bool invalidValue(const QString& typeName, const QString& description);
    bool fail(EncodingError error);

    bool hasError() const { return error_.has_value(); }
    EncodingError takeError();

private:
    std::optional<EncodingError> error_;
};

} // namespace quillmar::wire
