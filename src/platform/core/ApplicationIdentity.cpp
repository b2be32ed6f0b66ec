/*
 * Builds the application's file paths by appending its identifier to the platform's per-user base
 * folders; nothing is created here.
 */
#include "platform/core/ApplicationIdentity.h"

#include <QStandardPaths>

namespace quillmar::ApplicationIdentity {

QString applicationSupportPath() {
    // The generic location carries no application name, so the identifier is appended here.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QLatin1Char('/') + identifier;
}

QString cachePath() {
    return applicationSupportPath() + QStringLiteral("/Cache");
}

QString userDefaultsFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1Char('/') + identifier + QStringLiteral("/defaults.json");
}

} // namespace quillmar::ApplicationIdentity
