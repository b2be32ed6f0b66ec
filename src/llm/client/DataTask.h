#pragma once

#include "llm/client/TransportError.h"
#include "llm/client/URLRequest.h"

#include <QByteArray>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QNetworkReply;
class QTimer;

namespace quillmar {

class DataTask;

// Receives what one transfer delivers, on the client queue (ClientQueue), in
// this order: the response once (before any byte), the body in chunks as they
// arrive, and the end exactly once. A transfer that never got a response ends
// without the first two.
class DataTaskDelegate {
public:
    enum class ResponseDisposition { Allow, Cancel };

    virtual ~DataTaskDelegate() = default;
    // Cancel ends the transfer at once, as cancelled.
    virtual ResponseDisposition didReceiveResponse(DataTask& task, const URLResponse& response) = 0;
    virtual void didReceiveData(DataTask& task, const QByteArray& data) = 0;
    virtual void didComplete(DataTask& task, const std::optional<TransportError>& error) = 0;
};

// One HTTP transfer on the client's network manager, which lives on the
// client queue's thread. Only http and https URLs are fetched; anything else
// ends as an invalid URL without touching the network. An HTTP status of any
// value is an answer, not an error. TLS errors are never ignored.
//
// A redirect is followed only within the origin of the request's URL: one to
// another origin ends the transfer as a refused redirect, so the request's
// key never reaches that server (SameOriginRedirects).
//
// The time-out is an idle time-out, as the request's `timeoutInterval` says:
// it restarts with every byte sent or received, and its expiry ends the
// transfer as timed out, which is kept apart from our own cancel.
//
// The task keeps itself and its delegate alive while it runs and lets go of
// both once it has ended.
class DataTask : public std::enable_shared_from_this<DataTask> {
public:
    using Completion =
        std::function<void(std::optional<QByteArray> data, std::optional<URLResponse> response,
                           std::optional<TransportError> error)>;

    static std::shared_ptr<DataTask> make(URLRequest request,
                                          std::shared_ptr<DataTaskDelegate> delegate);
    // A task that collects the whole body and calls the completion once, on
    // the client queue: with the body (present whenever a response came) and
    // the response, or with the error.
    static std::shared_ptr<DataTask> make(URLRequest request, Completion completion);

    ~DataTask();

    const URLRequest& originalRequest() const { return request_; }

    // Starts the transfer. Callable from any thread; the work is queued.
    void resume();
    // Ends a running transfer with reason. For the delegate's callbacks, on
    // the client queue.
    void fail(TransportError reason);
    // Ends the transfer as cancelled. Callable from any thread at any time:
    // before the start (the task then ends as cancelled when it starts) or
    // after the end (no effect).
    void cancel();

private:
    enum class State { Idle, Running, Finished };

    DataTask(URLRequest request, std::shared_ptr<DataTaskDelegate> delegate);

    void start();
    void restartTimer();
    bool deliverResponse();
    void readAvailable();
    void replyFinished();
    void abortAs(TransportError reason);
    void finish(std::optional<TransportError> error);

    URLRequest request_;
    std::shared_ptr<DataTaskDelegate> delegate_;
    std::shared_ptr<DataTask> self_;
    std::atomic<bool> cancelRequested_ = false;
    // The fields below are touched on the client queue only.
    State state_ = State::Idle;
    QNetworkReply* reply_ = nullptr;
    QTimer* timer_ = nullptr;
    bool responseDelivered_ = false;
    std::optional<TransportError> abortReason_;
};

} // namespace quillmar
