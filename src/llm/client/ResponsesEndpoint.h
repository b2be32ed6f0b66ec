#pragma once

#include "llm/client/CancellableRequest.h"
#include "llm/client/Client.h"
#include "llm/client/JSONRequest.h"
#include "llm/client/StreamingClient.h"
#include "llm/responses/CreateModelResponseQuery.h"
#include "llm/responses/ResponseObject.h"
#include "llm/responses/ResponseStreamEvent.h"

#include <functional>
#include <memory>

namespace quillmar {

// The vendor's Responses API: "POST /responses", answered with one response
// object or, streamed, with Responses events.
class ResponsesEndpointProtocol {
public:
    virtual ~ResponsesEndpointProtocol() = default;

    // Posts the query unchanged (its stream flag is not looked at) and
    // completes once with the decoded response object or the error.
    virtual std::shared_ptr<CancellableRequest> createResponse(
        const responses::CreateModelResponseQuery& query,
        std::function<void(ClientResult<responses::ResponseObject>)> completion) const = 0;

    // Streams the answer of a query whose `stream` is true. A query that does
    // not ask for streaming (false or absent) sends nothing: `completion` is
    // called at once, before the call returns, with
    // invalidQueryExpectedStreamTrue, `onResult` never, and the handle does
    // nothing. The flag is never set here.
    virtual std::shared_ptr<CancellableRequest>
    createResponseStreaming(const responses::CreateModelResponseQuery& query,
                            StreamResultHandler<responses::ResponseStreamEvent> onResult,
                            StreamCompletion completion = {}) const = 0;
};

class ResponsesEndpoint final : public ResponsesEndpointProtocol {
public:
    ResponsesEndpoint(std::shared_ptr<const Client> client,
                      std::shared_ptr<StreamingClient> streamingClient,
                      LLMClientConfiguration configuration)
        : client_(std::move(client))
        , streamingClient_(std::move(streamingClient))
        , configuration_(std::move(configuration)) {}

    std::shared_ptr<CancellableRequest> createResponse(
        const responses::CreateModelResponseQuery& query,
        std::function<void(ClientResult<responses::ResponseObject>)> completion) const override;
    std::shared_ptr<CancellableRequest>
    createResponseStreaming(const responses::CreateModelResponseQuery& query,
                            StreamResultHandler<responses::ResponseStreamEvent> onResult,
                            StreamCompletion completion = {}) const override;

    // The request of every form: the query as JSON to "/responses".
    JSONRequest<responses::ResponseObject>
    createResponseRequest(const responses::CreateModelResponseQuery& query) const;

private:
    std::shared_ptr<const Client> client_;
    std::shared_ptr<StreamingClient> streamingClient_;
    LLMClientConfiguration configuration_;
};

} // namespace quillmar
