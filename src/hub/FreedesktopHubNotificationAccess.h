#pragma once

#include "hub/HubNotificationAccess.h"

#include <QString>

namespace quillmar {

// Notification access through the desktop's notification service
// (org.freedesktop.Notifications on the session bus). Notifications count as
// allowed while that service answers, and as denied when there is none.
// Linux has no push service that hands out device tokens, so the registration
// for remote notifications does nothing and no token ever arrives; the token
// logic of the Hub service stays ready for a platform that has one.
class FreedesktopHubNotificationAccess : public HubNotificationAccess {
public:
    // The bus name of the notification service; tests pass their own.
    explicit FreedesktopHubNotificationAccess(
        QString serviceName = QStringLiteral("org.freedesktop.Notifications"));

    void setDelegate(Delegate delegate) override;
    void authorizationStatus(std::function<void(HubAuthorizationStatus)> completion) override;
    void requestAuthorization(
        std::function<void(bool granted, std::optional<long long> errorCode)> completion) override;
    void registerForRemoteNotifications() override;

private:
    // Calls completion with whether the service answered.
    void probe(std::function<void(bool)> completion) const;

    QString serviceName_;
    Delegate delegate_;
};

} // namespace quillmar
