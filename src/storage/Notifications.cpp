#include "storage/Notifications.h"

#include "platform/core/AtomicWrite.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NotificationCenter.h"
#include "storage/KeptConflictCopies.h"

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

void postConflictCopyKept(const QUrl& file, const KeptConflictCopy& copy) {
    const NotificationCenter& center = NotificationCenter::defaultCenter();
    center.post(Notification{QString(notifications::conflictCopyKept),
                             QVariant(file),
                             {{notifications::conflictCopyURLKey, QUrl::fromLocalFile(copy.path)},
                              {notifications::conflictCopyHeldOpenKey,
                               copy.reason == KeptConflictCopy::Reason::heldOpen}}});
    center.post(QString(notifications::sourceListUpdated));
}

void postLaterConflictCopiesKept(SaveGuard& guard, const QUrl& file) {
    // Settled on a background thread; told on the main thread, while it runs.
    // Until then it is on record, so that one settled as the application
    // ends is named at the next start.
    guard.setSettlement([file](const std::optional<KeptConflictCopy>& copy) {
        if (!copy) {
            return;
        }
        KeptConflictCopies::remember(
            {file.toLocalFile(), copy->path, copy->reason == KeptConflictCopy::Reason::heldOpen});
        dispatch::runOnMainThread([file, copy = *copy] {
            KeptConflictCopies::forget(copy.path);
            postConflictCopyKept(file, copy);
        });
    });
}

} // namespace quillmar
