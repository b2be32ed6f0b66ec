#include "storage/Notifications.h"

namespace quillmar {

QVariantMap fileMovedUserInfo(const QUrl& from, const QUrl& to) {
    return {{notifications::sourceURLKey, from}, {notifications::destinationURLKey, to}};
}

QVariantMap settingsChangedUserInfo(const QString& key, std::optional<double> fontSizeScale) {
    QVariantMap userInfo{{notifications::settingKey, key}};
    if (fontSizeScale) {
        userInfo.insert(notifications::fontSizeScaleKey, *fontSizeScale);
    }
    return userInfo;
}

} // namespace quillmar
