#pragma once

#include "llm/wire/DecodingError.h"
#include "llm/wire/ParsingOptions.h"
#include "llm/wire/PathStack.h"
#include "llm/wire/WireJson.h"
#include "platform/core/StrictJson.h"

#include <optional>

namespace quillmar::wire {

// The state of one decoding walk: the coding path, the parsing options from
// the decoder context, and the error of the first failure. Codecs report a
// failure through one of the failing calls, which record the error at the
// current path and return false, and then return false themselves.
class Decoder : public PathStack {
public:
    // Documents nested deeper than this fail instead of exhausting the stack;
    // no JSON Schema or vendor answer comes near it. The same bound as for
    // parsing outside JSON.
    static constexpr qsizetype maximumDepth = maximumJsonDepth;

    explicit Decoder(ParsingOptions options = {})
        : options_(options) {}

    ParsingOptions parsingOptions() const { return options_; }

    // Containers call this before they descend.
    bool checkDepth();

    bool typeMismatch(const QString& expectedType, const Json& found);
    bool typeMismatchDescribed(const QString& expectedType, const QString& description);
    bool valueNotFound(const QString& expectedType, const QString& description = {});
    // The key is missing from the object at the current path.
    bool keyNotFound(std::string_view key, const QString& description = {});
    bool dataCorrupted(const QString& description);
    // Reports an error built by hand (a union's collected errors, a custom error).
    bool fail(DecodingError error);

    bool hasError() const { return error_.has_value(); }
    DecodingError takeError();

private:
    ParsingOptions options_;
    std::optional<DecodingError> error_;
};

// "a string", "a number", "null", ...: what a JSON value is, for error texts.
QString jsonKindDescription(const Json& value);

} // namespace quillmar::wire
