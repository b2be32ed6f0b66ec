/*
 * Offers the endpoints of LLMClient as futures and streams. A single-answer operation takes its
 * request from LLMClient, prepares and sends it through the underlying client, and delivers one
 * ClientResult in the future, so failures arrive as values and not as exceptions. Cancelling such
 * a future is carried back to the transfer by a watcher living on the client queue. Streamed
 * operations do not use futures: they wrap the callback operations of LLMClient, or of its
 * Responses endpoint, with streamOf().
 */
#include "llm/client/LLMClientAsync.h"

#include "llm/client/ClientQueue.h"

#include <QFutureWatcher>
#include <QPromise>

namespace quillmar {

namespace {

// Cancelling the future stops the transfer: a watcher on the client queue
// hears the cancel and passes it on, and goes away when the future ends.
template <class Result>
void cancelWithFuture(AsyncResult<Result> future, std::shared_ptr<CancellableRequest> request) {
    // The watcher is created on the client queue because a QObject must live in the same thread as
    // its parent, and because its signals are delivered by the event loop of that thread. The
    // caller's thread may have no event loop at all.
    ClientQueue::shared().dispatch([future, request = std::move(request)] {
        auto* watcher = new QFutureWatcher<ClientResult<Result>>(ClientQueue::shared().context());
        // The captured pointer keeps the request alive for as long as the watcher exists, so a
        // late cancel still has something to act on.
        QObject::connect(watcher, &QFutureWatcherBase::canceled, watcher,
                         [request] { request->cancel(); });
        // Without this, one watcher per request would stay behind until the queue's context is
        // destroyed.
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
        // Set last, after both connections. The watcher reports the state the future is already
        // in, so a cancel or finish that happened before this point is still heard.
        watcher->setFuture(future);
    });
}

} // namespace

// Sends one request and returns its future at once. A request that cannot be prepared gives a
// future that is already finished with the error; otherwise the reply handler finishes it later.
template <class Result>
AsyncResult<Result> LLMClientAsync::perform(const URLRequestBuildable& request,
                                            BodyDecoder<Result> decode) const {
    // QPromise can be moved but not copied. Sharing it lets the reply handler own it and stay
    // copyable, and if the handler is dropped unused, the promise's destructor cancels and
    // finishes the future, so waiters do not hang.
    auto promise = std::make_shared<QPromise<ClientResult<Result>>>();
    promise->start();
    AsyncResult<Result> future = promise->future();
    const Client& client = client_.client();
    auto prepared = client.prepare(request);
    if (!prepared) {
        // Nothing was sent, so there is no transfer to cancel and no watcher is needed.
        promise->addResult(std::unexpected(std::move(prepared.error())));
        promise->finish();
        return future;
    }
    auto transfer =
        client.send(*prepared, prepared->built,
                    [promise, decode = std::move(decode)](ClientResult<QByteArray> body) {
                        // Only a body that arrived is decoded; a failed transfer passes its error
                        // on unchanged.
                        if (body)
                            promise->addResult(decode(*body));
                        else
                            promise->addResult(std::unexpected(std::move(body.error())));
                        // If the future was cancelled first, addResult() stores nothing, so a
                        // cancelled future can end without a result. Finishing is still needed
                        // then, as it ends the wait and releases the watcher.
                        promise->finish();
                    });
    cancelWithFuture(future, std::move(transfer));
    return future;
}

AsyncResult<ImagesResult> LLMClientAsync::images(const ImagesQuery& query) const {
    return perform(client_.imagesRequest(query));
}

AsyncResult<ImagesResult> LLMClientAsync::imageEdits(const ImageEditsQuery& query) const {
    return perform(client_.imageEditsRequest(query));
}

AsyncResult<ImagesResult> LLMClientAsync::imageVariations(const ImageVariationsQuery& query) const {
    return perform(client_.imageVariationsRequest(query));
}

AsyncResult<EmbeddingsResult> LLMClientAsync::embeddings(const EmbeddingsQuery& query) const {
    return perform(client_.embeddingsRequest(query));
}

AsyncResult<ChatResult> LLMClientAsync::chats(const ChatQuery& query) const {
    return perform(client_.chatCompletionsRequest(query));
}

ResultStream<ChatStreamResult> LLMClientAsync::chatsStream(const ChatQuery& query) const {
    // The lambda starts the transfer and returns its cancellable handle. It captures the query by
    // reference, so it is valid only while this call is running and must not be kept for later.
    return streamOf<ChatStreamResult>([&](auto onResult, auto completion) {
        return client_.chatsStream(query, std::move(onResult), std::move(completion));
    });
}

AsyncResult<ModelResult> LLMClientAsync::model(const ModelQuery& query) const {
    return perform(client_.modelRequest(query));
}

AsyncResult<ModelsResult> LLMClientAsync::models() const {
    return perform(client_.modelsRequest());
}

AsyncResult<ModerationsResult> LLMClientAsync::moderations(const ModerationsQuery& query) const {
    return perform(client_.moderationsRequest(query));
}

AsyncResult<AudioSpeechResult>
LLMClientAsync::audioCreateSpeech(const AudioSpeechQuery& query) const {
    // Names the speech decoder because the answer is audio, not a JSON result.
    return perform<AudioSpeechResult>(client_.audioSpeechRequest(query), client_.speechDecoder());
}

ResultStream<AudioSpeechResult>
LLMClientAsync::audioCreateSpeechStream(const AudioSpeechQuery& query) const {
    return streamOf<AudioSpeechResult>([&](auto onResult, auto completion) {
        return client_.audioCreateSpeechStream(query, std::move(onResult), std::move(completion));
    });
}

AsyncResult<AudioTranscriptionResult>
LLMClientAsync::audioTranscriptions(const AudioTranscriptionQuery& query) const {
    // One query supplies both the request and the decoder, so the transcript is read in the format
    // that was asked for.
    return perform<AudioTranscriptionResult>(client_.audioTranscriptionsRequest(query),
                                             client_.transcriptionDecoder(query));
}

ResultStream<AudioTranscriptionStreamResult>
LLMClientAsync::audioTranscriptionStream(const AudioTranscriptionQuery& query) const {
    return streamOf<AudioTranscriptionStreamResult>([&](auto onResult, auto completion) {
        return client_.audioTranscriptionStream(query, std::move(onResult), std::move(completion));
    });
}

AsyncResult<AudioTranslationResult>
LLMClientAsync::audioTranslations(const AudioTranslationQuery& query) const {
    return perform<AudioTranslationResult>(client_.audioTranslationsRequest(query),
                                           client_.translationDecoder(query));
}

AsyncResult<AssistantsResult>
LLMClientAsync::assistants(const std::optional<QString>& after) const {
    return perform(client_.assistantsRequest(after));
}

AsyncResult<AssistantResult> LLMClientAsync::assistantCreate(const AssistantsQuery& query) const {
    return perform(client_.assistantCreateRequest(query));
}

AsyncResult<AssistantResult> LLMClientAsync::assistantModify(const AssistantsQuery& query,
                                                             const QString& assistantId) const {
    return perform(client_.assistantModifyRequest(query, assistantId));
}

AsyncResult<ThreadsResult> LLMClientAsync::threads(const ThreadsQuery& query) const {
    return perform(client_.threadsRequest(query));
}

AsyncResult<RunResult> LLMClientAsync::threadRun(const ThreadRunQuery& query) const {
    return perform(client_.threadRunRequest(query));
}

AsyncResult<RunResult> LLMClientAsync::runs(const QString& threadId, const RunsQuery& query) const {
    return perform(client_.runsRequest(threadId, query));
}

AsyncResult<RunResult> LLMClientAsync::runRetrieve(const QString& threadId,
                                                   const QString& runId) const {
    return perform(client_.runRetrieveRequest(threadId, runId));
}

AsyncResult<RunRetrieveStepsResult>
LLMClientAsync::runRetrieveSteps(const QString& threadId, const QString& runId,
                                 const std::optional<QString>& before) const {
    return perform(client_.runRetrieveStepsRequest(threadId, runId, before));
}

AsyncResult<RunResult>
LLMClientAsync::runSubmitToolOutputs(const QString& threadId, const QString& runId,
                                     const RunToolOutputsQuery& query) const {
    return perform(client_.runSubmitToolOutputsRequest(threadId, runId, query));
}

AsyncResult<ThreadsMessagesResult>
LLMClientAsync::threadsMessages(const QString& threadId,
                                const std::optional<QString>& before) const {
    return perform(client_.threadsMessagesRequest(threadId, before));
}

AsyncResult<ThreadAddMessageResult>
LLMClientAsync::threadsAddMessage(const QString& threadId, const MessageQuery& query) const {
    return perform(client_.threadsAddMessageRequest(threadId, query));
}

AsyncResult<FilesResult> LLMClientAsync::files(const FilesQuery& query) const {
    return perform(client_.filesRequest(query));
}

AsyncResult<responses::ResponseObject>
LLMClientAsync::createResponse(const responses::CreateModelResponseQuery& query) const {
    // The Responses endpoint builds its own request; from there it is sent and finished like the
    // others.
    return perform(client_.responses().createResponseRequest(query));
}

ResultStream<responses::ResponseStreamEvent>
LLMClientAsync::createResponseStreaming(const responses::CreateModelResponseQuery& query) const {
    // Streams through the Responses endpoint rather than LLMClient itself, with the same
    // by-reference capture as chatsStream().
    return streamOf<responses::ResponseStreamEvent>([&](auto onResult, auto completion) {
        return client_.responses().createResponseStreaming(query, std::move(onResult),
                                                           std::move(completion));
    });
}

} // namespace quillmar
