/*
 * Locks one collection through the standard Secret Service interface and unlocks it through
 * gnome-keyring's own. The calls block until a reply or an error comes back, and an error is
 * reported as a test failure. Unlocking needs two calls in order, as the session opened by the
 * first is named in the secret sent by the second.
 */
#include "support/LockedKeyring.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <gtest/gtest.h>

namespace quillmar::test {

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.secrets");
const QString servicePath = QStringLiteral("/org/freedesktop/secrets");
const QString collectionPath = QStringLiteral("/org/freedesktop/secrets/collection/login");
// The password scripts/test-session.sh unlocks the keyring with.
const QByteArray sessionPassword = "quillmar-test-session";

// A failed call throws nothing: it returns a message of another type than ReplyMessage, which
// callers must check before they use its arguments.
QDBusMessage call(const QString& interface, const QString& method, const QVariantList& arguments) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(serviceName, servicePath, interface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message);
}

} // namespace

LockedKeyring::LockedKeyring() {
    const QDBusMessage reply =
        call(QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"),
             {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(collectionPath)})});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
}

LockedKeyring::~LockedKeyring() {
    // gnome-keyring's own interface unlocks without a prompt, given the
    // password in a plain (unencrypted) session of the Secret Service.
    const QDBusMessage session =
        call(QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("OpenSession"),
             {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    EXPECT_EQ(session.type(), QDBusMessage::ReplyMessage) << session.errorMessage().toStdString();
    // Without a reply there is no session path to read below, so the keyring stays locked.
    if (session.type() != QDBusMessage::ReplyMessage) {
        return;
    }
    QDBusArgument secret;
    secret.beginStructure();
    // The fields follow the Secret Service's secret structure, in this order: session, parameters,
    // value, content type. The session's path is the second value of the OpenSession reply.
    secret << session.arguments().at(1).value<QDBusObjectPath>() << QByteArray() << sessionPassword
           << QStringLiteral("text/plain");
    secret.endStructure();
    const QDBusMessage reply =
        call(QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
             QStringLiteral("UnlockWithMasterPassword"),
             {QVariant::fromValue(QDBusObjectPath(collectionPath)), QVariant::fromValue(secret)});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
}

} // namespace quillmar::test
