/*
 * Turns the stored URL, method and deferred body into a request, encoding the body last; if that
 * fails, the error replaces the whole request.
 */
#include "llm/client/JSONRequest.h"

#include "llm/client/RequestHeaders.h"

namespace quillmar {

std::expected<URLRequest, ClientError>
JSONRequestBase::build(const LLMClientConfiguration& configuration) const {
    URLRequest request;
    request.url = url_;
    request.timeoutInterval = configuration.timeoutInterval;
    request.setHeader("Content-Type", "application/json");
    setAuthorizationHeader(request, configuration);
    setOrganizationHeader(request, configuration);
    setCustomHeaders(request, configuration);
    request.method = method_;
    if (body_) {
        // Each build() encodes anew; without an encoder the request's body is simply left unset.
        auto bytes = (*body_)();
        if (!bytes)
            return std::unexpected(ClientError(std::move(bytes.error())));
        request.body = std::move(*bytes);
    }
    return request;
}

} // namespace quillmar
