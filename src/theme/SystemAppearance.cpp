#include "theme/SystemAppearance.h"

#include <QDBusAbstractInterface>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace quillmar {
namespace {

constexpr auto portalService = "org.freedesktop.portal.Desktop";
constexpr auto portalPath = "/org/freedesktop/portal/desktop";
constexpr auto settingsInterface = "org.freedesktop.portal.Settings";
constexpr auto appearanceNamespace = "org.freedesktop.appearance";
constexpr auto colorSchemeKey = "color-scheme";

// The portal wraps the value once (ReadOne) or twice (the older Read).
QVariant unwrap(QVariant value) {
    while (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

std::optional<Appearance> appearanceFromColorScheme(const QVariant& wrapped) {
    bool ok = false;
    const uint scheme = unwrap(wrapped).toUInt(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return scheme == 1 ? Appearance::dark : Appearance::light;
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

SystemAppearance::SystemAppearance(QObject* parent, std::chrono::milliseconds portalTimeout)
    : QObject(parent) {
    if (const auto forced = forcedAppearance()) {
        appearance_ = *forced;
        return;
    }
    if (!QDBusConnection::sessionBus().isConnected()) {
        return;
    }
    readFromPortal(portalTimeout, "ReadOne");
    // A signal subscription made on a session-bus connection before its
    // event loop has turned can stay silent (seen with Qt 6.4), so subscribe
    // on the next turn and read once more, which catches a change made in
    // between.
    QMetaObject::invokeMethod(
        this,
        [this, portalTimeout] {
            subscribe();
            readFromPortal(portalTimeout, "ReadOne");
        },
        Qt::QueuedConnection);
}

void SystemAppearance::subscribe() {
    portal_ = new PortalSettingsProxy(this);
    connect(portal_, &PortalSettingsProxy::SettingChanged, this,
            [this](const QString& nameSpace, const QString& key, const QDBusVariant& value) {
                if (nameSpace != QLatin1StringView(appearanceNamespace) ||
                    key != QLatin1StringView(colorSchemeKey)) {
                    return;
                }
                if (const auto appearance = appearanceFromColorScheme(value.variant())) {
                    apply(*appearance);
                }
            });
}

SystemAppearance::~SystemAppearance() = default;

QString SystemAppearance::name() const {
    return appearance_ == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

std::optional<Appearance> SystemAppearance::forcedAppearance() {
    const QByteArray value = qgetenv("QUILLMAR_COLOR_SCHEME").trimmed().toLower();
    if (value == "dark") {
        return Appearance::dark;
    }
    if (value == "light") {
        return Appearance::light;
    }
    return std::nullopt;
}

void SystemAppearance::readFromPortal(std::chrono::milliseconds timeout, const char* method) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, method);
    call << QString::fromLatin1(appearanceNamespace) << QString::fromLatin1(colorSchemeKey);
    auto* watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(call, static_cast<int>(timeout.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, timeout, method](QDBusPendingCallWatcher*) {
                watcher->deleteLater();
                const QDBusMessage reply = watcher->reply();
                if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                    // ReadOne is the current method; portals before version 2
                    // only have Read.
                    if (reply.errorName() ==
                            QLatin1StringView("org.freedesktop.DBus.Error.UnknownMethod") &&
                        qstrcmp(method, "ReadOne") == 0) {
                        readFromPortal(timeout, "Read");
                    }
                    return;
                }
                if (const auto appearance =
                        appearanceFromColorScheme(reply.arguments().constFirst())) {
                    apply(*appearance);
                }
            });
}

void SystemAppearance::apply(Appearance appearance) {
    if (appearance == appearance_) {
        return;
    }
    appearance_ = appearance;
    emit appearanceChanged(appearance);
}

} // namespace quillmar

#include "SystemAppearance.moc"
