#pragma once

#include "llm/client/URLRequest.h"

#include <QString>
#include <optional>

namespace quillmar {

// The client's own errors: a stream whose server answered with a status of
// 500 or more, and a request that ended with neither an error nor data.
struct LLMClientError {
    enum class Kind { StatusError, EmptyData };

    Kind kind = Kind::EmptyData;
    // StatusError only.
    std::optional<URLResponse> response;
    int statusCode = 0;

    static LLMClientError statusError(URLResponse response, int statusCode) {
        return {Kind::StatusError, std::move(response), statusCode};
    }
    static LLMClientError emptyData() { return {}; }

    // A sentence for the user; a status error names its HTTP status.
    QString localizedDescription() const;
    bool operator==(const LLMClientError&) const = default;
};

// An event whose text cannot be turned back into UTF-8 bytes.
struct StreamingError {
    enum class Kind { UnknownContent };
    Kind kind = Kind::UnknownContent;

    QString localizedDescription() const;
    bool operator==(const StreamingError&) const = default;
};

// A chat or transcription stream event whose type is not "message".
struct UnhandledStreamEventTypeError {
    QString eventType;

    QString localizedDescription() const;
    bool operator==(const UnhandledStreamEventTypeError&) const = default;
};

// A Responses stream event whose type names no Responses event.
struct UnknownResponseEventTypeError {
    QString eventType;

    // A sentence that names the type.
    QString localizedDescription() const;
    bool operator==(const UnknownResponseEventTypeError&) const = default;
};

// A streamed Responses create whose query does not ask for streaming.
struct CreateResponseError {
    enum class Kind { InvalidQueryExpectedStreamTrue };
    Kind kind = Kind::InvalidQueryExpectedStreamTrue;

    QString localizedDescription() const;
    bool operator==(const CreateResponseError&) const = default;
};

} // namespace quillmar
