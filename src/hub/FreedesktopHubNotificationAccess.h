#pragma once

#include "hub/HubNotificationAccess.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace quillmar {

// Notification access through the desktop's notification service
// (org.freedesktop.Notifications on the session bus). Notifications count as
// allowed while that service answers, and as denied when there is none.
// Linux has no push service that hands out device tokens, so the registration
// for remote notifications does nothing and no token ever arrives; the token
// logic of the Hub service stays ready for a platform that has one. New
// messages are shown as notifications of our own, and a click on one reaches
// the delegate as a click on a pushed notification would.
class FreedesktopHubNotificationAccess : public QObject, public HubNotificationAccess {
    Q_OBJECT

public:
    // The bus name of the notification service; tests pass their own.
    explicit FreedesktopHubNotificationAccess(
        QString serviceName = QStringLiteral("org.freedesktop.Notifications"));
    ~FreedesktopHubNotificationAccess() override;

    void setDelegate(Delegate delegate) override;
    void authorizationStatus(std::function<void(HubAuthorizationStatus)> completion) override;
    void requestAuthorization(
        std::function<void(bool granted, std::optional<long long> errorCode)> completion) override;
    void registerForRemoteNotifications() override;
    void present(const HubMessage& message) override;

private slots:
    void actionInvoked(uint notificationID, const QString& actionKey);
    void notificationClosed(uint notificationID, uint reason);

private:
    // Calls completion with whether the service answered.
    void probe(std::function<void(bool)> completion);
    void listen();

    QString serviceName_;
    Delegate delegate_;
    bool listening_ = false;
    // Whether the service reads the body as markup, so that a message's text
    // must be escaped to show as it is.
    bool bodyMarkup_ = true;
    // The payloads of the notifications shown and not yet closed, by the
    // service's id.
    QHash<uint, QVariantMap> shown_;
};

} // namespace quillmar
