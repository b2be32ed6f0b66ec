#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QList>
#include <QObject>
#include <QThread>
#include <atomic>
#include <memory>

namespace quillmar::test {

// The settings interface of a freedesktop portal, served on the test
// session bus. It runs on its own connection and thread, so the code under
// test can call it synchronously from the main thread.
class FakePortalSettings : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    std::atomic<uint> colorScheme{0};
    // Answer ReadOne with "unknown method", as portals before version 2 do.
    std::atomic<bool> legacy{false};
    // Keep the answers to ReadOne until the test releases them, as a slow
    // portal does.
    std::atomic<bool> hold{false};
    QList<QDBusMessage> heldAnswers;

public slots:
    QDBusVariant ReadOne(const QString& nameSpace, const QString& key);
    QDBusVariant Read(const QString& nameSpace, const QString& key);

signals:
    void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    bool isColorScheme(const QString& nameSpace, const QString& key);
};

class FakePortal {
public:
    explicit FakePortal(uint colorScheme, bool legacy = false);
    ~FakePortal();

    // Changes the preference and announces it with SettingChanged.
    void setColorScheme(uint colorScheme);
    // Announces a setting other than the colour scheme.
    void announceOtherSetting();
    // From now on, ReadOne answers wait for releaseAnswers().
    void holdAnswers();
    // Sends the held answers; returns how many there were.
    int releaseAnswers();

private:
    void emitChange(const QString& nameSpace, const QString& key, uint value);

    QString connectionName_;
    QThread thread_;
    FakePortalSettings* settings_ = nullptr;
};

} // namespace quillmar::test
