#include "storage/Notifications.h"

#include "platform/core/AtomicWrite.h"
#include "platform/core/NotificationCenter.h"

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

void postConflictCopyKept(const QUrl& file, const QString& copyPath) {
    const NotificationCenter& center = NotificationCenter::defaultCenter();
    center.post(Notification{QString(notifications::conflictCopyKept),
                             QVariant(file),
                             {{notifications::conflictCopyURLKey, QUrl::fromLocalFile(copyPath)}}});
    center.post(QString(notifications::sourceListUpdated));
}

void postLaterConflictCopiesKept(SaveGuard& guard, const QUrl& file) {
    guard.setSettlement([file](const std::optional<QString>& copy) {
        if (copy) {
            postConflictCopyKept(file, *copy);
        }
    });
}

} // namespace quillmar
