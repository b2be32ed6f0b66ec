/*
 * Settles over the session bus which process is the running one and carries file paths from a
 * later launch to it. claim() either takes the name and exports this object or returns false, and
 * the static forwardToRunningInstance() then calls the owner, whose Open() turns the paths back
 * into URLs and emits openRequested.
 */
#include "app/SingleInstance.h"

#include "platform/core/ApplicationIdentity.h"
#include "storage/Logger.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>

namespace quillmar {

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent) {}

SingleInstance::~SingleInstance() {
    if (registered_) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(QString(objectPath));
        bus.unregisterService(QString(ApplicationIdentity::identifier));
    }
}

bool SingleInstance::claim() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return true;
    }
    if (!bus.registerService(QString(ApplicationIdentity::identifier))) {
        return false;
    }
    // Only slots marked Q_SCRIPTABLE are exported, so Open can be called over the bus.
    registered_ =
        bus.registerObject(QString(objectPath), this, QDBusConnection::ExportScriptableSlots);
    return true;
}

bool SingleInstance::forwardToRunningInstance(const QList<QUrl>& files) {
    QStringList paths;
    for (const QUrl& file : files) {
        // A URL that is not a local file gives an empty string, which Open drops because it is not
        // absolute.
        paths.append(file.toLocalFile());
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString(ApplicationIdentity::identifier), QString(objectPath),
        QString(ApplicationIdentity::identifier), QStringLiteral("Open"));
    call << paths;
    // Blocks until the owner replies or the call times out.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        Logger::error(reply.errorMessage(), "forwardToRunningInstance", __LINE__);
        return false;
    }
    return true;
}

void SingleInstance::Open(const QStringList& paths) {
    QList<QUrl> files;
    for (const QString& path : paths) {
        // Paths arrive absolute; anything else has no folder to be relative to.
        if (QDir::isAbsolutePath(path)) {
            files.append(QUrl::fromLocalFile(path));
        }
    }
    emit openRequested(files);
}

} // namespace quillmar
