/*
 * Turns the user's notification permission into a device token known to the Hub server, and
 * incoming notifications into feed refreshes. A check that finds permission granted asks the
 * platform to register; the token then goes to registerPushToken(), which uploads it, while a
 * failure starts a retry timer with a growing delay. Answers arrive later, so queries and uploads
 * carry ids that are compared before an answer is used. A received notification records its
 * message and reloads the feed; a clicked one remembers the wanted message before a reload.
 */
#include "hub/HubNotificationPayload.h"
#include "hub/HubReply.h"
#include "hub/HubService.h"
#include "hub/HubText.h"
#include "platform/core/ApplicationIdentity.h"
#include "storage/Logger.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <nlohmann/json.hpp>

namespace quillmar {

namespace {

// The push environment the token belongs to. Linux applications carry no
// signing entitlements or bundle keys to name another one.
QString pushEnvironment() {
    return QStringLiteral("production");
}

} // namespace

// Runs one query at a time: a set notificationSettingsRequestID_ means an answer is still due, and
// further calls return at once.
void HubService::checkNotificationSettings() {
    if (!started_ || !notificationsEnabled_ || notificationSettingsRequestID_)
        return;
    const QUuid query = QUuid::createUuid();
    // Stored before the query starts, because an answer delivered from within the call would
    // otherwise find no matching id and be dropped.
    notificationSettingsRequestID_ = query;
    notifications_->authorizationStatus(
        [self = QPointer(this), query](HubAuthorizationStatus status) {
            // The answer may come on another thread; this moves the work to the service's own
            // thread, where the members are used.
            QMetaObject::invokeMethod(self, [self, query, status] {
                // Drops an answer that arrives after the service stopped or that belongs to an
                // earlier query.
                if (!self || !self->started_ || self->notificationSettingsRequestID_ != query)
                    return;
                self->notificationSettingsRequestID_.reset();
                switch (status) {
                case HubAuthorizationStatus::authorized:
                case HubAuthorizationStatus::provisional:
                    self->loggedNotificationDenial_ = false;
                    self->requestRemoteRegistration();
                    break;
                case HubAuthorizationStatus::notDetermined:
                    // The flag is set before asking, so repeated checks while the status is still
                    // undetermined do not prompt again.
                    if (!self->authorizationRequested_) {
                        self->authorizationRequested_ = true;
                        self->notifications_->requestAuthorization(
                            [self](bool granted, std::optional<long long> errorCode) {
                                QMetaObject::invokeMethod(self, [self, granted, errorCode] {
                                    if (!self)
                                        return;
                                    if (errorCode) {
                                        Logger::console(
                                            QStringLiteral("[Hub] Notification authorization "
                                                           "request failed (error code %1).")
                                                .arg(*errorCode));
                                    } else if (granted) {
                                        self->loggedNotificationDenial_ = false;
                                        // The service may have been stopped or notifications
                                        // switched off while the user was deciding.
                                        if (self->started_ && self->notificationsEnabled_)
                                            self->requestRemoteRegistration();
                                    } else if (!self->loggedNotificationDenial_) {
                                        self->loggedNotificationDenial_ = true;
                                        Logger::console(QStringLiteral(
                                            "[Hub] Notification permission is denied; push alerts "
                                            "are disabled."));
                                    }
                                });
                            });
                    }
                    break;
                // Without permission a retry is pointless, so the timer stops and the delay
                // returns to its first value for a later grant. The denial is logged once, until a
                // grant clears the flag.
                case HubAuthorizationStatus::denied:
                    self->cancelRegistrationRetry();
                    self->registrationNeedsRetry_ = false;
                    self->registrationRetryDelay_ = self->timings_.firstRegistrationRetryDelay;
                    if (!self->loggedNotificationDenial_) {
                        self->loggedNotificationDenial_ = true;
                        Logger::console(QStringLiteral(
                            "[Hub] Notification permission is denied; push alerts are disabled."));
                    }
                    break;
                case HubAuthorizationStatus::other:
                    self->cancelRegistrationRetry();
                    self->registrationNeedsRetry_ = false;
                    self->registrationRetryDelay_ = self->timings_.firstRegistrationRetryDelay;
                    break;
                }
            });
        });
}

// Replaces a waiting retry with an attempt made now. With the network down it only leaves
// registrationNeedsRetry_ set and does not call the platform.
void HubService::requestRemoteRegistration() {
    if (!started_ || !notificationsEnabled_)
        return;
    cancelRegistrationRetry();
    if (networkAvailable_ == false) {
        registrationNeedsRetry_ = true;
        return;
    }
    notifications_->registerForRemoteNotifications();
}

// Takes a fresh token, for example the bytes 0A FF as "0aff", and ends the retry cycle. The new
// registration id marks even an identical token as new. If an older upload is still running,
// uploadPushToken() returns at once and tokenUploadEnded() sends this token afterwards.
void HubService::registerPushToken(const QByteArray& token) {
    const QString text = hexByteStrings(token).join(QString());
    cancelRegistrationRetry();
    registrationNeedsRetry_ = false;
    registrationRetryDelay_ = timings_.firstRegistrationRetryDelay;
    pushRegistrationID_ = QUuid::createUuid();
    tokenUploaded_ = false;
    pushToken_ = text;
    uploadPushToken();
}

void HubService::handleRegistrationFailure(long long errorCode) {
    Logger::console(QStringLiteral("[Hub] Remote notification registration failed (error code %1).")
                        .arg(errorCode));
    if (started_) {
        registrationNeedsRetry_ = true;
        scheduleRegistrationRetry();
    }
}

// Starts the timer with the current delay and then doubles the delay up to the maximum. With a
// first delay of 5 s and a maximum of 30 s the waits would be 5, 10, 20, 30 and 30 s. A timer
// already running keeps its time, and the delay does not grow.
void HubService::scheduleRegistrationRetry() {
    if (!started_ || networkAvailable_ == false || registrationRetryWork_.isActive())
        return;
    registrationRetryWork_.start(registrationRetryDelay_);
    registrationRetryDelay_ =
        std::min(registrationRetryDelay_ * 2, timings_.maximumRegistrationRetryDelay);
}

void HubService::cancelRegistrationRetry() {
    registrationRetryWork_.stop();
}

// Clearing the request id makes tokenUploadEnded() ignore a late end of this reply. The token
// itself stays, so uploadPushToken() can send it again.
void HubService::cancelTokenUpload() {
    dropReply(tokenUploadTask_, this);
    tokenUploadTask_.clear();
    tokenUploadRequestID_.reset();
}

void HubService::uploadPushToken() {
    if (!started_ || !notificationsEnabled_ || !pushToken_)
        return;
    if (tokenUploaded_ || tokenUploadTask_)
        return;
    QNetworkRequest request = makeRequest(QStringLiteral("push-token"));
    request.setRawHeader("Content-Type", "application/json");
    const nlohmann::ordered_json body{
        {"token", pushToken_->toStdString()},
        {"environment", pushEnvironment().toStdString()},
        {"bundle_id", QString(ApplicationIdentity::identifier).toStdString()},
    };
    const QUuid requestID = QUuid::createUuid();
    // The registration id and token are copied, since both members may change before the reply
    // ends.
    const QUuid registrationID = pushRegistrationID_;
    const QString token = *pushToken_;
    tokenUploadRequestID_ = requestID;
    QNetworkReply* reply = session().put(request, QByteArray::fromStdString(body.dump()));
    tokenUploadTask_ = reply;
    connect(reply, &QNetworkReply::finished, this, [=, this] {
        reply->deleteLater();
        tokenUploadEnded(reply, requestID, registrationID, token);
    });
}

// Compares the finished upload with the present registration to decide whether the server knows
// the current token. An upload that was cancelled or replaced no longer matches the request id and
// changes nothing.
void HubService::tokenUploadEnded(QNetworkReply* reply, const QUuid& requestID,
                                  const QUuid& registrationID, const QString& token) {
    if (tokenUploadRequestID_ != requestID)
        return;
    // Must be cleared before uploadPushToken() is called below, which returns while a task is set.
    tokenUploadTask_.clear();
    tokenUploadRequestID_.reset();
    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Zero stands for no HTTP answer. A 404 has a content error of 200 or more and is judged by
    // its status, whereas a connection lost after a 200 header has a code below 200 and counts as
    // a failed transfer.
    const int status = statusValue.isValid() ? statusValue.toInt() : 0;
    // Content errors come with their status; only failures of the transfer count as errors.
    const bool transportFailed = reply->error() != QNetworkReply::NoError &&
                                 (!statusValue.isValid() || reply->error() < 200);
    if (!transportFailed && status >= 200 && status <= 299) {
        if (pushToken_ == token && pushRegistrationID_ == registrationID) {
            tokenUploaded_ = true;
            return;
        }
        // The server accepted a token that has been superseded, so the current one follows at
        // once.
        tokenUploaded_ = false;
        uploadPushToken();
        return;
    }
    Logger::console(QStringLiteral("[Hub] APNs token upload failed (HTTP %1, error code %2); "
                                   "registration will retry automatically.")
                        .arg(status)
                        .arg(transportFailed ? static_cast<int>(reply->error()) : 0));
    // After a failure another upload starts here only for a newer registration; repeating the same
    // one at once could loop against a failing server.
    if (pushRegistrationID_ != registrationID)
        uploadPushToken();
}

// The arrival is recorded before loading, and the load runs even when the payload has no message
// id.
void HubService::handleRemoteNotification(const QVariantMap& payload) {
    const std::optional<QString> categoryID = HubNotificationPayload::categoryID(payload);
    if (const std::optional<qint64> messageID = HubNotificationPayload::messageID(payload))
        recordArrival(*messageID, categoryID);
    loadLatestMessages();
}

void HubService::notificationWillPresent(const QVariantMap& payload) {
    handleRemoteNotification(payload);
}

void HubService::notificationClicked(const QVariantMap& payload) {
    openHubForNotification(HubNotificationPayload::messageID(payload));
}

// Prepares the feed for a clicked notification: it returns to the unfiltered list, since the
// message may lie outside the selected category, and then opens the Hub.
void HubService::openHubForNotification(std::optional<qint64> messageID) {
    // Accepts ids from 1 to largestHubMessageID - 1; 0, negative ids and largestHubMessageID
    // itself leave no pending message.
    pendingNotificationMessageID_ =
        messageID && *messageID >= 1 && *messageID <= largestHubMessageID - 1 ? messageID
                                                                              : std::nullopt;
    if (selectedCategoryID_) {
        applyCategorySelection(std::nullopt);
        postUpdated();
    }
    if (!pendingNotificationMessageID_) {
        loadingNotificationMessageID_.reset();
        isBrowsingHistory_ = false;
    }
    if (onOpenHub_)
        onOpenHub_(messageID);
    // A pending message asks for a load even while another runs; without one, a running load is
    // enough.
    if (pendingNotificationMessageID_ || !isLoading_)
        loadLatestMessages();
}

} // namespace quillmar
