#pragma once

#include "llm/chat/ChatQuery.h"
#include "llm/chat/ChatResult.h"
#include "llm/chat/ChatStreamResult.h"
#include "llm/chat/ModelRecords.h"
#include "llm/client/AssistantsRequest.h"
#include "llm/client/Client.h"
#include "llm/client/JSONRequest.h"
#include "llm/client/LLMClientConfiguration.h"
#include "llm/client/MultipartFormDataRequest.h"
#include "llm/client/ResponsesEndpoint.h"
#include "llm/client/StreamingClient.h"
#include "llm/endpoints/AssistantsQuery.h"
#include "llm/endpoints/AudioSpeechQuery.h"
#include "llm/endpoints/AudioTranscriptionQuery.h"
#include "llm/endpoints/EmbeddingsQuery.h"
#include "llm/endpoints/FilesQuery.h"
#include "llm/endpoints/ImagesQuery.h"
#include "llm/endpoints/ModerationsQuery.h"
#include "llm/endpoints/RunResult.h"
#include "llm/endpoints/ThreadsQuery.h"

#include <functional>
#include <memory>

namespace quillmar {

class LLMClientAsync;
class LLMClientCombine;

template <class Result> using Completion = std::function<void(ClientResult<Result>)>;

// The entry point of the LLM client for one OpenAI-style service: its
// settings, a completion-handler client and a streaming client that share
// the middlewares, and the Responses endpoint over both. Every operation
// returns a cancellable handle at once and reports through its handlers
// (on the client queue; a request that cannot be built reports on the
// caller's thread before returning). Immutable after construction, so one
// facade may be used from several threads. The same endpoints are offered
// as asynchronous operations by asyncClient() and as publishers by
// combineClient().
class LLMClient {
public:
    using Configuration = LLMClientConfiguration;

    // The standard settings of the public OpenAI API with this token.
    explicit LLMClient(const QString& apiToken);
    explicit LLMClient(Configuration configuration, LLMClientMiddlewares middlewares = {});

    const Configuration& configuration() const { return configuration_; }
    const Client& client() const { return *client_; }
    const ResponsesEndpoint& responses() const { return *responses_; }
    LLMClientAsync asyncClient() const;
    LLMClientCombine combineClient() const;

    // ---- The requests, for callers that send them through `client()`.
    JSONRequest<ImagesResult> imagesRequest(const ImagesQuery& query) const;
    MultipartFormDataRequest<ImagesResult> imageEditsRequest(const ImageEditsQuery& query) const;
    MultipartFormDataRequest<ImagesResult>
    imageVariationsRequest(const ImageVariationsQuery& query) const;
    JSONRequest<EmbeddingsResult> embeddingsRequest(const EmbeddingsQuery& query) const;
    JSONRequest<ChatResult> chatCompletionsRequest(const ChatQuery& query) const;
    JSONRequest<ModelResult> modelRequest(const ModelQuery& query) const;
    JSONRequest<ModelsResult> modelsRequest() const;
    JSONRequest<ModerationsResult> moderationsRequest(const ModerationsQuery& query) const;
    JSONRequest<AudioSpeechResult> audioSpeechRequest(const AudioSpeechQuery& query) const;
    MultipartFormDataRequest<AudioTranscriptionResult>
    audioTranscriptionsRequest(const AudioTranscriptionQuery& query) const;
    MultipartFormDataRequest<AudioTranslationResult>
    audioTranslationsRequest(const AudioTranslationQuery& query) const;
    AssistantsRequest<AssistantsResult>
    assistantsRequest(const std::optional<QString>& after = std::nullopt) const;
    AssistantsRequest<AssistantResult> assistantCreateRequest(const AssistantsQuery& query) const;
    AssistantsRequest<AssistantResult> assistantModifyRequest(const AssistantsQuery& query,
                                                              const QString& assistantId) const;
    AssistantsRequest<ThreadsResult> threadsRequest(const ThreadsQuery& query) const;
    AssistantsRequest<RunResult> threadRunRequest(const ThreadRunQuery& query) const;
    AssistantsRequest<RunResult> runsRequest(const QString& threadId, const RunsQuery& query) const;
    AssistantsRequest<RunResult> runRetrieveRequest(const QString& threadId,
                                                    const QString& runId) const;
    AssistantsRequest<RunRetrieveStepsResult>
    runRetrieveStepsRequest(const QString& threadId, const QString& runId,
                            const std::optional<QString>& before = std::nullopt) const;
    // Posts to "/threads/<thread>/runs/<run>/submit_tool_outputs", the ids
    // joined in as they are.
    AssistantsRequest<RunResult>
    runSubmitToolOutputsRequest(const QString& threadId, const QString& runId,
                                const RunToolOutputsQuery& query) const;
    AssistantsRequest<ThreadsMessagesResult>
    threadsMessagesRequest(const QString& threadId,
                           const std::optional<QString>& before = std::nullopt) const;
    AssistantsRequest<ThreadAddMessageResult>
    threadsAddMessageRequest(const QString& threadId, const MessageQuery& query) const;
    AssistantsRequest<FilesResult> filesRequest(const FilesQuery& query) const;

    // The decoders of the answers that are not plain JSON results: speech
    // audio, and transcripts asked for as text, SRT or VTT.
    BodyDecoder<AudioSpeechResult> speechDecoder() const;
    BodyDecoder<AudioTranscriptionResult>
    transcriptionDecoder(const AudioTranscriptionQuery& query) const;
    BodyDecoder<AudioTranslationResult>
    translationDecoder(const AudioTranslationQuery& query) const;

    // ---- The operations.
    using Handle = std::shared_ptr<CancellableRequest>;

    Handle images(const ImagesQuery& query, Completion<ImagesResult> completion) const;
    Handle imageEdits(const ImageEditsQuery& query, Completion<ImagesResult> completion) const;
    Handle imageVariations(const ImageVariationsQuery& query,
                           Completion<ImagesResult> completion) const;
    Handle embeddings(const EmbeddingsQuery& query, Completion<EmbeddingsResult> completion) const;
    Handle chats(const ChatQuery& query, Completion<ChatResult> completion) const;
    // Streams a copy of the query with its stream flag set; the caller's
    // query is not changed.
    Handle chatsStream(const ChatQuery& query, StreamResultHandler<ChatStreamResult> onResult,
                       StreamCompletion completion = {}) const;
    Handle model(const ModelQuery& query, Completion<ModelResult> completion) const;
    Handle models(Completion<ModelsResult> completion) const;
    Handle moderations(const ModerationsQuery& query,
                       Completion<ModerationsResult> completion) const;
    // The body as it came, whatever the status.
    Handle audioCreateSpeech(const AudioSpeechQuery& query,
                             Completion<AudioSpeechResult> completion) const;
    // One result per received piece of audio; a piece that is a whole API
    // error body is reported as that error instead.
    Handle audioCreateSpeechStream(const AudioSpeechQuery& query,
                                   StreamResultHandler<AudioSpeechResult> onResult,
                                   StreamCompletion completion = {}) const;
    Handle audioTranscriptions(const AudioTranscriptionQuery& query,
                               Completion<AudioTranscriptionResult> completion) const;
    // Sends a copy of the query with its stream flag set, read as events.
    Handle audioTranscriptionStream(const AudioTranscriptionQuery& query,
                                    StreamResultHandler<AudioTranscriptionStreamResult> onResult,
                                    StreamCompletion completion = {}) const;
    Handle audioTranslations(const AudioTranslationQuery& query,
                             Completion<AudioTranslationResult> completion) const;
    Handle assistants(const std::optional<QString>& after,
                      Completion<AssistantsResult> completion) const;
    Handle assistantCreate(const AssistantsQuery& query,
                           Completion<AssistantResult> completion) const;
    Handle assistantModify(const AssistantsQuery& query, const QString& assistantId,
                           Completion<AssistantResult> completion) const;
    Handle threads(const ThreadsQuery& query, Completion<ThreadsResult> completion) const;
    Handle threadRun(const ThreadRunQuery& query, Completion<RunResult> completion) const;
    Handle runs(const QString& threadId, const RunsQuery& query,
                Completion<RunResult> completion) const;
    Handle runRetrieve(const QString& threadId, const QString& runId,
                       Completion<RunResult> completion) const;
    Handle runRetrieveSteps(const QString& threadId, const QString& runId,
                            const std::optional<QString>& before,
                            Completion<RunRetrieveStepsResult> completion) const;
    Handle runSubmitToolOutputs(const QString& threadId, const QString& runId,
                                const RunToolOutputsQuery& query,
                                Completion<RunResult> completion) const;
    Handle threadsMessages(const QString& threadId, const std::optional<QString>& before,
                           Completion<ThreadsMessagesResult> completion) const;
    Handle threadsAddMessage(const QString& threadId, const MessageQuery& query,
                             Completion<ThreadAddMessageResult> completion) const;
    Handle files(const FilesQuery& query, Completion<FilesResult> completion) const;

private:
    QUrl endpointURL(const QString& path) const;
    template <class Result>
    AssistantsRequest<Result> assistantsRequest(std::shared_ptr<const URLBuilder> builder,
                                                std::optional<JSONBody> body,
                                                const char* method) const;
    template <class Request, class Result>
    Handle perform(const Request& request, Completion<Result> completion) const {
        return client_->perform<Result>(request, client_->decoder<Result>(), std::move(completion));
    }

    Configuration configuration_;
    std::shared_ptr<const Client> client_;
    std::shared_ptr<StreamingClient> streamingClient_;
    std::shared_ptr<const ResponsesEndpoint> responses_;
};

} // namespace quillmar
