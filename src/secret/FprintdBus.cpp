/*
 * Picks the D-Bus connection for an endpoint and builds messages addressed to its service; nothing
 * is sent here.
 */
#include "secret/FprintdBus.h"

namespace quillmar {

QDBusConnection fprintdBus(const FprintdEndpoint& endpoint) {
    // QDBusConnection looks the name up among connections already registered, so a name not
    // registered gives a disconnected one.
    return endpoint.connectionName.isEmpty() ? QDBusConnection::systemBus()
                                             : QDBusConnection(endpoint.connectionName);
}

QDBusMessage fprintdMethodCall(const FprintdEndpoint& endpoint, const QString& path,
                               const QString& interface, const QString& method,
                               const QVariantList& arguments) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(endpoint.service, path, interface, method);
    message.setArguments(arguments);
    return message;
}

} // namespace quillmar
