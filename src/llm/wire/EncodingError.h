#pragma once

#include "llm/wire/CodingPath.h"

#include <QString>

namespace quillmar::wire {

// Why a value could not be written: a number JSON cannot hold, or a failure
// that a record's own encoder reports (named by `typeName`).
struct EncodingError {
    QString typeName;
    CodingPath codingPath;
    QString debugDescription;

    QString pathText() const { return codingPathText(codingPath); }
    QString localizedDescription() const;

    bool operator==(const EncodingError&) const = default;
};

} // namespace quillmar::wire
