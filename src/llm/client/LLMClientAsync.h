#pragma once

#include "llm/client/LLMClient.h"
#include "llm/client/ResultStream.h"

#include <QFuture>

namespace quillmar {

template <class Result> using AsyncResult = QFuture<ClientResult<Result>>;

// The facade's endpoints as asynchronous operations. A plain operation builds
// its request and runs it through the middlewares at once (a request that
// cannot be built gives a future that is ready with the error), sends it, and
// resolves the future on the client queue with the decoded result or the
// error, judged by the body alone; the middlewares are shown the request as
// built, before they changed it. Cancelling the future stops the transfer;
// the future then ends cancelled. Chain with QFuture::then(context, ...) to
// continue on a thread of one's own.
//
// A stream operation starts its request at once and returns a ResultStream
// that buffers every result until it is read; a consumer that stops before
// the end cancels the request once.
class LLMClientAsync {
public:
    explicit LLMClientAsync(LLMClient client)
        : client_(std::move(client)) {}

    AsyncResult<ImagesResult> images(const ImagesQuery& query) const;
    AsyncResult<ImagesResult> imageEdits(const ImageEditsQuery& query) const;
    AsyncResult<ImagesResult> imageVariations(const ImageVariationsQuery& query) const;
    AsyncResult<EmbeddingsResult> embeddings(const EmbeddingsQuery& query) const;
    AsyncResult<ChatResult> chats(const ChatQuery& query) const;
    ResultStream<ChatStreamResult> chatsStream(const ChatQuery& query) const;
    AsyncResult<ModelResult> model(const ModelQuery& query) const;
    AsyncResult<ModelsResult> models() const;
    AsyncResult<ModerationsResult> moderations(const ModerationsQuery& query) const;
    AsyncResult<AudioSpeechResult> audioCreateSpeech(const AudioSpeechQuery& query) const;
    ResultStream<AudioSpeechResult> audioCreateSpeechStream(const AudioSpeechQuery& query) const;
    AsyncResult<AudioTranscriptionResult>
    audioTranscriptions(const AudioTranscriptionQuery& query) const;
    ResultStream<AudioTranscriptionStreamResult>
    audioTranscriptionStream(const AudioTranscriptionQuery& query) const;
    AsyncResult<AudioTranslationResult> audioTranslations(const AudioTranslationQuery& query) const;
    AsyncResult<AssistantsResult>
    assistants(const std::optional<QString>& after = std::nullopt) const;
    AsyncResult<AssistantResult> assistantCreate(const AssistantsQuery& query) const;
    AsyncResult<AssistantResult> assistantModify(const AssistantsQuery& query,
                                                 const QString& assistantId) const;
    AsyncResult<ThreadsResult> threads(const ThreadsQuery& query) const;
    AsyncResult<RunResult> threadRun(const ThreadRunQuery& query) const;
    AsyncResult<RunResult> runs(const QString& threadId, const RunsQuery& query) const;
    AsyncResult<RunResult> runRetrieve(const QString& threadId, const QString& runId) const;
    AsyncResult<RunRetrieveStepsResult>
    runRetrieveSteps(const QString& threadId, const QString& runId,
                     const std::optional<QString>& before = std::nullopt) const;
    AsyncResult<RunResult> runSubmitToolOutputs(const QString& threadId, const QString& runId,
                                                const RunToolOutputsQuery& query) const;
    AsyncResult<ThreadsMessagesResult>
    threadsMessages(const QString& threadId,
                    const std::optional<QString>& before = std::nullopt) const;
    AsyncResult<ThreadAddMessageResult> threadsAddMessage(const QString& threadId,
                                                          const MessageQuery& query) const;
    AsyncResult<FilesResult> files(const FilesQuery& query) const;

    // The Responses endpoint. A streamed create whose query does not ask for
    // streaming returns a stream that has already failed with the refusal.
    AsyncResult<responses::ResponseObject>
    createResponse(const responses::CreateModelResponseQuery& query) const;
    ResultStream<responses::ResponseStreamEvent>
    createResponseStreaming(const responses::CreateModelResponseQuery& query) const;

private:
    template <class Result>
    AsyncResult<Result> perform(const URLRequestBuildable& request,
                                BodyDecoder<Result> decode) const;
    template <class Request>
    AsyncResult<typename Request::ResultType> perform(const Request& request) const {
        using Result = typename Request::ResultType;
        return perform<Result>(request, client_.client().decoder<Result>());
    }

    LLMClient client_;
};

} // namespace quillmar
