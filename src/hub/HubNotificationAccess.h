#pragma once

#include "hub/HubMessage.h"

#include <QVariantMap>
#include <functional>
#include <optional>

namespace quillmar {

// Whether the desktop lets the application show notifications.
enum class HubAuthorizationStatus { notDetermined, denied, authorized, provisional, other };

// The Hub service's way to the desktop's notification service and to the
// registration for remote notifications. Answers may come on any thread; the
// service hops to the main thread before it acts on them.
class HubNotificationAccess {
public:
    // A notification that arrived while the application is in front (its
    // payload), and a click on a notification (its payload).
    struct Delegate {
        std::function<void(const QVariantMap&)> willPresent;
        std::function<void(const QVariantMap&)> didReceiveResponse;
    };

    virtual ~HubNotificationAccess() = default;

    // The service receives the notification callbacks from now on.
    virtual void setDelegate(Delegate delegate) = 0;
    virtual void authorizationStatus(std::function<void(HubAuthorizationStatus)> completion) = 0;
    // Asks for alerts, sounds and badges; the completion gets whether it was
    // granted and the code of an error, if the request failed.
    virtual void requestAuthorization(
        std::function<void(bool granted, std::optional<long long> errorCode)> completion) = 0;
    // Asks the platform's push service for a device token. The answer reaches
    // the service through HubService::registerPushToken or
    // HubService::handleRegistrationFailure, from whoever receives it.
    virtual void registerForRemoteNotifications() = 0;
    // Shows a new message as a desktop notification. A click on it comes
    // back through the delegate's didReceiveResponse with the payload
    // "message_id" and "category_id" of the message.
    virtual void present(const HubMessage& message) = 0;
};

} // namespace quillmar
