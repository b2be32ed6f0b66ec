/*
 * Turns typed queries into HTTP requests for an OpenAI-style API and sends them. A request method
 * picks the path, the HTTP method and the form of the body, and the operation for the same
 * endpoint passes that request on with the caller's completion. Ordinary operations go through
 * perform(), which adds the client's own decoder; speech and transcripts name a decoder
 * themselves, and streamed operations go to streamingClient_ instead. The request methods send
 * nothing, so the asynchronous facade can build with them and do the sending its own way.
 */
#include "llm/client/LLMClient.h"

#include "llm/client/ClientQueue.h"
#include "llm/client/EndpointDecoders.h"
#include "llm/client/LLMClientAsync.h"
#include "llm/client/LLMClientCombine.h"
#include "llm/client/URLBuilder.h"

namespace quillmar {

// Delegates with the default, empty middlewares, so a client made from a token alone and one made
// from a configuration are set up by the same code.
LLMClient::LLMClient(const QString& apiToken)
    : LLMClient(Configuration::standard(apiToken)) {}

// Members are initialised in the order the class declares them, and that order matters.
// configuration_ takes over the parameter first, and from then on the member is read, as the
// parameter has been moved from. client_ is given the middlewares while they are still whole; the
// streaming client comes after it and may move them. responses_ is last because it shares both
// clients. Reordering the fields would hand an unset or emptied value to a later one.
LLMClient::LLMClient(Configuration configuration, LLMClientMiddlewares middlewares)
    : configuration_(std::move(configuration))
    , client_(std::make_shared<Client>(configuration_, middlewares))
    , streamingClient_(StreamingClient::make(configuration_, std::move(middlewares),
                                             std::make_shared<ClientQueueExecutionSerializer>()))
    , responses_(std::make_shared<ResponsesEndpoint>(client_, streamingClient_, configuration_)) {}

LLMClientAsync LLMClient::asyncClient() const {
    return LLMClientAsync(*this);
}

LLMClientCombine LLMClient::combineClient() const {
    return LLMClientCombine(*this);
}

// Builds the finished URL at once, for JSON and multipart requests whose path has no id to fill
// in. Paths are given with their leading slash, as in "/embeddings". The assistants-style requests
// further down carry a URLBuilder instead of a QUrl.
QUrl LLMClient::endpointURL(const QString& path) const {
    return DefaultURLBuilder(configuration_, path).buildURL();
}

// ---- Requests

JSONRequest<ImagesResult> LLMClient::imagesRequest(const ImagesQuery& query) const {
    // Generation sends only parameters, so JSON is enough; the edits and variations below upload
    // image files and need a multipart body.
    return makeJSONRequest<ImagesResult>(query, endpointURL(QStringLiteral("/images/generations")),
                                         "POST");
}

MultipartFormDataRequest<ImagesResult>
LLMClient::imageEditsRequest(const ImageEditsQuery& query) const {
    // No argument names the result type: it comes from the declared return type, which is
    // ImagesResult here just as for generation.
    return {multipartBody(query), endpointURL(QStringLiteral("/images/edits")), "POST"};
}

MultipartFormDataRequest<ImagesResult>
LLMClient::imageVariationsRequest(const ImageVariationsQuery& query) const {
    return {multipartBody(query), endpointURL(QStringLiteral("/images/variations")), "POST"};
}

JSONRequest<EmbeddingsResult> LLMClient::embeddingsRequest(const EmbeddingsQuery& query) const {
    return makeJSONRequest<EmbeddingsResult>(query, endpointURL(QStringLiteral("/embeddings")),
                                             "POST");
}

// The query is encoded as it stands, stream flag included. A ChatResult is one whole answer, so a
// query meant for streaming belongs in chatsStream(), which sets the flag itself.
JSONRequest<ChatResult> LLMClient::chatCompletionsRequest(const ChatQuery& query) const {
    return makeJSONRequest<ChatResult>(query, endpointURL(QStringLiteral("/chat/completions")),
                                       "POST");
}

// The model id travels in the path and no body is sent. "MODEL_ID" is both the marker in the path
// and the key of the replacement, so the two literals must stay the same: for the model "abc" the
// path becomes "/models/abc".
JSONRequest<ModelResult> LLMClient::modelRequest(const ModelQuery& query) const {
    return makeJSONRequest<ModelResult>(apiURL(configuration_, QStringLiteral("/models/MODEL_ID"),
                                               {{QStringLiteral("MODEL_ID"), query.model}}),
                                        "GET");
}

JSONRequest<ModelsResult> LLMClient::modelsRequest() const {
    return makeJSONRequest<ModelsResult>(endpointURL(QStringLiteral("/models")), "GET");
}

JSONRequest<ModerationsResult> LLMClient::moderationsRequest(const ModerationsQuery& query) const {
    return makeJSONRequest<ModerationsResult>(query, endpointURL(QStringLiteral("/moderations")),
                                              "POST");
}

// Serves both audioCreateSpeech() and audioCreateSpeechStream(). The answer is audio rather than
// JSON, so whoever sends this request through client() has to pair it with speechDecoder().
JSONRequest<AudioSpeechResult> LLMClient::audioSpeechRequest(const AudioSpeechQuery& query) const {
    return makeJSONRequest<AudioSpeechResult>(query, endpointURL(QStringLiteral("/audio/speech")),
                                              "POST");
}

// The response format asked for in the query decides what the answer looks like, so the answer
// must be read with transcriptionDecoder() made from the same query.
MultipartFormDataRequest<AudioTranscriptionResult>
LLMClient::audioTranscriptionsRequest(const AudioTranscriptionQuery& query) const {
    return {multipartBody(query), endpointURL(QStringLiteral("/audio/transcriptions")), "POST"};
}

MultipartFormDataRequest<AudioTranslationResult>
LLMClient::audioTranslationsRequest(const AudioTranslationQuery& query) const {
    return {multipartBody(query), endpointURL(QStringLiteral("/audio/translations")), "POST"};
}

// Shared last step of the assistants-style requests: std::nullopt as the body for a GET, an
// encoded query for a POST. It overloads the public assistantsRequest(after); the explicit
// template argument at the call sites is what selects this one. Being a template defined here, it
// can be instantiated only from this source file unless the definition moves to the header.
template <class Result>
AssistantsRequest<Result> LLMClient::assistantsRequest(std::shared_ptr<const URLBuilder> builder,
                                                       std::optional<JSONBody> body,
                                                       const char* method) const {
    return {std::move(builder), std::move(body), method};
}

// Lists assistants. The paging cursor is given to the URL builder and not written into the path;
// std::nullopt asks for the list without a cursor.
AssistantsRequest<AssistantsResult>
LLMClient::assistantsRequest(const std::optional<QString>& after) const {
    return assistantsRequest<AssistantsResult>(
        std::make_shared<DefaultURLBuilder>(configuration_, QStringLiteral("/assistants"), after),
        std::nullopt, "GET");
}

AssistantsRequest<AssistantResult>
LLMClient::assistantCreateRequest(const AssistantsQuery& query) const {
    return assistantsRequest<AssistantResult>(
        std::make_shared<DefaultURLBuilder>(configuration_, QStringLiteral("/assistants")),
        jsonBody(query), "POST");
}

// Creating and modifying both POST the same kind of query. What makes this a change to an existing
// assistant is the id, which the builder puts in place of ASST_ID.
AssistantsRequest<AssistantResult>
LLMClient::assistantModifyRequest(const AssistantsQuery& query, const QString& assistantId) const {
    return assistantsRequest<AssistantResult>(
        std::make_shared<AssistantsURLBuilder>(configuration_,
                                               QStringLiteral("/assistants/ASST_ID"), assistantId),
        jsonBody(query), "POST");
}

AssistantsRequest<ThreadsResult> LLMClient::threadsRequest(const ThreadsQuery& query) const {
    return assistantsRequest<ThreadsResult>(
        std::make_shared<DefaultURLBuilder>(configuration_, QStringLiteral("/threads")),
        jsonBody(query), "POST");
}

// Creates a thread and runs it in one call. There is no thread id yet, so the path has no
// placeholder and the plain builder will do, unlike runsRequest(), which starts a run on an
// existing thread.
AssistantsRequest<RunResult> LLMClient::threadRunRequest(const ThreadRunQuery& query) const {
    return assistantsRequest<RunResult>(
        std::make_shared<DefaultURLBuilder>(configuration_, QStringLiteral("/threads/runs")),
        jsonBody(query), "POST");
}

AssistantsRequest<RunResult> LLMClient::runsRequest(const QString& threadId,
                                                    const RunsQuery& query) const {
    return assistantsRequest<RunResult>(
        std::make_shared<RunsURLBuilder>(configuration_, QStringLiteral("/threads/THREAD_ID/runs"),
                                         threadId),
        jsonBody(query), "POST");
}

// Both ids go into the path: thread "t1" and run "r2" give "/threads/t1/runs/r2". The placeholders
// have to be spelled as RunRetrieveURLBuilder expects them.
AssistantsRequest<RunResult> LLMClient::runRetrieveRequest(const QString& threadId,
                                                           const QString& runId) const {
    return assistantsRequest<RunResult>(
        std::make_shared<RunRetrieveURLBuilder>(
            configuration_, QStringLiteral("/threads/THREAD_ID/runs/RUN_ID"), threadId, runId),
        std::nullopt, "GET");
}

// Uses the same builder as runRetrieveRequest() with a longer path, and adds the optional cursor
// as its last argument.
AssistantsRequest<RunRetrieveStepsResult>
LLMClient::runRetrieveStepsRequest(const QString& threadId, const QString& runId,
                                   const std::optional<QString>& before) const {
    return assistantsRequest<RunRetrieveStepsResult>(
        std::make_shared<RunRetrieveURLBuilder>(
            configuration_, QStringLiteral("/threads/THREAD_ID/runs/RUN_ID/steps"), threadId, runId,
            before),
        std::nullopt, "GET");
}

// Same builder again, without a cursor; the tool outputs are the JSON body, and the answer is the
// run itself, as for runRetrieveRequest().
AssistantsRequest<RunResult>
LLMClient::runSubmitToolOutputsRequest(const QString& threadId, const QString& runId,
                                       const RunToolOutputsQuery& query) const {
    return assistantsRequest<RunResult>(
        std::make_shared<RunRetrieveURLBuilder>(
            configuration_, QStringLiteral("/threads/THREAD_ID/runs/RUN_ID/submit_tool_outputs"),
            threadId, runId),
        jsonBody(query), "POST");
}

// Shares its path with threadsAddMessageRequest(); only the HTTP method and the body tell the two
// apart, GET without a body to list and POST with one to add. RunsURLBuilder serves here too
// because a thread id is all the path needs.
AssistantsRequest<ThreadsMessagesResult>
LLMClient::threadsMessagesRequest(const QString& threadId,
                                  const std::optional<QString>& before) const {
    return assistantsRequest<ThreadsMessagesResult>(
        std::make_shared<RunsURLBuilder>(
            configuration_, QStringLiteral("/threads/THREAD_ID/messages"), threadId, before),
        std::nullopt, "GET");
}

AssistantsRequest<ThreadAddMessageResult>
LLMClient::threadsAddMessageRequest(const QString& threadId, const MessageQuery& query) const {
    return assistantsRequest<ThreadAddMessageResult>(
        std::make_shared<RunsURLBuilder>(configuration_,
                                         QStringLiteral("/threads/THREAD_ID/messages"), threadId),
        jsonBody(query), "POST");
}

// An upload needs a multipart body, and the assistantsRequest() helper accepts only a JSONBody, so
// the request is put together directly.
AssistantsRequest<FilesResult> LLMClient::filesRequest(const FilesQuery& query) const {
    return {std::make_shared<DefaultURLBuilder>(configuration_, QStringLiteral("/files")),
            multipartBody(query), "POST"};
}

BodyDecoder<AudioSpeechResult> LLMClient::speechDecoder() const {
    return speechAudioDecoder();
}

// Picks the decoder by the response format of the query. The client's ordinary decoder is passed
// in for the formats that are answered as a JSON result.
BodyDecoder<AudioTranscriptionResult>
LLMClient::transcriptionDecoder(const AudioTranscriptionQuery& query) const {
    return transcriptDecoder(query.responseFormat, client_->decoder<AudioTranscriptionResult>());
}

BodyDecoder<AudioTranslationResult>
LLMClient::translationDecoder(const AudioTranslationQuery& query) const {
    return transcriptDecoder(query.responseFormat, client_->decoder<AudioTranslationResult>());
}

// ---- Operations

LLMClient::Handle LLMClient::images(const ImagesQuery& query,
                                    Completion<ImagesResult> completion) const {
    // perform() deduces its Result from the type of the completion, not from the request. The
    // completion's result type therefore has to match the endpoint, here and in the operations
    // below, since it selects the decoder.
    return perform(imagesRequest(query), std::move(completion));
}

LLMClient::Handle LLMClient::imageEdits(const ImageEditsQuery& query,
                                        Completion<ImagesResult> completion) const {
    return perform(imageEditsRequest(query), std::move(completion));
}

LLMClient::Handle LLMClient::imageVariations(const ImageVariationsQuery& query,
                                             Completion<ImagesResult> completion) const {
    return perform(imageVariationsRequest(query), std::move(completion));
}

LLMClient::Handle LLMClient::embeddings(const EmbeddingsQuery& query,
                                        Completion<EmbeddingsResult> completion) const {
    return perform(embeddingsRequest(query), std::move(completion));
}

LLMClient::Handle LLMClient::chats(const ChatQuery& query,
                                   Completion<ChatResult> completion) const {
    return perform(chatCompletionsRequest(query), std::move(completion));
}

LLMClient::Handle LLMClient::chatsStream(const ChatQuery& query,
                                         StreamResultHandler<ChatStreamResult> onResult,
                                         StreamCompletion completion) const {
    // The flag is set on a copy because the query belongs to the caller. Without it the service
    // would answer with one whole JSON body instead of a series of events.
    ChatQuery streamed = query;
    streamed.stream = true;
    // The request is typed with ChatStreamResult, the shape of one event, which is why
    // chatCompletionsRequest() with its ChatResult is not reused here.
    return streamingClient_->performStreamingRequest(
        makeJSONRequest<ChatStreamResult>(std::move(streamed),
                                          endpointURL(QStringLiteral("/chat/completions")), "POST"),
        std::move(onResult), std::move(completion));
}

LLMClient::Handle LLMClient::model(const ModelQuery& query,
                                   Completion<ModelResult> completion) const {
    return perform(modelRequest(query), std::move(completion));
}

LLMClient::Handle LLMClient::models(Completion<ModelsResult> completion) const {
    return perform(modelsRequest(), std::move(completion));
}

LLMClient::Handle LLMClient::moderations(const ModerationsQuery& query,
                                         Completion<ModerationsResult> completion) const {
    return perform(moderationsRequest(query), std::move(completion));
}

// Calls the client directly because perform() would choose the client's ordinary decoder, and
// speech comes back as audio bytes.
LLMClient::Handle LLMClient::audioCreateSpeech(const AudioSpeechQuery& query,
                                               Completion<AudioSpeechResult> completion) const {
    return client_->perform<AudioSpeechResult>(audioSpeechRequest(query), speechDecoder(),
                                               std::move(completion));
}

LLMClient::Handle
LLMClient::audioCreateSpeechStream(const AudioSpeechQuery& query,
                                   StreamResultHandler<AudioSpeechResult> onResult,
                                   StreamCompletion completion) const {
    // Sends the same request as audioCreateSpeech() with no flag added; what differs is the client
    // that reads the answer. That client reports raw byte arrays, so the lambda wraps them into
    // the result type the caller's handler expects.
    return streamingClient_->performSpeechStreamingRequest(
        audioSpeechRequest(query),
        [onResult = std::move(onResult)](ClientResult<QByteArray> piece) {
            // Calling an empty std::function throws std::bad_function_call, so a caller that
            // passes no result handler has its pieces dropped here.
            if (!onResult)
                return;
            // The piece arrives by value, so its bytes or its error can be moved on without a
            // copy. An error goes to the same handler as the audio, not to the completion.
            if (piece)
                onResult(AudioSpeechResult{std::move(*piece)});
            else
                onResult(std::unexpected(std::move(piece.error())));
        },
        std::move(completion));
}

// The query is used twice, for the request and for the decoder. Passing different queries would
// let the format asked for and the format decoded drift apart.
LLMClient::Handle
LLMClient::audioTranscriptions(const AudioTranscriptionQuery& query,
                               Completion<AudioTranscriptionResult> completion) const {
    return client_->perform<AudioTranscriptionResult>(
        audioTranscriptionsRequest(query), transcriptionDecoder(query), std::move(completion));
}

LLMClient::Handle
LLMClient::audioTranscriptionStream(const AudioTranscriptionQuery& query,
                                    StreamResultHandler<AudioTranscriptionStreamResult> onResult,
                                    StreamCompletion completion) const {
    // As in chatsStream(), the flag goes on a copy and the caller's query keeps its own value.
    AudioTranscriptionQuery streamed = query;
    streamed.stream = true;
    // Built in place because audioTranscriptionsRequest() is typed for a whole transcript, while
    // here the result type describes one event of the stream. The path and method are the same.
    const MultipartFormDataRequest<AudioTranscriptionStreamResult> request(
        multipartBody(std::move(streamed)), endpointURL(QStringLiteral("/audio/transcriptions")),
        "POST");
    return streamingClient_->performStreamingRequest(request, std::move(onResult),
                                                     std::move(completion));
}

// Follows audioTranscriptions(): request and decoder come from one query, so that the text formats
// are not read as JSON.
LLMClient::Handle
LLMClient::audioTranslations(const AudioTranslationQuery& query,
                             Completion<AudioTranslationResult> completion) const {
    return client_->perform<AudioTranslationResult>(
        audioTranslationsRequest(query), translationDecoder(query), std::move(completion));
}

LLMClient::Handle LLMClient::assistants(const std::optional<QString>& after,
                                        Completion<AssistantsResult> completion) const {
    return perform(assistantsRequest(after), std::move(completion));
}

LLMClient::Handle LLMClient::assistantCreate(const AssistantsQuery& query,
                                             Completion<AssistantResult> completion) const {
    return perform(assistantCreateRequest(query), std::move(completion));
}

LLMClient::Handle LLMClient::assistantModify(const AssistantsQuery& query,
                                             const QString& assistantId,
                                             Completion<AssistantResult> completion) const {
    return perform(assistantModifyRequest(query, assistantId), std::move(completion));
}

LLMClient::Handle LLMClient::threads(const ThreadsQuery& query,
                                     Completion<ThreadsResult> completion) const {
    return perform(threadsRequest(query), std::move(completion));
}

LLMClient::Handle LLMClient::threadRun(const ThreadRunQuery& query,
                                       Completion<RunResult> completion) const {
    return perform(threadRunRequest(query), std::move(completion));
}

LLMClient::Handle LLMClient::runs(const QString& threadId, const RunsQuery& query,
                                  Completion<RunResult> completion) const {
    return perform(runsRequest(threadId, query), std::move(completion));
}

// Both ids are plain QStrings, so the compiler cannot notice them swapped. The order is thread
// first, then run, in this operation and in the request methods alike.
LLMClient::Handle LLMClient::runRetrieve(const QString& threadId, const QString& runId,
                                         Completion<RunResult> completion) const {
    return perform(runRetrieveRequest(threadId, runId), std::move(completion));
}

LLMClient::Handle LLMClient::runRetrieveSteps(const QString& threadId, const QString& runId,
                                              const std::optional<QString>& before,
                                              Completion<RunRetrieveStepsResult> completion) const {
    return perform(runRetrieveStepsRequest(threadId, runId, before), std::move(completion));
}

LLMClient::Handle LLMClient::runSubmitToolOutputs(const QString& threadId, const QString& runId,
                                                  const RunToolOutputsQuery& query,
                                                  Completion<RunResult> completion) const {
    return perform(runSubmitToolOutputsRequest(threadId, runId, query), std::move(completion));
}

// Here the cursor has no default value, unlike in threadsMessagesRequest(); pass std::nullopt to
// list without one.
LLMClient::Handle LLMClient::threadsMessages(const QString& threadId,
                                             const std::optional<QString>& before,
                                             Completion<ThreadsMessagesResult> completion) const {
    return perform(threadsMessagesRequest(threadId, before), std::move(completion));
}

LLMClient::Handle
LLMClient::threadsAddMessage(const QString& threadId, const MessageQuery& query,
                             Completion<ThreadAddMessageResult> completion) const {
    return perform(threadsAddMessageRequest(threadId, query), std::move(completion));
}

LLMClient::Handle LLMClient::files(const FilesQuery& query,
                                   Completion<FilesResult> completion) const {
    return perform(filesRequest(query), std::move(completion));
}

} // namespace quillmar
