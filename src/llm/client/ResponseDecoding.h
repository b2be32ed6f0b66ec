#pragma once

#include "llm/client/ClientError.h"
#include "llm/client/LLMClientMiddleware.h"
#include "llm/wire/Wire.h"

#include <QByteArray>
#include <optional>

namespace quillmar {

// The error body a response carries, if any: the OpenAI object form, else
// the first element of the Gemini array form (an empty array is none).
// Bodies of any other shape, and text that is not JSON, give none.
std::optional<ClientError> decodeErrorResponse(const QByteArray& body);

// The error of a body that did not decode as its result: the error body it
// carries, or else the decoding error unchanged.
ClientError decodingFailure(const QByteArray& body, wire::DecodingError error);

// Decodes a whole body as the result type under the lenient-decoding options.
// A body that decodes is the result whatever else it holds (an "error" member
// included); one that does not is tried as an error body. The HTTP status
// plays no part.
template <class T>
ClientResult<T> decodeAPIResponse(const QByteArray& body, wire::ParsingOptions options) {
    auto value = wire::decode<T>(body, wire::decoderContext(options));
    if (!value)
        return std::unexpected(decodingFailure(body, std::move(value.error())));
    return std::move(*value);
}

// Passes a non-streamed answer through the middlewares in list order and
// gives the body the last one returned (which may be none).
std::optional<QByteArray> interceptResponse(const LLMClientMiddlewares& middlewares,
                                            std::optional<URLResponse> response,
                                            const URLRequest& request,
                                            std::optional<QByteArray> data);

} // namespace quillmar
