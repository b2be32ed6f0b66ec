/*
 * Builds one kind of POST request for both forms of the call and hands it to the plain or the
 * streaming client; the query's own stream flag, checked first for streaming, is what tells them
 * apart.
 */
#include "llm/client/ResponsesEndpoint.h"

#include "llm/client/URLBuilder.h"

namespace quillmar {

JSONRequest<responses::ResponseObject>
ResponsesEndpoint::createResponseRequest(const responses::CreateModelResponseQuery& query) const {
    return makeJSONRequest<responses::ResponseObject>(
        query, DefaultURLBuilder(configuration_, QStringLiteral("/responses")).buildURL(), "POST");
}

std::shared_ptr<CancellableRequest> ResponsesEndpoint::createResponse(
    const responses::CreateModelResponseQuery& query,
    std::function<void(ClientResult<responses::ResponseObject>)> completion) const {
    return client_->performRequest(createResponseRequest(query), std::move(completion));
}

std::shared_ptr<CancellableRequest> ResponsesEndpoint::createResponseStreaming(
    const responses::CreateModelResponseQuery& query,
    StreamResultHandler<responses::ResponseStreamEvent> onResult,
    StreamCompletion completion) const {
    // An empty optional also compares unequal to true, so an absent flag is refused like false.
    if (query.stream != true) {
        // The completion defaults to an empty function, and calling one would throw.
        if (completion)
            completion(ClientError(CreateResponseError{}));
        return std::make_shared<NoOpCancellableRequest>();
    }
    return streamingClient_->performModelResponseStreamingRequest(
        createResponseRequest(query), std::move(onResult), std::move(completion));
}

} // namespace quillmar
