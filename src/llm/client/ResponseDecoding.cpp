/*
 * Finds the error that a failed body carries, and threads a whole answer through the middlewares.
 */
#include "llm/client/ResponseDecoding.h"

#include <nlohmann/json.hpp>

namespace quillmar {

std::optional<ClientError> decodeErrorResponse(const QByteArray& body) {
    const auto json = wire::parseJson(body);
    if (!json)
        return std::nullopt;
    // Both shapes are tried on the same parsed JSON, so the body is parsed once; an object that
    // does not decode here falls through to the array form.
    if (auto object = wire::decodeJson<APIErrorResponse>(*json))
        return ClientError(std::move(*object));
    if (auto array = wire::decodeJson<std::vector<GeminiAPIErrorResponse>>(*json)) {
        // Calling front() on an empty vector is undefined, so "[]" must fall through to no error.
        if (!array->empty())
            return ClientError(std::move(array->front()));
    }
    return std::nullopt;
}

ClientError decodingFailure(const QByteArray& body, wire::DecodingError error) {
    if (auto apiError = decodeErrorResponse(body))
        return std::move(*apiError);
    return ClientError(std::move(error));
}

std::optional<QByteArray> interceptResponse(const LLMClientMiddlewares& middlewares,
                                            std::optional<URLResponse> response,
                                            const URLRequest& request,
                                            std::optional<QByteArray> data) {
    // Each middleware receives the response and data its predecessor returned, but the same
    // request; with no middlewares the data comes back as given.
    for (const auto& middleware : middlewares)
        std::tie(response, data) =
            middleware->intercept(std::move(response), request, std::move(data));
    return data;
}

} // namespace quillmar
