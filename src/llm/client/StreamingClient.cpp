/*
 * Prepares a streamed request, starts its transfer and keeps the transfer in the registry until it
 * has completed. The two operations here only pick an interpreter; open() in the header calls
 * prepare, wires the callbacks and hands the session to start. The registry is filled and emptied
 * by closures dispatched to the execution serializer, so neither start nor the completion touches
 * the map directly.
 */
#include "llm/client/StreamingClient.h"

namespace quillmar {

StreamingClient::StreamingClient(LLMClientConfiguration configuration,
                                 LLMClientMiddlewares middlewares,
                                 std::shared_ptr<const ExecutionSerializer> executionSerializer)
    : configuration_(std::move(configuration))
    , middlewares_(std::move(middlewares))
    , executionSerializer_(std::move(executionSerializer)) {}

std::shared_ptr<StreamingClient>
StreamingClient::make(LLMClientConfiguration configuration, LLMClientMiddlewares middlewares,
                      std::shared_ptr<const ExecutionSerializer> executionSerializer) {
    // The constructor is private, so std::make_shared cannot reach it. The object must still be
    // owned by a shared_ptr, because start calls shared_from_this.
    return std::shared_ptr<StreamingClient>(new StreamingClient(
        std::move(configuration), std::move(middlewares), std::move(executionSerializer)));
}

std::shared_ptr<CancellableRequest>
StreamingClient::performSpeechStreamingRequest(const URLRequestBuildable& request,
                                               StreamResultHandler<QByteArray> onResult,
                                               StreamCompletion completion) {
    return open<QByteArray>(request, std::make_shared<AudioSpeechStreamInterpreter>(),
                            std::move(onResult), std::move(completion));
}

std::shared_ptr<CancellableRequest> StreamingClient::performModelResponseStreamingRequest(
    const URLRequestBuildable& request,
    StreamResultHandler<responses::ResponseStreamEvent> onResult, StreamCompletion completion) {
    return open<responses::ResponseStreamEvent>(
        request, std::make_shared<ModelResponseEventsStreamInterpreter>(), std::move(onResult),
        std::move(completion));
}

std::optional<URLRequest> StreamingClient::prepare(const URLRequestBuildable& request,
                                                   const StreamCompletion& completion) const {
    auto built = request.build(configuration_);
    if (!built) {
        if (completion)
            completion(std::move(built.error()));
        return std::nullopt;
    }
    URLRequest urlRequest = std::move(*built);
    // Middlewares run in list order, each receiving the request the one before it returned.
    for (const auto& middleware : middlewares_)
        urlRequest = middleware->intercept(std::move(urlRequest));
    return urlRequest;
}

std::shared_ptr<CancellableRequest>
StreamingClient::start(URLRequest request, std::shared_ptr<StreamingSessionCore> session,
                       StreamCompletion completion) {
    // Taken before the move below, after which `session` can no longer be used to set onComplete.
    StreamingSessionCore& delegate = *session;
    const auto task = DataTask::make(std::move(request), std::move(session));
    // The closure holds the client weakly and the task only as a raw map key, so the session's
    // callback keeps neither alive.
    delegate.onComplete = [completion = std::move(completion), client = weak_from_this(),
                           key = task.get()](std::optional<ClientError> error) {
        if (completion)
            completion(std::move(error));
        if (const auto self = client.lock())
            self->executionSerializer_->dispatch([self, key] { self->remove(key); });
    };
    // Queued before resume, so the removal queued by a completion comes after it. In the other
    // order remove would find nothing and the entry would stay.
    executionSerializer_->dispatch([self = shared_from_this(), task] {
        self->streamingSessions_[task.get()] = task;
        ++self->sessionCount_;
    });
    task->resume();
    return std::make_shared<URLSessionTaskCanceller>(task);
}

void StreamingClient::remove(DataTask* task) {
    const auto entry = streamingSessions_.find(task);
    if (entry == streamingSessions_.end())
        return;
    // Holds the task through the erase, so it is still alive for cancel and is released only after
    // map and count agree.
    const auto removed = std::move(entry->second);
    streamingSessions_.erase(entry);
    --sessionCount_;
    removed->cancel();
}

} // namespace quillmar
