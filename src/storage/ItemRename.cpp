/*
 * Renames an item on disk and announces the result in two separate steps. renameItemInPlace()
 * settles the name, moves the item and carries its records; postItemRenamed() is left to the
 * caller, who passes the old URL and the one returned.
 */
#include "storage/ItemRename.h"

#include "platform/core/FileMove.h"
#include "platform/core/NotificationCenter.h"
#include "storage/ItemMoveRecords.h"
#include "storage/ItemNames.h"
#include "storage/Logger.h"
#include "storage/Notifications.h"
#include "storage/PathComponents.h"
#include "storage/SystemService.h"

namespace quillmar {

std::expected<QUrl, QString> renameItemInPlace(const QUrl& url, const QString& name,
                                               const QString& extension, bool isDirectory) {
    const QString base = sanitizedItemName(name, extension, QStringLiteral("Untitled"));
    if (const auto refusal = itemNameRefusal(base)) {
        Logger::console(*refusal);
        return std::unexpected(*refusal);
    }
    const QUrl target = SystemService::freeRenameUrl(url, base, extension);
    // Standardized paths ignore a trailing "/", so a folder URL written with one still counts as
    // unchanged.
    if (standardizedPath(target) == standardizedPath(url)) {
        return url;
    }
    const auto moved = moveItemWithoutReplacing(url.toLocalFile(), target.toLocalFile());
    if (!moved) {
        Logger::console(moved.error().description);
        return std::unexpected(moved.error().description);
    }
    // Only after the move succeeded: otherwise the records would name a path the item never
    // reached.
    carryRecordsOfMovedItem(url, target, isDirectory);
    return target;
}

void postItemRenamed(const QVariant& object, const QUrl& from, const QUrl& to) {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    if (from == to) {
        center.post(QString(notifications::sourceListUpdated), object);
    } else {
        center.post(QString(notifications::sourceListUpdated), object, fileMovedUserInfo(from, to));
    }
}

} // namespace quillmar
