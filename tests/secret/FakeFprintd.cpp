/*
 * Plays the fingerprint daemon on the session bus, so that tests can set its state, count the
 * calls it gets and send scan results. Device and manager live on the fake's own thread, where the
 * bus calls their slots, while the test reads and sets their state directly from its thread; both
 * sides therefore take the object's mutex. Signals and pauses are posted to the fake's thread and
 * run there in turn. A paused fake has to be resumed before it is destroyed, because the
 * destructor waits for work on that same thread.
 */
#include "FakeFprintd.h"

#include <QDBusConnectionInterface>
#include <QMutexLocker>

namespace quillmar::test {

FakeFprintDevice::Calls FakeFprintDevice::calls() const {
    QMutexLocker lock(&mutex_);
    return calls_;
}

void FakeFprintDevice::setEnrolledFingers(const QStringList& fingers) {
    QMutexLocker lock(&mutex_);
    fingers_ = fingers;
}

QStringList FakeFprintDevice::ListEnrolledFingers(const QString&) {
    QMutexLocker lock(&mutex_);
    // Qt D-Bus drops a slot's return value once an error reply is sent, so the caller sees the
    // error and not the empty list.
    if (fingers_.isEmpty()) {
        sendErrorReply(QStringLiteral("net.reactivated.Fprint.Error.NoEnrolledPrints"),
                       QStringLiteral("No fingerprints enrolled"));
    }
    return fingers_;
}

void FakeFprintDevice::Claim(const QString&) {
    QMutexLocker lock(&mutex_);
    // A refused claim returns before the count, so claims holds successful claims only.
    if (calls_.claimed) {
        sendErrorReply(QStringLiteral("net.reactivated.Fprint.Error.AlreadyInUse"),
                       QStringLiteral("Device was already claimed"));
        return;
    }
    ++calls_.claims;
    calls_.claimed = true;
}

void FakeFprintDevice::Release() {
    QMutexLocker lock(&mutex_);
    ++calls_.releases;
    calls_.claimed = false;
}

void FakeFprintDevice::VerifyStart(const QString&) {
    QMutexLocker lock(&mutex_);
    ++calls_.verifyStarts;
    calls_.verifying = true;
    if (fingerOnSensor_) {
        // The mutex is not recursive, so it is released before receivers of the signal can run.
        // Emitting before the slot returns puts the status on the bus ahead of the reply.
        lock.unlock();
        emit VerifyStatus(QStringLiteral("verify-match"), true);
    }
}

void FakeFprintDevice::setFingerOnSensor(bool onSensor) {
    QMutexLocker lock(&mutex_);
    fingerOnSensor_ = onSensor;
}

void FakeFprintDevice::VerifyStop() {
    QMutexLocker lock(&mutex_);
    ++calls_.verifyStops;
    calls_.verifying = false;
}

void FakeFprintManager::setHasDevice(bool hasDevice) {
    QMutexLocker lock(&mutex_);
    hasDevice_ = hasDevice;
}

QDBusObjectPath FakeFprintManager::GetDefaultDevice() {
    QMutexLocker lock(&mutex_);
    if (!hasDevice_) {
        sendErrorReply(QStringLiteral("net.reactivated.Fprint.Error.NoSuchDevice"),
                       QStringLiteral("No devices available"));
        return {};
    }
    return QDBusObjectPath(QString::fromLatin1(FakeFprintd::devicePath));
}

FakeFprintd::FakeFprintd()
    : connectionName_(QStringLiteral("fake-fprintd")) {
    thread_.start();
    // The objects are made, connected and registered on the fake's thread, so
    // that the bus delivers every call there.
    bool started = false;
    // Serves only to carry the lambda to the new thread. The blocking call keeps it and the
    // captured locals alive until the lambda is done.
    QObject starter;
    starter.moveToThread(&thread_);
    QMetaObject::invokeMethod(
        &starter,
        [&] {
            device_ = new FakeFprintDevice;
            manager_ = new FakeFprintManager;
            QDBusConnection bus =
                QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_);
            // The service name is taken last, so a client that sees it finds both objects in
            // place.
            started = bus.isConnected() &&
                      bus.registerObject(QStringLiteral("/net/reactivated/Fprint/Manager"),
                                         manager_, QDBusConnection::ExportAllSlots) &&
                      bus.registerObject(QString::fromLatin1(devicePath), device_,
                                         QDBusConnection::ExportAllSlots |
                                             QDBusConnection::ExportAllSignals) &&
                      bus.registerService(QString::fromLatin1(serviceName));
        },
        Qt::BlockingQueuedConnection);
    if (!started) {
        qFatal("cannot start the fake fprintd on the session bus");
    }
}

FakeFprintd::~FakeFprintd() {
    // The objects belong to the fake's thread, so they leave the bus and are deleted there, while
    // its event loop still runs.
    QMetaObject::invokeMethod(
        device_,
        [this] {
            {
                // This handle goes out of scope before the connection is closed by its name.
                QDBusConnection bus(connectionName_);
                bus.unregisterService(QString::fromLatin1(serviceName));
                bus.unregisterObject(QString::fromLatin1(devicePath));
                bus.unregisterObject(QStringLiteral("/net/reactivated/Fprint/Manager"));
            }
            QDBusConnection::disconnectFromBus(connectionName_);
            delete device_;
            delete manager_;
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

void FakeFprintd::pause() {
    // Each pause takes one permit and needs one resume. The lambda shares ownership of the
    // semaphore, so it stays valid while the thread waits on it.
    QMetaObject::invokeMethod(
        device_, [paused = paused_] { paused->acquire(); }, Qt::QueuedConnection);
}

void FakeFprintd::resume() {
    paused_->release();
}

void FakeFprintd::sendVerifyStatus(const QString& result, bool done) {
    QMetaObject::invokeMethod(
        device_, [device = device_, result, done] { emit device->VerifyStatus(result, done); });
}

} // namespace quillmar::test
