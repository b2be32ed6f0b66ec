#pragma once

#include "llm/client/AudioSpeechStreamInterpreter.h"
#include "llm/client/CancellableRequest.h"
#include "llm/client/ClientQueue.h"
#include "llm/client/LLMClientConfiguration.h"
#include "llm/client/ModelResponseEventsStreamInterpreter.h"
#include "llm/client/ServerSentEventsStreamInterpreter.h"
#include "llm/client/StreamingSession.h"
#include "llm/client/URLRequestBuildable.h"

#include <atomic>
#include <map>
#include <memory>

namespace quillmar {

template <class Result> using StreamResultHandler = std::function<void(ClientResult<Result>)>;
using StreamCompletion = std::function<void(std::optional<ClientError>)>;

// Opens streamed requests. Each stream gets its own session and interpreter;
// `onResult` is called once per result or error, `completion` once at the
// end, both on the client queue. A request that cannot be built calls
// `completion` with the error before the operation returns, never calls
// `onResult`, and gives a handle that does nothing.
//
// The client keeps a registry of the streams in flight, changed only on the
// execution serializer: a stream is registered when it opens and removed
// once its completion has run. A stream outlives a client released in the
// meantime and still completes.
class StreamingClient : public std::enable_shared_from_this<StreamingClient> {
public:
    static std::shared_ptr<StreamingClient>
    make(LLMClientConfiguration configuration, LLMClientMiddlewares middlewares,
         std::shared_ptr<const ExecutionSerializer> executionSerializer);

    // Server-sent events whose data decodes as the request's result type.
    template <class Request>
    std::shared_ptr<CancellableRequest>
    performStreamingRequest(const Request& request,
                            StreamResultHandler<typename Request::ResultType> onResult,
                            StreamCompletion completion = {}) {
        using Result = typename Request::ResultType;
        return open<Result>(request,
                            std::make_shared<ServerSentEventsStreamInterpreter<Result>>(
                                configuration_.parsingOptions),
                            std::move(onResult), std::move(completion));
    }

    // Raw audio pieces as they arrive.
    std::shared_ptr<CancellableRequest>
    performSpeechStreamingRequest(const URLRequestBuildable& request,
                                  StreamResultHandler<QByteArray> onResult,
                                  StreamCompletion completion = {});

    // Responses API events, by the type of each server-sent event.
    std::shared_ptr<CancellableRequest> performModelResponseStreamingRequest(
        const URLRequestBuildable& request,
        StreamResultHandler<responses::ResponseStreamEvent> onResult,
        StreamCompletion completion = {});

    // Opens a stream with an interpreter of the caller's choice.
    template <class Result>
    std::shared_ptr<CancellableRequest>
    open(const URLRequestBuildable& request, std::shared_ptr<StreamInterpreter<Result>> interpreter,
         StreamResultHandler<Result> onResult, StreamCompletion completion) {
        auto urlRequest = prepare(request, completion);
        if (!urlRequest)
            return std::make_shared<NoOpCancellableRequest>();
        auto session = std::make_shared<StreamingSession<Result>>(interpreter, middlewares_);
        session->onReceiveContent = [onResult](Result result) {
            if (onResult)
                onResult(std::move(result));
        };
        session->onProcessingError = [onResult](ClientError error) {
            if (onResult)
                onResult(std::unexpected(std::move(error)));
        };
        std::weak_ptr<StreamingSession<Result>> weak = session;
        interpreter->setCallbackClosures(
            [weak](Result result) {
                if (const auto session = weak.lock())
                    session->onReceiveContent(std::move(result));
            },
            [weak](ClientError error) {
                if (const auto session = weak.lock())
                    session->onProcessingError(std::move(error));
            });
        return start(std::move(*urlRequest), std::move(session), std::move(completion));
    }

    // Streams in the registry now; safe to read from any thread.
    int streamingSessionCount() const { return sessionCount_.load(); }

private:
    StreamingClient(LLMClientConfiguration configuration, LLMClientMiddlewares middlewares,
                    std::shared_ptr<const ExecutionSerializer> executionSerializer);

    std::optional<URLRequest> prepare(const URLRequestBuildable& request,
                                      const StreamCompletion& completion) const;
    std::shared_ptr<CancellableRequest> start(URLRequest request,
                                              std::shared_ptr<StreamingSessionCore> session,
                                              StreamCompletion completion);
    void remove(DataTask* task);

    LLMClientConfiguration configuration_;
    LLMClientMiddlewares middlewares_;
    std::shared_ptr<const ExecutionSerializer> executionSerializer_;
    // Touched on the execution serializer only.
    std::map<DataTask*, std::shared_ptr<DataTask>> streamingSessions_;
    std::atomic<int> sessionCount_ = 0;
};

} // namespace quillmar
