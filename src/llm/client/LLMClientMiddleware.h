#pragma once

#include "llm/client/URLRequest.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quillmar {

// Inspects or rewrites the traffic of a client. Every hook defaults to
// passing its input on unchanged, so a middleware overrides only what it
// needs. The clients apply a list of middlewares in list order, each one
// receiving what the previous one returned.
class LLMClientMiddleware {
public:
    virtual ~LLMClientMiddleware() = default;

    // Every request, before it is sent.
    virtual URLRequest intercept(URLRequest request) const { return request; }
    // Every chunk of a streamed answer, before it is interpreted. The request
    // is the one the transfer was started with.
    virtual QByteArray interceptStreamingData(const std::optional<URLRequest>& request,
                                              QByteArray data) const {
        Q_UNUSED(request);
        return data;
    }
    // The response and body of every non-streamed answer.
    virtual std::pair<std::optional<URLResponse>, std::optional<QByteArray>>
    intercept(std::optional<URLResponse> response, const URLRequest& request,
              std::optional<QByteArray> data) const {
        Q_UNUSED(request);
        return {std::move(response), std::move(data)};
    }
};

} // namespace quillmar

namespace quillmar {

using LLMClientMiddlewares = std::vector<std::shared_ptr<const LLMClientMiddleware>>;

} // namespace quillmar
