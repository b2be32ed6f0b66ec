#include "theme/PortalSetting.h"

#include <QDBusAbstractInterface>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace quillmar {
namespace {

constexpr auto portalService = "org.freedesktop.portal.Desktop";
constexpr auto portalPath = "/org/freedesktop/portal/desktop";
constexpr auto settingsInterface = "org.freedesktop.portal.Settings";

// The portal wraps the value once (ReadOne) or twice (the older Read).
QVariant unwrap(QVariant value) {
    while (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

} // namespace

// Typed proxy of the portal's Settings interface, so that its signal can be
// connected to a member function (QtDBus relays a remote signal to a proxy
// signal of the same name and arguments).
class PortalSettingsProxy : public QDBusAbstractInterface {
    Q_OBJECT
public:
    explicit PortalSettingsProxy(QObject* parent)
        : QDBusAbstractInterface(portalService, portalPath, settingsInterface,
                                 QDBusConnection::sessionBus(), parent) {}

signals:
    void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);
};

PortalSetting::PortalSetting(QString nameSpace, QString key, std::chrono::milliseconds timeout,
                             QObject* parent)
    : QObject(parent)
    , nameSpace_(std::move(nameSpace))
    , key_(std::move(key))
    , timeout_(timeout) {
    if (!QDBusConnection::sessionBus().isConnected()) {
        return;
    }
    read("ReadOne");
    // A signal subscription made on a session-bus connection before its
    // event loop has turned can stay silent (seen with Qt 6.4), so subscribe
    // on the next turn and read once more, which catches a change made in
    // between.
    QMetaObject::invokeMethod(
        this,
        [this] {
            subscribe();
            read("ReadOne");
        },
        Qt::QueuedConnection);
    // A proxy made while the portal is not running never hears its signals,
    // and the portal may start after us (the first read starts it on demand)
    // or start again: each time it appears, subscribe afresh and read again.
    auto* watcher = new QDBusServiceWatcher(portalService, QDBusConnection::sessionBus(),
                                            QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        subscribe();
        read("ReadOne");
    });
}

PortalSetting::~PortalSetting() = default;

void PortalSetting::subscribe() {
    delete portal_;
    portal_ = new PortalSettingsProxy(this);
    connect(portal_, &PortalSettingsProxy::SettingChanged, this,
            [this](const QString& nameSpace, const QString& key, const QDBusVariant& value) {
                if (nameSpace == nameSpace_ && key == key_) {
                    emit valueChanged(unwrap(value.variant()));
                }
            });
}

void PortalSetting::read(const char* method) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, method);
    call << nameSpace_ << key_;
    auto* watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(call, static_cast<int>(timeout_.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, method](QDBusPendingCallWatcher*) {
                watcher->deleteLater();
                const QDBusMessage reply = watcher->reply();
                if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                    // ReadOne is the current method; portals before version 2
                    // only have Read.
                    if (reply.errorName() ==
                            QLatin1StringView("org.freedesktop.DBus.Error.UnknownMethod") &&
                        qstrcmp(method, "ReadOne") == 0) {
                        read("Read");
                    }
                    return;
                }
                emit valueChanged(unwrap(reply.arguments().constFirst()));
            });
}

} // namespace quillmar

#include "PortalSetting.moc"
