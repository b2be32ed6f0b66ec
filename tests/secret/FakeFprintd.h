#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QMutex>
#include <QObject>
#include <QSemaphore>
#include <QStringList>
#include <QThread>
#include <memory>

namespace quillmar::test {

// The device object of the fake fingerprint daemon. Lives on the fake's own
// thread, so the code under test reaches it over the bus, never by a direct call.
class FakeFprintDevice : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "net.reactivated.Fprint.Device")
public:
    struct Calls {
        int claims = 0;
        int releases = 0;
        int verifyStarts = 0;
        int verifyStops = 0;
        bool claimed = false;
        bool verifying = false;
    };
    Calls calls() const;
    void setEnrolledFingers(const QStringList& fingers);
    // A finger resting on the sensor: a scan matches the moment it starts,
    // its status sent before the answer to VerifyStart.
    void setFingerOnSensor(bool onSensor);

public Q_SLOTS:
    QStringList ListEnrolledFingers(const QString& user);
    void Claim(const QString& user);
    void Release();
    void VerifyStart(const QString& finger);
    void VerifyStop();

Q_SIGNALS:
    void VerifyStatus(const QString& result, bool done);

private:
    mutable QMutex mutex_;
    QStringList fingers_{QStringLiteral("right-index-finger")};
    bool fingerOnSensor_ = false;
    Calls calls_;
};

class FakeFprintManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "net.reactivated.Fprint.Manager")
public:
    void setHasDevice(bool hasDevice);

public Q_SLOTS:
    QDBusObjectPath GetDefaultDevice();

private:
    mutable QMutex mutex_;
    bool hasDevice_ = true;
};

// A fake fprintd on the test session's private session bus, under its own
// connection and service name, served by a thread of its own.
class FakeFprintd {
public:
    static constexpr const char* serviceName = "net.reactivated.Fprint.QuillmarTest";
    static constexpr const char* devicePath = "/net/reactivated/Fprint/Device/0";

    FakeFprintd();
    ~FakeFprintd();

    FakeFprintDevice& device() { return *device_; }
    FakeFprintManager& manager() { return *manager_; }
    // Emits VerifyStatus from the fake's thread, as the daemon would.
    void sendVerifyStatus(const QString& result, bool done);
    // Stops the fake's thread until resume(), as a daemon that hangs.
    void pause();
    void resume();

private:
    QThread thread_;
    QString connectionName_;
    FakeFprintDevice* device_ = nullptr;
    FakeFprintManager* manager_ = nullptr;
    std::shared_ptr<QSemaphore> paused_ = std::make_shared<QSemaphore>();
};

} // namespace quillmar::test
