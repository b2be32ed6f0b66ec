/*
 * Collects the pins of several sources into one sorted list. One read is started per source, its
 * answer is stored under the source's index, and the answer that brings the missing count to zero
 * joins the lists, sorts them and calls done. The callbacks share ownership of the Gathering,
 * which keeps it alive until the last of them is gone.
 */
#include "sidebar/outline/PinnedEntry.h"

#include "platform/core/NameOrder.h"
#include "storage/ItemNames.h"
#include "storage/SectionSettingsStore.h"

#include <QFileInfo>
#include <algorithm>
#include <memory>
#include <mutex>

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

void loadPinnedEntries(const QList<QUrl>& sourceRoots,
                       std::function<void(QList<PinnedEntry>)> done) {
    // Without sources no callback would ever run, so done is called right here, on the caller's
    // thread and before the function returns.
    if (sourceRoots.isEmpty()) {
        done({});
        return;
    }
    // The sources answer in any order, each on its own thread; the last one
    // puts them together in source order.
    struct Gathering {
        std::mutex mutex;
        QList<QList<PinnedEntry>> perSource;
        qsizetype missing = 0;
        std::function<void(QList<PinnedEntry>)> done;
    };
    auto gathering = std::make_shared<Gathering>();
    gathering->perSource.resize(sourceRoots.size());
    // Set in full before the first read starts: an answer may arrive while the loop is still
    // running and must not bring the count to zero early.
    gathering->missing = sourceRoots.size();
    gathering->done = std::move(done);
    for (qsizetype index = 0; index < sourceRoots.size(); ++index) {
        SectionSettingsStore::pinnedItems(
            sourceRoots[index],
            [gathering, index](const QList<SectionSettingsStore::PinnedItem>& pins) {
                QList<PinnedEntry> entries;
                for (const auto& pin : pins) {
                    const QUrl url = QUrl::fromLocalFile(standardizedPath(pin.url));
                    entries.append({url, pin.pinnedAt, QFileInfo(url.toLocalFile()).isDir()});
                }
                QList<PinnedEntry> all;
                {
                    // One lock covers both storing and counting, so a single answer sees zero, and
                    // by then the other lists are filled in.
                    const std::lock_guard lock(gathering->mutex);
                    gathering->perSource[index] = std::move(entries);
                    if (--gathering->missing > 0) {
                        return;
                    }
                    for (const QList<PinnedEntry>& source : gathering->perSource) {
                        all.append(source);
                    }
                }
                sortPinnedEntries(all);
                gathering->done(std::move(all));
            });
    }
}

} // namespace quillmar
