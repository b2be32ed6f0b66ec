/*
 * Runs an HTTP transfer on the client queue as a state machine that goes from Idle through Running
 * to Finished. resume() and cancel() leave their work to the queue, where start() creates the
 * reply and connects its signals to readAvailable(), restartTimer() and replyFinished(). Once
 * there is a reply, an early stop goes through abortAs(), which keeps the first reason given.
 * Every end passes through finish(), which lets go of the reply and then tells the delegate. The
 * completion form takes the same path with a delegate that gathers the body.
 */
#include "llm/client/DataTask.h"

#include "llm/client/ClientQueue.h"
#include "llm/client/SameOriginRedirects.h"
#include "platform/core/BoundedBody.h"
#include "platform/core/PeerBufferLimit.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace quillmar {

namespace {

// The one network manager, created on the client queue on first use and
// deleted with the queue's context.
QNetworkAccessManager& networkManager() {
    // The manager belongs to the thread that creates it, so the first call must already be on the
    // queue.
    Q_ASSERT(ClientQueue::shared().isCurrent());
    static QNetworkAccessManager* manager =
        new QNetworkAccessManager(ClientQueue::shared().context());
    return *manager;
}

bool isFetchable(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

// Whether the reply's error only restates its HTTP status (4xx, 5xx), which
// makes the answer a normal one.
bool isStatusError(QNetworkReply::NetworkError error) {
    // Relies on the order of Qt's error values: ContentAccessDenied is 201, and a 404 gives
    // ContentNotFoundError, 203. The two protocol errors lie above 201 as well but do not stem
    // from a status, so they are taken out first.
    switch (error) {
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolFailure:
        return false;
    default:
        return error >= QNetworkReply::ContentAccessDenied;
    }
}

// Used only when abortReason_ is unset, so our own time-outs and refusals keep their kind and need
// not be told apart here.
TransportError transportError(QNetworkReply::NetworkError error, const QString& detail) {
    using Kind = TransportError::Kind;
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return {Kind::CannotConnect, detail};
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProtocolFailure:
        return {Kind::ConnectionLost, detail};
    case QNetworkReply::TimeoutError:
        return {Kind::TimedOut, detail};
    case QNetworkReply::OperationCanceledError:
        return {Kind::Cancelled, detail};
    case QNetworkReply::SslHandshakeFailedError:
        return {Kind::SecureConnectionFailed, detail};
    case QNetworkReply::ProtocolUnknownError:
        return {Kind::InvalidURL, detail};
    default:
        return {Kind::Other, detail};
    }
}

// Collects a whole answer for the completion form.
class CollectingDelegate final : public DataTaskDelegate {
public:
    explicit CollectingDelegate(DataTask::Completion completion)
        : completion_(std::move(completion)) {}

    ResponseDisposition didReceiveResponse(DataTask&, const URLResponse& response) override {
        response_ = response;
        return ResponseDisposition::Allow;
    }
    void didReceiveData(DataTask& task, const QByteArray& data) override {
        // When the body refuses more bytes the transfer fails, and didComplete() runs before
        // fail() returns.
        if (!body_.append(data))
            task.fail({TransportError::Kind::ResponseTooLarge, {}});
    }
    void didComplete(DataTask&, const std::optional<TransportError>& error) override {
        // On an error the bytes gathered so far are dropped, but a response that came is still
        // passed on. An answer without a body gives an empty array, not an absent one.
        if (error)
            completion_(std::nullopt, response_, error);
        else
            completion_(response_ ? std::optional(body_.data()) : std::nullopt, response_,
                        std::nullopt);
    }

private:
    DataTask::Completion completion_;
    std::optional<URLResponse> response_;
    BoundedBody body_{PeerBufferLimit::bytes()};
};

} // namespace

DataTask::DataTask(URLRequest request, std::shared_ptr<DataTaskDelegate> delegate)
    : request_(std::move(request))
    , delegate_(std::move(delegate)) {}

DataTask::~DataTask() = default;

std::shared_ptr<DataTask> DataTask::make(URLRequest request,
                                         std::shared_ptr<DataTaskDelegate> delegate) {
    return std::shared_ptr<DataTask>(new DataTask(std::move(request), std::move(delegate)));
}

std::shared_ptr<DataTask> DataTask::make(URLRequest request, Completion completion) {
    return make(std::move(request), std::make_shared<CollectingDelegate>(std::move(completion)));
}

void DataTask::resume() {
    // The closure holds the task until start() sets self_, so the caller may drop its handle at
    // once.
    ClientQueue::shared().dispatch([self = shared_from_this()] { self->start(); });
}

void DataTask::cancel() {
    // The queued abort does nothing to a task that is still Idle, so this flag is what makes a
    // later start() end as cancelled.
    cancelRequested_ = true;
    ClientQueue::shared().dispatch([self = shared_from_this()] {
        self->abortAs({TransportError::Kind::Cancelled, {}});
    });
}

void DataTask::fail(TransportError reason) {
    Q_ASSERT(ClientQueue::shared().isCurrent());
    abortAs(std::move(reason));
}

void DataTask::start() {
    // A repeated resume() stops here.
    if (state_ != State::Idle)
        return;
    state_ = State::Running;
    // The task owns itself from here on; finish() gives this up, so every path below must reach
    // it.
    self_ = shared_from_this();
    if (cancelRequested_) {
        finish(TransportError{TransportError::Kind::Cancelled, {}});
        return;
    }
    if (!isFetchable(request_.url)) {
        finish(TransportError{TransportError::Kind::InvalidURL, request_.url.toString()});
        return;
    }

    QNetworkRequest networkRequest(request_.url);
    for (const auto& [name, value] : request_.headers)
        networkRequest.setRawHeader(name, value);
    SameOriginRedirects::prepare(networkRequest);
    reply_ = networkManager().sendCustomRequest(networkRequest, request_.method,
                                                request_.body.value_or(QByteArray()));
    SameOriginRedirects::guard(reply_, request_.url, [this](const QUrl& target) {
        abortAs({TransportError::Kind::RedirectRefused, target.toString()});
    });
    // The interval is in seconds: 1.5 becomes 1500 ms. At zero or less timer_ stays null and there
    // is no idle limit. As a child of the reply, the timer is deleted with it.
    if (request_.timeoutInterval > 0) {
        timer_ = new QTimer(reply_);
        timer_->setSingleShot(true);
        timer_->setInterval(std::chrono::milliseconds(qint64(request_.timeoutInterval * 1000)));
        QObject::connect(timer_, &QTimer::timeout, reply_, [this] {
            abortAs({TransportError::Kind::TimedOut, {}});
        });
        timer_->start();
    }
    // These handlers hold a bare `this`, which self_ keeps valid until finish() disconnects them.
    QObject::connect(reply_, &QNetworkReply::readyRead, reply_, [this] { readAvailable(); });
    QObject::connect(reply_, &QNetworkReply::uploadProgress, reply_, [this] { restartTimer(); });
    QObject::connect(reply_, &QNetworkReply::finished, reply_, [this] { replyFinished(); });
}

void DataTask::restartTimer() {
    // Starting a running QTimer begins its full interval anew.
    if (timer_)
        timer_->start();
}

// Hands the response to the delegate once, when the first byte or the end
// arrives; returns false when the delegate refused it (the task has ended).
bool DataTask::deliverResponse() {
    if (responseDelivered_)
        return true;
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return true;
    responseDelivered_ = true;
    URLResponse response;
    response.url = reply_->url();
    response.statusCode = status.toInt();
    for (const auto& pair : reply_->rawHeaderPairs())
        response.headers.append(pair);
    if (delegate_->didReceiveResponse(*this, response) ==
        DataTaskDelegate::ResponseDisposition::Cancel) {
        abortAs({TransportError::Kind::Cancelled, {}});
        return false;
    }
    return true;
}

void DataTask::readAvailable() {
    // Once a reason is set, bytes that still arrive are ignored and the delegate hears only the
    // end.
    if (state_ != State::Running || abortReason_)
        return;
    restartTimer();
    // After a refusal reply_ is already null and must not be read.
    if (!deliverResponse())
        return;
    const QByteArray data = reply_->readAll();
    if (!data.isEmpty())
        delegate_->didReceiveData(*this, data);
}

void DataTask::replyFinished() {
    if (state_ != State::Running)
        return;
    // Our own reason goes first, since an aborted reply would only report a cancelled operation.
    if (abortReason_) {
        finish(*abortReason_);
        return;
    }
    const QNetworkReply::NetworkError error = reply_->error();
    // A 404 has a status and a status error, so it is an answer. A connection lost midway through
    // a 200 has a status too, but RemoteHostClosedError makes it a failure.
    const bool answered = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() &&
                          (error == QNetworkReply::NoError || isStatusError(error));
    if (!answered) {
        finish(transportError(error, reply_->errorString()));
        return;
    }
    // Fetches what is still unread, and delivers the response of an answer that had no body.
    readAvailable();
    // The delegate may have ended the task during that last read, and finish() must not run twice:
    // delegate_ is empty after the first.
    if (state_ == State::Running)
        finish(std::nullopt);
}

void DataTask::abortAs(TransportError reason) {
    if (state_ != State::Running || abortReason_)
        return;
    // Must be set before abort(), because replyFinished() reads it from inside that call.
    abortReason_ = reason;
    // An unfinished reply reports finished from inside abort(), which ends the
    // task and lets go of it; a finished one (a refused response at its end)
    // stays silent. Either way the task must outlive this call.
    const auto keepAlive = shared_from_this();
    if (reply_ && !reply_->isFinished())
        reply_->abort();
    if (state_ == State::Running)
        finish(std::move(reason));
}

void DataTask::finish(std::optional<TransportError> error) {
    // Set before the delegate is told, so a fail() from within didComplete() returns without
    // effect.
    state_ = State::Finished;
    if (reply_) {
        // Only our handlers, which all have the reply as their context: an
        // abort() reports finished before it tells the network thread to drop
        // the transfer, through a connection of the reply's own that must
        // stay, or the vendor's connection would stay open.
        QObject::disconnect(reply_, nullptr, reply_, nullptr);
        if (timer_)
            timer_->stop();
        // Deferred, because this may be running inside one of the reply's own signals.
        reply_->deleteLater();
        reply_ = nullptr;
        timer_ = nullptr;
    }
    // Moving both into locals ends the task's hold on itself, yet keeps task and delegate alive
    // until didComplete() returns.
    const auto delegate = std::move(delegate_);
    const auto keepAlive = std::move(self_);
    delegate->didComplete(*this, error);
}

} // namespace quillmar
