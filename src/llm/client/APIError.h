#pragma once

#include "llm/wire/WireValue.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace quillmar {

// The error object of an OpenAI-style error body. "message" may arrive as a
// string or as an array of strings (joined with one line feed); "type" is
// required; "param" and "code" are optional strings (null or absent give
// none, any other kind fails the whole object).
struct APIError {
    QString message;
    QString type;
    std::optional<QString> param;
    std::optional<QString> code;

    // What the user is shown: the message.
    QString localizedDescription() const { return message; }
    QUILLMAR_WIRE_VALUE(APIError)
};

// An error body of the OpenAI form: {"error": {...}}.
struct APIErrorResponse {
    APIError error;

    QString localizedDescription() const { return error.message; }
    QUILLMAR_WIRE_VALUE(APIErrorResponse)
};

// The error object of the Gemini form.
struct GeminiAPIError {
    qint64 code = 0;
    QString message;
    QString status;

    QString localizedDescription() const { return message; }
    QUILLMAR_WIRE_VALUE(GeminiAPIError)
};

// One element of the Gemini error body, which is an array of these.
struct GeminiAPIErrorResponse {
    GeminiAPIError error;

    QString localizedDescription() const { return error.message; }
    QUILLMAR_WIRE_VALUE(GeminiAPIErrorResponse)
};

} // namespace quillmar
