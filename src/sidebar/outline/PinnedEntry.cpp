#include "sidebar/outline/PinnedEntry.h"

#include "platform/core/NameOrder.h"
#include "storage/ItemNames.h"
#include "storage/SectionSettingsStore.h"

#include <QFileInfo>
#include <algorithm>

namespace quillmar {

void sortPinnedEntries(QList<PinnedEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const PinnedEntry& a, const PinnedEntry& b) {
                         if (a.pinnedAt != b.pinnedAt) {
                             return a.pinnedAt < b.pinnedAt;
                         }
                         return localizedStandardCompare(a.url.path(), b.url.path()) < 0;
                     });
}

QList<PinnedEntry> loadPinnedEntries(const QList<QUrl>& sourceRoots) {
    QList<PinnedEntry> entries;
    for (const QUrl& root : sourceRoots) {
        for (const auto& pin : SectionSettingsStore::pinnedItems(root)) {
            const QUrl url = QUrl::fromLocalFile(standardizedPath(pin.url));
            entries.append({url, pin.pinnedAt, QFileInfo(url.toLocalFile()).isDir()});
        }
    }
    sortPinnedEntries(entries);
    return entries;
}

} // namespace quillmar
