#include "FakePortal.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QUuid>

namespace quillmar::test {

bool FakePortalSettings::isColorScheme(const QString& nameSpace, const QString& key) {
    if (nameSpace == "org.freedesktop.appearance" && key == "color-scheme") {
        return true;
    }
    sendErrorReply("org.freedesktop.portal.Error.NotFound", "Requested setting not found");
    return false;
}

QDBusVariant FakePortalSettings::ReadOne(const QString& nameSpace, const QString& key) {
    if (legacy) {
        sendErrorReply(QDBusError::UnknownMethod, "No such method");
        return {};
    }
    if (!isColorScheme(nameSpace, key)) {
        return {};
    }
    return QDBusVariant(colorScheme.load());
}

QDBusVariant FakePortalSettings::Read(const QString& nameSpace, const QString& key) {
    if (!isColorScheme(nameSpace, key)) {
        return {};
    }
    return QDBusVariant(QVariant::fromValue(QDBusVariant(colorScheme.load())));
}

FakePortal::FakePortal(uint colorScheme, bool legacy)
    : connectionName_("fake-portal-" + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    settings_ = new FakePortalSettings;
    settings_->colorScheme = colorScheme;
    settings_->legacy = legacy;
    settings_->moveToThread(&thread_);
    thread_.start();
    // Registered from the portal's own thread, which QtDBus requires.
    QMetaObject::invokeMethod(
        settings_,
        [this] {
            QDBusConnection bus =
                QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_);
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
                QDBusConnection bus(connectionName_);
                bus.unregisterService("org.freedesktop.portal.Desktop");
                bus.unregisterObject("/org/freedesktop/portal/desktop");
            }
            QDBusConnection::disconnectFromBus(connectionName_);
            delete settings_;
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

void FakePortal::setColorScheme(uint colorScheme) {
    settings_->colorScheme = colorScheme;
    emitChange("org.freedesktop.appearance", "color-scheme", colorScheme);
}

void FakePortal::pause() {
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
    QMetaObject::invokeMethod(
        settings_,
        [settings = settings_, nameSpace, key, value] {
            emit settings->SettingChanged(nameSpace, key, QDBusVariant(value));
        },
        Qt::BlockingQueuedConnection);
}

} // namespace quillmar::test
