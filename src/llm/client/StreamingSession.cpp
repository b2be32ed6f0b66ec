#include "llm/client/StreamingSession.h"

#include "llm/client/ResponseDecoding.h"
#include "platform/core/PeerBufferLimit.h"

#include <QCoreApplication>

namespace quillmar {

namespace {

// The vendor's error body; a body of another form is the server's message as
// it stands, and no body at all is told by its status.
ClientError errorAnswer(const QByteArray& body, int statusCode) {
    if (auto error = decodeErrorResponse(body))
        return std::move(*error);
    QString message = QString::fromUtf8(body);
    if (message.trimmed().isEmpty())
        //: Error of an AI request that the server refused without a message; %1 is the HTTP
        //: status code
        message = QCoreApplication::translate("StreamingSession",
                                              "The server refused the request (HTTP status %1).")
                      .arg(statusCode);
    return APIError{message, QStringLiteral("error"), std::nullopt, std::nullopt};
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
        onComplete(errorAnswer(errorBody_, httpCode_));
    else
        onComplete(std::nullopt);
}

} // namespace quillmar
