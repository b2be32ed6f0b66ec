/*
 * Serves the desktop portal's settings interface on the session bus from a thread of its own, so
 * that code under test can talk to it while the test's thread waits. The settings object lives on
 * that thread and answers reads; the controlling object stores new values from the test's thread
 * and has the change signals emitted over there. Construction returns once the service is
 * reachable, and destruction once it is gone.
 */
#include "FakePortal.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QUuid>

namespace quillmar::test {

// Without a value the error reply has already been sent, and QtDBus then ignores what the calling
// slot returns. The values are loaded atomically because the test's thread writes them.
std::optional<uint> FakePortalSettings::value(const QString& nameSpace, const QString& key) {
    if (nameSpace == "org.freedesktop.appearance" && key == "color-scheme") {
        return colorScheme.load();
    }
    if (nameSpace == "org.freedesktop.appearance" && key == "contrast") {
        return contrast.load();
    }
    sendErrorReply("org.freedesktop.portal.Error.NotFound", "Requested setting not found");
    return std::nullopt;
}

QDBusVariant FakePortalSettings::ReadOne(const QString& nameSpace, const QString& key) {
    // Acts like a portal that has only the older Read method.
    if (legacy) {
        sendErrorReply(QDBusError::UnknownMethod, "No such method");
        return {};
    }
    const auto found = value(nameSpace, key);
    return found ? QDBusVariant(*found) : QDBusVariant();
}

QDBusVariant FakePortalSettings::Read(const QString& nameSpace, const QString& key) {
    const auto found = value(nameSpace, key);
    // Read wraps its result twice, a variant inside a variant, where ReadOne wraps it once.
    return found ? QDBusVariant(QVariant::fromValue(QDBusVariant(*found))) : QDBusVariant();
}

FakePortal::FakePortal(uint colorScheme, bool legacy)
    : connectionName_("fake-portal-" + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    // QtDBus relays SettingChanged only once its argument type is known.
    qRegisterMetaType<QDBusVariant>();
    settings_ = new FakePortalSettings;
    settings_->colorScheme = colorScheme;
    settings_->legacy = legacy;
    settings_->moveToThread(&thread_);
    thread_.start();
    // Registered from the portal's own thread, which QtDBus requires.
    QMetaObject::invokeMethod(
        settings_,
        [this] {
            // A connection under a unique name stays separate from the process's shared one and
            // from other fake portals.
            QDBusConnection bus =
                QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_);
            // The object goes first, so a client that sees the service name appear can call it at
            // once.
            if (!bus.registerObject("/org/freedesktop/portal/desktop", settings_,
                                    QDBusConnection::ExportAllSlots |
                                        QDBusConnection::ExportAllSignals) ||
                !bus.registerService("org.freedesktop.portal.Desktop")) {
                qFatal("cannot serve the fake portal: %s", qPrintable(bus.lastError().message()));
            }
        },
        Qt::BlockingQueuedConnection);
}

FakePortal::~FakePortal() {
    QMetaObject::invokeMethod(
        settings_,
        [this] {
            {
                // The scope drops this handle before the connection is closed by name.
                QDBusConnection bus(connectionName_);
                bus.unregisterService("org.freedesktop.portal.Desktop");
                bus.unregisterObject("/org/freedesktop/portal/desktop");
            }
            QDBusConnection::disconnectFromBus(connectionName_);
            // Deleted on the thread it lives on, while that thread's event loop still runs.
            delete settings_;
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

void FakePortal::setColorScheme(uint colorScheme) {
    // Stored before the signal goes out, so a client that reads again on the signal gets the new
    // value. An unchanged value is announced as well.
    settings_->colorScheme = colorScheme;
    emitChange("org.freedesktop.appearance", "color-scheme", colorScheme);
}

void FakePortal::setContrast(uint contrast) {
    settings_->contrast = contrast;
    emitChange("org.freedesktop.appearance", "contrast", contrast);
}

void FakePortal::pause() {
    // Blocks the portal's thread until resume() releases it. Changing a setting or destroying the
    // portal in between would wait for that thread forever, so resume() must come first.
    QMetaObject::invokeMethod(
        settings_, [paused = paused_] { paused->acquire(); }, Qt::QueuedConnection);
}

void FakePortal::resume() {
    paused_->release();
}

void FakePortal::announceOtherSetting() {
    emitChange("org.freedesktop.appearance", "accent-color", 7);
}

void FakePortal::emitChange(const QString& nameSpace, const QString& key, uint value) {
    // Returns only after the signal has been emitted, which keeps successive changes in order. It
    // must not be called from the portal's own thread, which would wait for itself.
    QMetaObject::invokeMethod(
        settings_,
        [settings = settings_, nameSpace, key, value] {
            emit settings->SettingChanged(nameSpace, key, QDBusVariant(value));
        },
        Qt::BlockingQueuedConnection);
}

} // namespace quillmar::test
