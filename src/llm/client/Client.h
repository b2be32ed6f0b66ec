#pragma once

#include "llm/client/CancellableRequest.h"
#include "llm/client/LLMClientConfiguration.h"
#include "llm/client/LLMClientMiddleware.h"
#include "llm/client/ResponseDecoding.h"
#include "llm/client/URLRequestBuildable.h"

#include <functional>
#include <memory>

namespace quillmar {

// Runs one non-streamed request end to end and calls its completion exactly
// once: built with the configuration, passed through the middlewares, sent,
// the answer shown to the middlewares, then decoded by its body alone (any
// HTTP status). The completion runs on the client queue, except when the
// request cannot be built: then it runs on the caller's thread before the
// operation returns, nothing is sent and the handle does nothing.
class Client {
public:
    Client(LLMClientConfiguration configuration, LLMClientMiddlewares middlewares)
        : configuration_(std::move(configuration))
        , middlewares_(std::move(middlewares)) {}

    const LLMClientConfiguration& configuration() const { return configuration_; }

    // Decodes the answer as the request's result type.
    template <class Request, class Completion>
    std::shared_ptr<CancellableRequest> performRequest(const Request& request,
                                                       Completion completion) const {
        using Result = typename Request::ResultType;
        return performRaw(
            request, [completion = std::move(completion),
                      options = configuration_.parsingOptions](ClientResult<QByteArray> body) {
                if (!body)
                    completion(ClientResult<Result>(std::unexpected(std::move(body.error()))));
                else
                    completion(decodeAPIResponse<Result>(*body, options));
            });
    }

    // Hands the body over as it came (speech audio), whatever the status.
    std::shared_ptr<CancellableRequest>
    performSpeechRequest(const URLRequestBuildable& request,
                         std::function<void(ClientResult<QByteArray>)> completion) const {
        return performRaw(request, std::move(completion));
    }

private:
    std::shared_ptr<CancellableRequest>
    performRaw(const URLRequestBuildable& request,
               std::function<void(ClientResult<QByteArray>)> completion) const;

    LLMClientConfiguration configuration_;
    LLMClientMiddlewares middlewares_;
};

} // namespace quillmar
