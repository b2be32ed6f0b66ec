#pragma once

#include <QDateTime>
#include <QList>
#include <QUrl>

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

// The pins of every source whose item still exists, of all sources
// together, sorted. Reads the settings files: called off the main thread.
QList<PinnedEntry> loadPinnedEntries(const QList<QUrl>& sourceRoots);

} // namespace quillmar
