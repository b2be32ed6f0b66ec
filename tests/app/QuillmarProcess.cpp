/*
 * Probes for a quillmar in another process over the session bus: one looks up the name's owner,
 * the other makes a blocking Open call.
 */
#include "QuillmarProcess.h"

#include "platform/core/ApplicationIdentity.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace quillmar::test {

bool quillmarIsRunning() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QString(ApplicationIdentity::identifier));
}

bool quillmarAnswers(const QStringList& files) {
    const QString name(ApplicationIdentity::identifier);
    QDBusMessage call = QDBusMessage::createMethodCall(
        name, QStringLiteral("/com/corvantis/Quillmar"), name, QStringLiteral("Open"));
    call << files;
    // An error reply or no answer within 60000 ms yields another message type, hence false.
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 60000).type() ==
           QDBusMessage::ReplyMessage;
}

} // namespace quillmar::test
