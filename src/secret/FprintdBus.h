#pragma once

#include "secret/FprintdBiometricContext.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantList>

namespace quillmar {

// What the availability check and the evaluation share to reach fprintd.
inline constexpr char FprintdDeviceInterface[] = "net.reactivated.Fprint.Device";

// The endpoint's named connection, or the system bus where fprintd lives.
QDBusConnection fprintdBus(const FprintdEndpoint& endpoint);

// A call of method on the object at path of the endpoint's service.
QDBusMessage fprintdMethodCall(const FprintdEndpoint& endpoint, const QString& path,
                               const QString& interface, const QString& method,
                               const QVariantList& arguments = {});

} // namespace quillmar
