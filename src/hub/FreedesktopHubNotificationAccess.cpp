#include "hub/FreedesktopHubNotificationAccess.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>

namespace quillmar {

FreedesktopHubNotificationAccess::FreedesktopHubNotificationAccess(QString serviceName)
    : serviceName_(std::move(serviceName)) {}

void FreedesktopHubNotificationAccess::setDelegate(Delegate delegate) {
    delegate_ = std::move(delegate);
}

void FreedesktopHubNotificationAccess::probe(std::function<void(bool)> completion) const {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        completion(false);
        return;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(
        serviceName_, QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [completion = std::move(completion)](QDBusPendingCallWatcher* finished) {
                         const QDBusPendingReply<QStringList> reply = *finished;
                         completion(!reply.isError());
                         finished->deleteLater();
                     });
}

void FreedesktopHubNotificationAccess::authorizationStatus(
    std::function<void(HubAuthorizationStatus)> completion) {
    probe([completion = std::move(completion)](bool available) {
        completion(available ? HubAuthorizationStatus::authorized : HubAuthorizationStatus::denied);
    });
}

void FreedesktopHubNotificationAccess::requestAuthorization(
    std::function<void(bool granted, std::optional<long long> errorCode)> completion) {
    probe([completion = std::move(completion)](bool available) {
        completion(available, std::nullopt);
    });
}

void FreedesktopHubNotificationAccess::registerForRemoteNotifications() {}

} // namespace quillmar
