#include "llm/client/Client.h"

#include "llm/client/DataTask.h"

namespace quillmar {

std::shared_ptr<CancellableRequest>
Client::performRaw(const URLRequestBuildable& request,
                   std::function<void(ClientResult<QByteArray>)> completion) const {
    auto built = request.build(configuration_);
    if (!built) {
        completion(std::unexpected(std::move(built.error())));
        return std::make_shared<NoOpCancellableRequest>();
    }
    URLRequest urlRequest = std::move(*built);
    for (const auto& middleware : middlewares_)
        urlRequest = middleware->intercept(std::move(urlRequest));
    const URLRequest sent = urlRequest;
    const auto task = DataTask::make(
        std::move(urlRequest),
        [completion = std::move(completion), middlewares = middlewares_,
         sent](std::optional<QByteArray> data, std::optional<URLResponse> response,
               std::optional<TransportError> error) {
            auto intercepted = interceptResponse(middlewares, std::move(response), sent, data);
            if (error) {
                completion(std::unexpected(ClientError(std::move(*error))));
                return;
            }
            if (!intercepted)
                intercepted = std::move(data);
            if (!intercepted) {
                completion(std::unexpected(ClientError(LLMClientError::emptyData())));
                return;
            }
            completion(std::move(*intercepted));
        });
    task->resume();
    return std::make_shared<URLSessionTaskCanceller>(task);
}

} // namespace quillmar
