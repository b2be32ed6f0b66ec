/*
 * Adapts the client's request builders and callback streams to publishers by two routes.
 * Single-result members pair a request object with a decoder and hand both to perform, which
 * prepares the request once and sends it again for each subscription. Streamed members hand a
 * starter to streamPublisher, which runs it before returning and feeds one shared subject. A
 * single answer reaches its subscriber through a Delivery that cancelling closes, while stream
 * results and their end are dispatched to the client queue.
 */
#include "llm/client/LLMClientCombine.h"

#include "llm/client/ClientQueue.h"

namespace quillmar {

namespace {

// One subscription of a single-result publisher: its own transfer. A cancel
// closes the delivery first, so the subscriber hears nothing after it.
struct TransferSubscription final : Subscription {
    explicit TransferSubscription(std::function<void()> closeDelivery)
        : closeDelivery(std::move(closeDelivery)) {}

    // May run before start has stored the transfer, for example while send is still returning. In
    // that case there is nothing to stop here, and the flag left behind makes start do it.
    void cancel() override {
        closeDelivery();
        std::shared_ptr<CancellableRequest> request;
        {
            // Setting the flag and reading the transfer under one lock leaves no gap: either the
            // request is already stored and is cancelled below, or start later sees the flag. The
            // cancel itself runs after the lock is released, so a callback it might trigger cannot
            // meet the held, non-recursive mutex.
            std::lock_guard lock(mutex);
            cancelled = true;
            request = transfer;
        }
        if (request)
            request->cancel();
    }

    // Keeps the transfer; one already cancelled is stopped at once.
    void start(std::shared_ptr<CancellableRequest> request) {
        {
            std::lock_guard lock(mutex);
            transfer = request;
            if (!cancelled)
                return;
        }
        // Reached only when cancel came first and found no transfer to stop.
        request->cancel();
    }

    std::function<void()> closeDelivery;
    // Guards cancelled and transfer, which cancel and start may touch from different threads.
    std::mutex mutex;
    bool cancelled = false;
    // Null until start stores what send returned.
    std::shared_ptr<CancellableRequest> transfer;
};

// Wraps a callback streaming operation: the request starts now; each result
// and the end are relayed onto the client queue, in order, through a
// passthrough subject; a cancelling subscriber cancels the request.
template <class T, class Start> Publisher<ClientResult<T>> streamPublisher(Start start) {
    // Made before the request starts because both callbacks capture it, and a result may arrive
    // before start returns.
    auto subject = PassthroughSubject<ClientResult<T>>::make();
    const auto request = start(
        [subject](ClientResult<T> result) {
            // The result is moved into the task, since the callback's own argument is gone by the
            // time the queue runs it.
            ClientQueue::shared().dispatch(
                [subject, result = std::move(result)] { subject->send(result); });
        },
        [subject](std::optional<ClientError> error) {
            // Goes through the same queue as the results, so the end cannot overtake a result
            // dispatched before it.
            ClientQueue::shared().dispatch(
                [subject, error = std::move(error)] { subject->finish(error); });
        });
    return subject->publisher().handleCancel([request] { request->cancel(); });
}

} // namespace

template <class Result>
LLMClientCombine::Single<Result> LLMClientCombine::perform(const URLRequestBuildable& request,
                                                           BodyDecoder<Result> decode) const {
    // Preparing here rather than inside the subscription is what keeps the middlewares to one run:
    // two subscribers cause two sends of the same prepared request.
    auto prepared = client_.client().prepare(request);
    if (!prepared)
        return Single<Result>::fail(std::move(prepared.error()));
    // The function holds its own copies of the client, the prepared request and the decoder, so
    // the publisher can outlive this object and be subscribed to repeatedly.
    return Single<Result>([client = client_, prepared = std::move(*prepared),
                           decode = std::move(decode)](Subscriber<Result> subscriber) {
        // Shared by the subscription, which closes it on cancel, and the send callback, which
        // fills it. The callback does not capture the subscription, so the two do not keep each
        // other alive.
        auto delivery = std::make_shared<Delivery<Result>>(std::move(subscriber));
        auto subscription =
            std::make_shared<TransferSubscription>([delivery] { delivery->close(); });
        subscription->start(client.client().send(
            prepared, prepared.built, [delivery, decode](ClientResult<QByteArray> body) {
                // A failed transfer skips the decoder and has its error rewrapped, so transport
                // and decoding failures both leave through the single branch below.
                auto result = body ? decode(*body)
                                   : ClientResult<Result>(std::unexpected(std::move(body.error())));
                if (!result) {
                    delivery->complete(std::move(result.error()));
                    return;
                }
                // The value has to go before the end.
                delivery->value(std::move(*result));
                delivery->complete(std::nullopt);
            }));
        return std::shared_ptr<Subscription>(subscription);
    });
}

using Combine = LLMClientCombine;

// With one argument, perform takes the result type and its decoder from the request object's
// ResultType. The temporary request need only live until perform returns, because it has been
// prepared by then.
Combine::Single<ImagesResult> Combine::images(const ImagesQuery& query) const {
    return perform(client_.imagesRequest(query));
}

Combine::Single<ImagesResult> Combine::imageEdits(const ImageEditsQuery& query) const {
    return perform(client_.imageEditsRequest(query));
}

Combine::Single<ImagesResult> Combine::imageVariations(const ImageVariationsQuery& query) const {
    return perform(client_.imageVariationsRequest(query));
}

Combine::Single<EmbeddingsResult> Combine::embeddings(const EmbeddingsQuery& query) const {
    return perform(client_.embeddingsRequest(query));
}

Combine::Single<ChatResult> Combine::chats(const ChatQuery& query) const {
    return perform(client_.chatCompletionsRequest(query));
}

// Capturing the query by reference is sound because streamPublisher calls this lambda before it
// returns and does not keep it.
Combine::Stream<ChatStreamResult> Combine::chatsStream(const ChatQuery& query) const {
    return streamPublisher<ChatStreamResult>([&](auto onResult, auto completion) {
        return client_.chatsStream(query, std::move(onResult), std::move(completion));
    });
}

Combine::Single<ModelResult> Combine::model(const ModelQuery& query) const {
    return perform(client_.modelRequest(query));
}

Combine::Single<ModelsResult> Combine::models() const {
    return perform(client_.modelsRequest());
}

Combine::Single<ModerationsResult> Combine::moderations(const ModerationsQuery& query) const {
    return perform(client_.moderationsRequest(query));
}

// Passes the client's speech decoder explicitly instead of the one perform would choose by result
// type.
Combine::Single<AudioSpeechResult> Combine::audioCreateSpeech(const AudioSpeechQuery& query) const {
    return perform<AudioSpeechResult>(client_.audioSpeechRequest(query), client_.speechDecoder());
}

// The decoder is made from the query as well, so request and decoder must be given the same one.
Combine::Single<AudioTranscriptionResult>
Combine::audioTranscriptions(const AudioTranscriptionQuery& query) const {
    return perform<AudioTranscriptionResult>(client_.audioTranscriptionsRequest(query),
                                             client_.transcriptionDecoder(query));
}

// As with transcriptions, one query shapes both the request and its decoder.
Combine::Single<AudioTranslationResult>
Combine::audioTranslations(const AudioTranslationQuery& query) const {
    return perform<AudioTranslationResult>(client_.audioTranslationsRequest(query),
                                           client_.translationDecoder(query));
}

Combine::Single<AssistantsResult> Combine::assistants(const std::optional<QString>& after) const {
    return perform(client_.assistantsRequest(after));
}

Combine::Single<AssistantResult> Combine::assistantCreate(const AssistantsQuery& query) const {
    return perform(client_.assistantCreateRequest(query));
}

Combine::Single<AssistantResult> Combine::assistantModify(const AssistantsQuery& query,
                                                          const QString& assistantId) const {
    return perform(client_.assistantModifyRequest(query, assistantId));
}

Combine::Single<ThreadsResult> Combine::threads(const ThreadsQuery& query) const {
    return perform(client_.threadsRequest(query));
}

Combine::Single<RunResult> Combine::threadRun(const ThreadRunQuery& query) const {
    return perform(client_.threadRunRequest(query));
}

Combine::Single<RunResult> Combine::runs(const QString& threadId, const RunsQuery& query) const {
    return perform(client_.runsRequest(threadId, query));
}

Combine::Single<RunResult> Combine::runRetrieve(const QString& threadId,
                                                const QString& runId) const {
    return perform(client_.runRetrieveRequest(threadId, runId));
}

Combine::Single<RunRetrieveStepsResult>
Combine::runRetrieveSteps(const QString& threadId, const QString& runId,
                          const std::optional<QString>& before) const {
    return perform(client_.runRetrieveStepsRequest(threadId, runId, before));
}

Combine::Single<RunResult> Combine::runSubmitToolOutputs(const QString& threadId,
                                                         const QString& runId,
                                                         const RunToolOutputsQuery& query) const {
    return perform(client_.runSubmitToolOutputsRequest(threadId, runId, query));
}

Combine::Single<ThreadsMessagesResult>
Combine::threadsMessages(const QString& threadId, const std::optional<QString>& before) const {
    return perform(client_.threadsMessagesRequest(threadId, before));
}

Combine::Single<ThreadAddMessageResult>
Combine::threadsAddMessage(const QString& threadId, const MessageQuery& query) const {
    return perform(client_.threadsAddMessageRequest(threadId, query));
}

Combine::Single<FilesResult> Combine::files(const FilesQuery& query) const {
    return perform(client_.filesRequest(query));
}

// Only the request comes from the Responses endpoint; sending and decoding go through perform like
// the other single results.
Combine::Single<responses::ResponseObject>
Combine::createResponse(const responses::CreateModelResponseQuery& query) const {
    return perform(client_.responses().createResponseRequest(query));
}

// An error the endpoint hands to completion, even while starting, is relayed as the end of the
// stream.
Combine::Stream<responses::ResponseStreamEvent>
Combine::createResponseStreaming(const responses::CreateModelResponseQuery& query) const {
    return streamPublisher<responses::ResponseStreamEvent>([&](auto onResult, auto completion) {
        return client_.responses().createResponseStreaming(query, std::move(onResult),
                                                           std::move(completion));
    });
}

} // namespace quillmar
