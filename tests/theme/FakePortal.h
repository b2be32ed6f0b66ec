#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QObject>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <memory>
#include <optional>

namespace quillmar::test {

// The settings interface of a freedesktop portal, served on the test
// session bus. It runs on its own connection and thread, so the code under
// test can call it synchronously from the main thread.
class FakePortalSettings : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    std::atomic<uint> colorScheme{0};
    std::atomic<uint> contrast{0};
    // Answer ReadOne with "unknown method", as portals before version 2 do.
    std::atomic<bool> legacy{false};

public slots:
    QDBusVariant ReadOne(const QString& nameSpace, const QString& key);
    QDBusVariant Read(const QString& nameSpace, const QString& key);

signals:
    void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    // The value of a setting the portal knows, else a NotFound error reply.
    std::optional<uint> value(const QString& nameSpace, const QString& key);
};

class FakePortal {
public:
    explicit FakePortal(uint colorScheme, bool legacy = false);
    ~FakePortal();

    // Changes the preference and announces it with SettingChanged.
    void setColorScheme(uint colorScheme);
    void setContrast(uint contrast);
    // Announces a setting other than the colour scheme.
    void announceOtherSetting();
    // Stops the portal's thread until resume(), as a portal that hangs.
    void pause();
    void resume();

private:
    void emitChange(const QString& nameSpace, const QString& key, uint value);

    QString connectionName_;
    QThread thread_;
    FakePortalSettings* settings_ = nullptr;
    std::shared_ptr<QSemaphore> paused_ = std::make_shared<QSemaphore>();
};

} // namespace quillmar::test
