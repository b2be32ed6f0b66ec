#pragma once

#include "llm/chat/ChatQuery.h"
#include "llm/chat/ChatResult.h"
#include "llm/chat/ChatStreamResult.h"
#include "llm/chat/ModelRecords.h"
#include "llm/client/Client.h"
#include "llm/client/JSONRequest.h"
#include "llm/client/LLMClientConfiguration.h"
#include "llm/client/ResponsesEndpoint.h"
#include "llm/client/StreamingClient.h"

#include <functional>
#include <memory>

namespace quillmar {

// The entry point of the LLM client for one OpenAI-style service: its
// settings, a completion-handler client and a streaming client that share
// the middlewares, and the Responses endpoint over both. Every operation
// returns a cancellable handle at once and reports through its handlers
// (on the client queue; a request that cannot be built reports on the
// caller's thread before returning). Immutable after construction, so one
// facade may be used from several threads.
class LLMClient {
public:
    using Configuration = LLMClientConfiguration;

    // The standard settings of the public OpenAI API with this token.
    explicit LLMClient(const QString& apiToken);
    explicit LLMClient(Configuration configuration, LLMClientMiddlewares middlewares = {});

    const Configuration& configuration() const { return configuration_; }
    const Client& client() const { return *client_; }
    const ResponsesEndpointProtocol& responses() const { return *responses_; }

    // The requests, for callers that send them through `client()`.
    JSONRequest<ChatResult> chatCompletionsRequest(const ChatQuery& query) const;
    JSONRequest<ModelResult> modelRequest(const ModelQuery& query) const;
    JSONRequest<ModelsResult> modelsRequest() const;

    std::shared_ptr<CancellableRequest>
    chats(const ChatQuery& query, std::function<void(ClientResult<ChatResult>)> completion) const;
    // Streams a copy of the query with its stream flag set; the caller's
    // query is not changed.
    std::shared_ptr<CancellableRequest> chatsStream(const ChatQuery& query,
                                                    StreamResultHandler<ChatStreamResult> onResult,
                                                    StreamCompletion completion = {}) const;
    std::shared_ptr<CancellableRequest>
    model(const ModelQuery& query, std::function<void(ClientResult<ModelResult>)> completion) const;
    std::shared_ptr<CancellableRequest>
    models(std::function<void(ClientResult<ModelsResult>)> completion) const;

private:
    QUrl endpointURL(const QString& path) const;

    Configuration configuration_;
    std::shared_ptr<const Client> client_;
    std::shared_ptr<StreamingClient> streamingClient_;
    std::shared_ptr<const ResponsesEndpoint> responses_;
};

} // namespace quillmar
