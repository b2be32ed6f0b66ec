/*
 * Shows Hub messages as desktop notifications over the session bus and reports clicks back to the
 * delegate. A probe call stands in for the permission question and also learns whether the service
 * reads markup. Presenting a message starts listening for the service's signals, sends the
 * notification, and stores its payload under the id the service replies with. The two slots look
 * that id up in shown_: an action forwards the payload, a close forgets it.
 */
#include "hub/FreedesktopHubNotificationAccess.h"

#include "platform/core/ApplicationIdentity.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QStringList>

namespace quillmar {

namespace {

const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString notificationsInterface = QStringLiteral("org.freedesktop.Notifications");
// QtDBus binds bus signals to slots by their signature only.
constexpr const char* actionSlot = "1actionInvoked(uint,QString)";
// The leading 1 is the code that Qt's SLOT() macro puts before a slot's signature.
constexpr const char* closedSlot = "1notificationClosed(uint,uint)";
// The preview of a message's text, as long as the feed shows it.
constexpr qsizetype bodyLength = 240;
// Notifications the desktop never reports closed are forgotten beyond this.
constexpr qsizetype maximumShown = 100;

QString bodyText(const HubMessage& message) {
    // The cut comes before present() escapes the text, so an entity such as &amp; is never split;
    // the escaped body may be longer than 240. Line breaks are replaced one for one, so a carriage
    // return with a line feed becomes two spaces.
    QString body = message.details.left(bodyLength);
    body.replace(QLatin1Char('\r'), QLatin1Char(' '));
    body.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return body;
}

} // namespace

FreedesktopHubNotificationAccess::FreedesktopHubNotificationAccess(QString serviceName)
    : serviceName_(std::move(serviceName)) {}

FreedesktopHubNotificationAccess::~FreedesktopHubNotificationAccess() {
    if (listening_) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.disconnect(serviceName_, notificationsPath, notificationsInterface,
                       QStringLiteral("ActionInvoked"), this, actionSlot);
        bus.disconnect(serviceName_, notificationsPath, notificationsInterface,
                       QStringLiteral("NotificationClosed"), this, closedSlot);
    }
}

void FreedesktopHubNotificationAccess::setDelegate(Delegate delegate) {
    delegate_ = std::move(delegate);
}

// Without a session bus the completion runs before this returns, otherwise later from the event
// loop, so callers must cope with both.
void FreedesktopHubNotificationAccess::probe(std::function<void(bool)> completion) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        completion(false);
        return;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(
        serviceName_, notificationsPath, notificationsInterface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    // The watcher is its own context object, so the completion is called even when this object is
    // gone by then. That is why self is a guarded pointer and is checked before bodyMarkup_ is
    // written.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [self = QPointer(this),
                      completion = std::move(completion)](QDBusPendingCallWatcher* finished) {
                         const QDBusPendingReply<QStringList> reply = *finished;
                         // An error leaves bodyMarkup_ as it was. It starts out true, so text is
                         // escaped until the service has said that it does not read markup.
                         if (self && !reply.isError())
                             self->bodyMarkup_ =
                                 reply.value().contains(QStringLiteral("body-markup"));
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

// Nothing asks the user here: granted only says that the service answered, and the error code is
// always empty.
void FreedesktopHubNotificationAccess::requestAuthorization(
    std::function<void(bool granted, std::optional<long long> errorCode)> completion) {
    probe([completion = std::move(completion)](bool available) {
        completion(available, std::nullopt);
    });
}

void FreedesktopHubNotificationAccess::registerForRemoteNotifications() {}

void FreedesktopHubNotificationAccess::listen() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Called for every message, so a second call must not connect again; without a bus, the next
    // message tries anew.
    if (listening_ || !bus.isConnected())
        return;
    listening_ = bus.connect(serviceName_, notificationsPath, notificationsInterface,
                             QStringLiteral("ActionInvoked"), this, actionSlot) &&
                 bus.connect(serviceName_, notificationsPath, notificationsInterface,
                             QStringLiteral("NotificationClosed"), this, closedSlot);
}

void FreedesktopHubNotificationAccess::present(const HubMessage& message) {
    listen();
    //: Hub
    const QString title = message.title.isEmpty()
                              ? QCoreApplication::translate("Hub", "Untitled message")
                              : message.title;
    // The summary is plain text by the protocol; the body may be read as
    // markup, where a message could bring links and remote pictures.
    const QString body = bodyMarkup_ ? bodyText(message).toHtmlEscaped() : bodyText(message);
    QDBusMessage call = QDBusMessage::createMethodCall(
        serviceName_, notificationsPath, notificationsInterface, QStringLiteral("Notify"));
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), QString(ApplicationIdentity::identifier)}};
    // The order is fixed by the Notify method: application name, id to replace (0 for a new
    // notification), icon, summary, body, actions, hints, timeout (-1 leaves it to the service).
    // The types count too, hence uint(0) and int(-1). Actions are pairs of key and label, and the
    // key "default" stands for a click on the notification itself.
    call << QCoreApplication::applicationName() << uint(0)
         << QString(ApplicationIdentity::identifier) << title
         << body
         //: Hub notification button that opens the message
         << QStringList{QStringLiteral("default"), QCoreApplication::translate("Hub", "Open")}
         << hints << int(-1);
    const QVariantMap payload{{QStringLiteral("message_id"), message.id},
                              {QStringLiteral("category_id"), message.categoryID}};
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call));
    // With this object as the context, a reply that arrives after its destruction runs nothing.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                     [this, payload](QDBusPendingCallWatcher* finished) {
                         const QDBusPendingReply<uint> reply = *finished;
                         finished->deleteLater();
                         if (reply.isError())
                             return;
                         // Making room before the insert keeps the table at 100 entries at most.
                         if (shown_.size() >= maximumShown)
                             shown_.erase(shown_.begin());
                         shown_.insert(reply.value(), payload);
                     });
}

// The action key is ignored, as "default" is the only one offered. Ids not in shown_, such as
// those of other applications' notifications, are passed over.
void FreedesktopHubNotificationAccess::actionInvoked(uint notificationID, const QString&) {
    const auto it = shown_.constFind(notificationID);
    if (it == shown_.constEnd())
        return;
    // Copied, since the delegate may run code that changes shown_. The entry itself stays until
    // the service reports the notification closed.
    const QVariantMap payload = *it;
    if (delegate_.didReceiveResponse)
        delegate_.didReceiveResponse(payload);
}

void FreedesktopHubNotificationAccess::notificationClosed(uint notificationID, uint) {
    shown_.remove(notificationID);
}

} // namespace quillmar
