#pragma once

#include "llm/client/CancellableRequest.h"
#include "llm/client/LLMClientConfiguration.h"
#include "llm/client/LLMClientMiddleware.h"
#include "llm/client/ResponseDecoding.h"
#include "llm/client/URLRequestBuildable.h"

#include <functional>
#include <memory>

namespace quillmar {

// Turns a whole answer body into a result (decoding, or handing bytes over).
template <class Result> using BodyDecoder = std::function<ClientResult<Result>(const QByteArray&)>;

// A request built with the configuration (`built`) and then passed through
// the middlewares (`sent`).
struct PreparedRequest {
    URLRequest built;
    URLRequest sent;
};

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
        return perform<typename Request::ResultType>(
            request, decoder<typename Request::ResultType>(), std::move(completion));
    }

    // Decodes the answer with `decode`.
    template <class Result, class Completion>
    std::shared_ptr<CancellableRequest> perform(const URLRequestBuildable& request,
                                                BodyDecoder<Result> decode,
                                                Completion completion) const {
        return performRaw(request, [completion = std::move(completion),
                                    decode = std::move(decode)](ClientResult<QByteArray> body) {
            if (!body)
                completion(ClientResult<Result>(std::unexpected(std::move(body.error()))));
            else
                completion(decode(*body));
        });
    }

    // Hands the body over as it came (speech audio), whatever the status.
    std::shared_ptr<CancellableRequest>
    performSpeechRequest(const URLRequestBuildable& request,
                         std::function<void(ClientResult<QByteArray>)> completion) const {
        return performRaw(request, std::move(completion));
    }

    // The decoder of a result type under this client's parsing options.
    template <class Result> BodyDecoder<Result> decoder() const {
        return [options = configuration_.parsingOptions](const QByteArray& body) {
            return decodeAPIResponse<Result>(body, options);
        };
    }

    // The first half of a request: build it and pass it through the
    // middlewares. Fails only when the request cannot be built.
    std::expected<PreparedRequest, ClientError> prepare(const URLRequestBuildable& request) const;
    // The second half: send the prepared request, show the answer to the
    // middlewares together with `shown`, and complete once on the client
    // queue with the body the middlewares returned, else the one received.
    std::shared_ptr<CancellableRequest>
    send(const PreparedRequest& request, const URLRequest& shown,
         std::function<void(ClientResult<QByteArray>)> completion) const;

private:
    std::shared_ptr<CancellableRequest>
    performRaw(const URLRequestBuildable& request,
               std::function<void(ClientResult<QByteArray>)> completion) const;

    LLMClientConfiguration configuration_;
    LLMClientMiddlewares middlewares_;
};

} // namespace quillmar
