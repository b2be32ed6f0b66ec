#pragma once

#include "llm/client/ClientError.h"
#include "llm/client/DataTask.h"
#include "llm/client/LLMClientMiddleware.h"
#include "llm/client/StreamInterpreter.h"

#include <functional>
#include <memory>
#include <optional>

namespace quillmar {

// The delegate of one streamed transfer, on the client queue. It judges the
// status, passes every chunk through the middlewares to the interpreter and
// reports the end:
// - 500 and above: one `onProcessingError` with the status error, and the
//   transfer is refused (it ends as cancelled); no chunk is interpreted.
// - 400 to 499: the body is an error answer, not an event stream. It is
//   collected whole and, when the transfer ends, `onComplete` is called once
//   with the vendor's error body, or with an APIError holding the whole body
//   text (type "error") when the body is not one.
// - anything else: chunks go to the interpreter as they arrive.
// `onComplete` is called exactly once, with the transfer's error if it had one.
// An error body or an unfinished line or event that outgrows PeerBufferLimit
// ends the transfer as too large.
class StreamingSessionCore : public DataTaskDelegate {
public:
    std::function<void(ClientError)> onProcessingError;
    std::function<void(std::optional<ClientError>)> onComplete;

    explicit StreamingSessionCore(LLMClientMiddlewares middlewares)
        : middlewares_(std::move(middlewares)) {}

    ResponseDisposition didReceiveResponse(DataTask& task, const URLResponse& response) override;
    void didReceiveData(DataTask& task, const QByteArray& data) override;
    void didComplete(DataTask& task, const std::optional<TransportError>& error) override;

protected:
    virtual void interpret(const QByteArray& data) = 0;
    virtual qsizetype bufferedBytes() const = 0;

private:
    LLMClientMiddlewares middlewares_;
    int httpCode_ = 0;
    QByteArray errorBody_;
};

template <class Result> class StreamingSession final : public StreamingSessionCore {
public:
    std::function<void(Result)> onReceiveContent;

    StreamingSession(std::shared_ptr<StreamInterpreter<Result>> interpreter,
                     LLMClientMiddlewares middlewares)
        : StreamingSessionCore(std::move(middlewares))
        , interpreter_(std::move(interpreter)) {}

    StreamInterpreter<Result>& interpreter() { return *interpreter_; }

protected:
    void interpret(const QByteArray& data) override { interpreter_->processData(data); }
    qsizetype bufferedBytes() const override { return interpreter_->bufferedBytes(); }

private:
    std::shared_ptr<StreamInterpreter<Result>> interpreter_;
};

} // namespace quillmar
