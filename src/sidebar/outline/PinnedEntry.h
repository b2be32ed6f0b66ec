#pragma once

#include <QDateTime>
#include <QList>
#include <QUrl>
#include <functional>

namespace quillmar {

// One pin as read from disk: the standardized URL of the pinned item, when
// it was pinned, and whether it is a directory (a kanban package too).
struct PinnedEntry {
    QUrl url;
    QDateTime pinnedAt;
    bool isDirectory = false;
};

// Sorts pins oldest first; equal dates by path in the natural name order.
void sortPinnedEntries(QList<PinnedEntry>& entries);

// Reads the pins of every source whose item still exists, of all sources
// together, sorted, and hands them to done off the main thread (on the
// thread of the last source read); returns at once.
void loadPinnedEntries(const QList<QUrl>& sourceRoots,
                       std::function<void(QList<PinnedEntry>)> done);

} // namespace quillmar
