#pragma once

#include "llm/wire/CodingPath.h"

#include <QString>
#include <vector>

namespace quillmar::wire {

// Why a JSON value did not decode. The four standard kinds carry the coding
// path of the failing value (for a missing key: the path of the object, with
// the key apart); the union rules add the errors of the alternatives they
// tried, in the order tried. `Custom` is an error type of a record's own,
// named by `typeName`, for the few records whose decoders define one.
struct DecodingError {
    enum class Kind { TypeMismatch, ValueNotFound, KeyNotFound, DataCorrupted, Custom };

    Kind kind = Kind::DataCorrupted;
    CodingPath codingPath;
    // TypeMismatch and ValueNotFound: the expected type; Custom: the error's type.
    QString typeName;
    // KeyNotFound: the missing key.
    QString key;
    // Developer text; the texts that records quote are reproduced exactly.
    QString debugDescription;
    std::vector<DecodingError> underlyingErrors;

    QString pathText() const { return codingPathText(codingPath); }
    // The user-facing text, by kind, as the platform words it.
    QString localizedDescription() const;
    // Kind, path and description, with the underlying errors indented below,
    // for logs and test failure messages.
    QString debugText() const;

    bool operator==(const DecodingError&) const = default;
};

// The spelling of a kind used by debug texts and test fixtures: "typeMismatch",
// "valueNotFound", "keyNotFound", "dataCorrupted", "custom".
QString decodingErrorKindName(DecodingError::Kind kind);

} // namespace quillmar::wire
