/*
 * Carries a request from building to its completion. prepare() returns the request both as built
 * and as the middlewares left it, and send() transfers the second form. performRaw() joins the two
 * and turns a build failure into an immediate completion.
 */
#include "llm/client/Client.h"

#include "llm/client/DataTask.h"

namespace quillmar {

std::expected<PreparedRequest, ClientError>
Client::prepare(const URLRequestBuildable& request) const {
    auto built = request.build(configuration_);
    if (!built)
        return std::unexpected(std::move(built.error()));
    // A copy, because the built form is returned beside the one the middlewares may change.
    URLRequest sent = *built;
    for (const auto& middleware : middlewares_)
        sent = middleware->intercept(std::move(sent));
    return PreparedRequest{std::move(*built), std::move(sent)};
}

std::shared_ptr<CancellableRequest>
Client::send(const PreparedRequest& request, const URLRequest& shown,
             std::function<void(ClientResult<QByteArray>)> completion) const {
    const auto task = DataTask::make(
        request.sent, [completion = std::move(completion), middlewares = middlewares_,
                       shown](std::optional<QByteArray> data, std::optional<URLResponse> response,
                              std::optional<TransportError> error) {
            // This comes before the error check, so failed transfers pass through it too, perhaps
            // without data; what it returns is then dropped.
            auto intercepted = interceptResponse(middlewares, std::move(response), shown, data);
            if (error) {
                completion(std::unexpected(ClientError(std::move(*error))));
                return;
            }
            if (!intercepted)
                intercepted = std::move(data);
            // An empty body still counts as data: the optional is set, so it goes on to the
            // completion.
            if (!intercepted) {
                completion(std::unexpected(ClientError(LLMClientError::emptyData())));
                return;
            }
            completion(std::move(*intercepted));
        });
    task->resume();
    return std::make_shared<URLSessionTaskCanceller>(task);
}

std::shared_ptr<CancellableRequest>
Client::performRaw(const URLRequestBuildable& request,
                   std::function<void(ClientResult<QByteArray>)> completion) const {
    auto prepared = prepare(request);
    if (!prepared) {
        completion(std::unexpected(std::move(prepared.error())));
        return std::make_shared<NoOpCancellableRequest>();
    }
    // This client shows the middlewares the request as it was sent.
    return send(*prepared, prepared->sent, std::move(completion));
}

} // namespace quillmar
