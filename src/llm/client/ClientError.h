#pragma once

#include "llm/client/APIError.h"
#include "llm/client/LLMClientError.h"
#include "llm/client/ServerSentEventsStreamParser.h"
#include "llm/client/TransportError.h"
#include "llm/wire/DecodingError.h"
#include "llm/wire/EncodingError.h"

#include <QString>
#include <expected>
#include <variant>

namespace quillmar {

// Any error a client reports: the transport's, a body that would not encode,
// a result that would not decode, an error body sent by the service (either
// form, or the bare error object made from a 4xx text), the client's own, or
// a stream's parsing and interpreting errors.
class ClientError {
public:
    using Value =
        std::variant<TransportError, wire::EncodingError, wire::DecodingError, APIErrorResponse,
                     GeminiAPIErrorResponse, APIError, LLMClientError, StreamingError,
                     ServerSentEventsStreamParser::ParsingError, UnhandledStreamEventTypeError,
                     UnknownResponseEventTypeError, CreateResponseError>;

    template <class T>
    requires std::is_constructible_v<Value, T&&> ClientError(T&& value)
        : value_(std::forward<T>(value)) {}

    const Value& value() const { return value_; }
    template <class T> const T* as() const { return std::get_if<T>(&value_); }

    // Whether the transfer was stopped by our own cancel.
    bool isCancelled() const;

    // The text the user is shown.
    QString localizedDescription() const;

    bool operator==(const ClientError&) const = default;

private:
    Value value_;
};

template <class T> using ClientResult = std::expected<T, ClientError>;

} // namespace quillmar
