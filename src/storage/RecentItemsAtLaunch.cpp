#include "storage/RecentItemsAtLaunch.h"

#include "platform/core/PosixFile.h"
#include "platform/core/UserDefaults.h"
#include "storage/Settings.h"

#include <QFile>

namespace quillmar {

void RecentItemsAtLaunch::dropGone() {
    const auto defaults = UserDefaults::standard();
    const auto isGone = [](const QString& path) {
        return posix::isNothingAt(QFile::encodeName(path));
    };
    const QString listKey(Settings::Key::recentlyOpenedItems);
    QStringList items = defaults->stringArrayForKey(listKey).value_or(QStringList());
    if (items.removeIf(isGone) > 0) {
        (void)defaults->setObject(listKey, items);
    }
    const QString recentKey(Settings::Key::recentItem);
    const auto recent = defaults->stringForKey(recentKey);
    if (recent && isGone(*recent) && !items.isEmpty()) {
        (void)defaults->setObject(recentKey, items.first());
    }
}

} // namespace quillmar
