#pragma once

#include "llm/client/LLMClient.h"
#include "llm/client/Publisher.h"

namespace quillmar {

// The facade's endpoints as publishers.
//
// A single-result publisher builds its request and runs it through the
// middlewares once, when the member is called (a request that cannot be
// built gives a publisher that fails every subscriber with that error, and
// nothing is sent). Each subscription then sends that request on its own,
// and gets one value and the end, or one failure, on the client queue,
// judged by the body alone; the middlewares are shown the request as built.
// Cancelling a subscription stops its transfer.
//
// A streamed publisher starts its request when the member is called, whether
// or not anyone subscribes, and relays every result onto the client queue to
// the subscribers attached at that moment (earlier ones are lost), then the
// end (which later subscribers get too). Any subscriber that cancels before
// the end cancels the request, for all of them.
class LLMClientCombine {
public:
    explicit LLMClientCombine(LLMClient client)
        : client_(std::move(client)) {}

    template <class T> using Single = Publisher<T>;
    template <class T> using Stream = Publisher<ClientResult<T>>;

    Single<ImagesResult> images(const ImagesQuery& query) const;
    Single<ImagesResult> imageEdits(const ImageEditsQuery& query) const;
    Single<ImagesResult> imageVariations(const ImageVariationsQuery& query) const;
    Single<EmbeddingsResult> embeddings(const EmbeddingsQuery& query) const;
    Single<ChatResult> chats(const ChatQuery& query) const;
    Stream<ChatStreamResult> chatsStream(const ChatQuery& query) const;
    Single<ModelResult> model(const ModelQuery& query) const;
    Single<ModelsResult> models() const;
    Single<ModerationsResult> moderations(const ModerationsQuery& query) const;
    Single<AudioSpeechResult> audioCreateSpeech(const AudioSpeechQuery& query) const;
    Single<AudioTranscriptionResult>
    audioTranscriptions(const AudioTranscriptionQuery& query) const;
    Single<AudioTranslationResult> audioTranslations(const AudioTranslationQuery& query) const;
    Single<AssistantsResult> assistants(const std::optional<QString>& after = std::nullopt) const;
    Single<AssistantResult> assistantCreate(const AssistantsQuery& query) const;
    Single<AssistantResult> assistantModify(const AssistantsQuery& query,
                                            const QString& assistantId) const;
    Single<ThreadsResult> threads(const ThreadsQuery& query) const;
    Single<RunResult> threadRun(const ThreadRunQuery& query) const;
    Single<RunResult> runs(const QString& threadId, const RunsQuery& query) const;
    Single<RunResult> runRetrieve(const QString& threadId, const QString& runId) const;
    Single<RunRetrieveStepsResult>
    runRetrieveSteps(const QString& threadId, const QString& runId,
                     const std::optional<QString>& before = std::nullopt) const;
    Single<RunResult> runSubmitToolOutputs(const QString& threadId, const QString& runId,
                                           const RunToolOutputsQuery& query) const;
    Single<ThreadsMessagesResult>
    threadsMessages(const QString& threadId,
                    const std::optional<QString>& before = std::nullopt) const;
    Single<ThreadAddMessageResult> threadsAddMessage(const QString& threadId,
                                                     const MessageQuery& query) const;
    Single<FilesResult> files(const FilesQuery& query) const;

    // The Responses endpoint.
    Single<responses::ResponseObject>
    createResponse(const responses::CreateModelResponseQuery& query) const;
    Stream<responses::ResponseStreamEvent>
    createResponseStreaming(const responses::CreateModelResponseQuery& query) const;

private:
    template <class Result>
    Single<Result> perform(const URLRequestBuildable& request, BodyDecoder<Result> decode) const;
    template <class Request>
    Single<typename Request::ResultType> perform(const Request& request) const {
        using Result = typename Request::ResultType;
        return perform<Result>(request, client_.client().decoder<Result>());
    }

    LLMClient client_;
};

} // namespace quillmar
