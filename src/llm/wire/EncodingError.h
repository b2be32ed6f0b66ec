#pragma once

#include "llm/wire/CodingPath.h"

#include <QString>
#include <optional>

namespace quillmar::wire {

// Why a value could not be written: a number JSON cannot hold, or a failure
// that a record's own encoder reports (named by `typeName`).
struct EncodingError {
    QString typeName;
    CodingPath codingPath;
    QString debugDescription;
    // A translated text for the user, set by a codec that knows the cause
    // better than the generic text (a schema that could not be derived).
    std::optional<QString> userDescription;

    QString pathText() const { return codingPathText(codingPath); }
    // The user description when set, else the generic text.
    QString localizedDescription() const;

    bool operator==(const EncodingError&) const = default;
};

} // namespace quillmar::wire
