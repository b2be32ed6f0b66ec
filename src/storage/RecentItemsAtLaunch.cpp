/*
 * Picks the item in three hops: the settings are read on the calling thread, the paths are checked
 * in the background, and the result is posted to the main thread. The background step works on
 * copies, so later changes of the settings do not affect it.
 */
#include "storage/RecentItemsAtLaunch.h"

#include "platform/core/Dispatch.h"
#include "platform/core/PosixFile.h"
#include "platform/core/UserDefaults.h"
#include "storage/Settings.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <utility>

namespace quillmar {

void RecentItemsAtLaunch::findItemToReopen(Found found) {
    const auto defaults = UserDefaults::standard();
    const auto recent = defaults->stringForKey(QString(Settings::Key::recentItem));
    const QStringList items =
        defaults->stringArrayForKey(QString(Settings::Key::recentlyOpenedItems))
            .value_or(QStringList());
    dispatch::runInBackground([recent, items, found = std::move(found)]() mutable {
        const auto isThere = [](const QString& path) {
            return !posix::isNothingAt(QFile::encodeName(path));
        };
        std::optional<QString> item = recent;
        if (recent && !isThere(*recent)) {
            // The first hit in list order wins: with A gone and the list A, B, C, an existing B is
            // taken.
            if (const auto there = std::ranges::find_if(items, isThere); there != items.end()) {
                item = *there;
            }
        }
        dispatch::runOnMainThread([found = std::move(found), item] { found(item); });
    });
}

} // namespace quillmar
