#include "llm/client/LLMClient.h"

#include "llm/client/ClientQueue.h"
#include "llm/client/URLBuilder.h"

namespace quillmar {

LLMClient::LLMClient(const QString& apiToken)
    : LLMClient(Configuration::standard(apiToken)) {}

LLMClient::LLMClient(Configuration configuration, LLMClientMiddlewares middlewares)
    : configuration_(std::move(configuration))
    , client_(std::make_shared<Client>(configuration_, middlewares))
    , streamingClient_(StreamingClient::make(configuration_, std::move(middlewares),
                                             std::make_shared<ClientQueueExecutionSerializer>()))
    , responses_(std::make_shared<ResponsesEndpoint>(client_, streamingClient_, configuration_)) {}

QUrl LLMClient::endpointURL(const QString& path) const {
    return DefaultURLBuilder(configuration_, path).buildURL();
}

JSONRequest<ChatResult> LLMClient::chatCompletionsRequest(const ChatQuery& query) const {
    return makeJSONRequest<ChatResult>(query, endpointURL(QStringLiteral("/chat/completions")),
                                       "POST");
}

JSONRequest<ModelResult> LLMClient::modelRequest(const ModelQuery& query) const {
    return makeJSONRequest<ModelResult>(endpointURL(QStringLiteral("/models/") + query.model),
                                        "GET");
}

JSONRequest<ModelsResult> LLMClient::modelsRequest() const {
    return makeJSONRequest<ModelsResult>(endpointURL(QStringLiteral("/models")), "GET");
}

std::shared_ptr<CancellableRequest>
LLMClient::chats(const ChatQuery& query,
                 std::function<void(ClientResult<ChatResult>)> completion) const {
    return client_->performRequest(chatCompletionsRequest(query), std::move(completion));
}

std::shared_ptr<CancellableRequest>
LLMClient::chatsStream(const ChatQuery& query, StreamResultHandler<ChatStreamResult> onResult,
                       StreamCompletion completion) const {
    ChatQuery streamed = query;
    streamed.stream = true;
    return streamingClient_->performStreamingRequest(
        makeJSONRequest<ChatStreamResult>(std::move(streamed),
                                          endpointURL(QStringLiteral("/chat/completions")), "POST"),
        std::move(onResult), std::move(completion));
}

std::shared_ptr<CancellableRequest>
LLMClient::model(const ModelQuery& query,
                 std::function<void(ClientResult<ModelResult>)> completion) const {
    return client_->performRequest(modelRequest(query), std::move(completion));
}

std::shared_ptr<CancellableRequest>
LLMClient::models(std::function<void(ClientResult<ModelsResult>)> completion) const {
    return client_->performRequest(modelsRequest(), std::move(completion));
}

} // namespace quillmar
