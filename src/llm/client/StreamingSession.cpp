#include "llm/client/StreamingSession.h"

#include "llm/client/ResponseDecoding.h"
#include "platform/core/PeerBufferLimit.h"

namespace quillmar {

namespace {

ClientError errorAnswer(const QByteArray& body) {
    if (auto error = decodeErrorResponse(body))
        return std::move(*error);
    return APIError{QString::fromUtf8(body), QStringLiteral("error"), std::nullopt, std::nullopt};
}

} // namespace

DataTaskDelegate::ResponseDisposition
StreamingSessionCore::didReceiveResponse(DataTask&, const URLResponse& response) {
    if (response.statusCode >= 500) {
        if (onProcessingError)
            onProcessingError(LLMClientError::statusError(response, response.statusCode));
        return ResponseDisposition::Cancel;
    }
    if (response.statusCode >= 400)
        httpCode_ = response.statusCode;
    return ResponseDisposition::Allow;
}

void StreamingSessionCore::didReceiveData(DataTask& task, const QByteArray& data) {
    QByteArray chunk = data;
    for (const auto& middleware : middlewares_)
        chunk = middleware->interceptStreamingData(task.originalRequest(), std::move(chunk));
    if (httpCode_ >= 400)
        errorBody_ += chunk;
    else
        interpret(chunk);
    if (errorBody_.size() > PeerBufferLimit::bytes() || bufferedBytes() > PeerBufferLimit::bytes())
        task.fail({TransportError::Kind::ResponseTooLarge, {}});
}

void StreamingSessionCore::didComplete(DataTask&, const std::optional<TransportError>& error) {
    if (!onComplete)
        return;
    if (error)
        onComplete(ClientError(*error));
    else if (httpCode_ >= 400)
        onComplete(errorAnswer(errorBody_));
    else
        onComplete(std::nullopt);
}

} // namespace quillmar
