#pragma once

#include <QUrl>

namespace quillmar {

// Everything the application keys by an item's path, kept in step with the
// item on disk: the recent item, the pins of the sources, open chats, the
// assistant history, folder expansion and per-file state. Each store takes
// its own lock and handles its own failures. Main thread only: open chats,
// folder expansion and the history store's hooks belong to it.

// After the item at from moved to to (a rename or a move), carries every
// record of it and of everything below it to the new path.
void carryRecordsOfMovedItem(const QUrl& from, const QUrl& to, bool isDirectory);

// After the item at url went away, drops its file states and pins and those
// below it, and (for a folder) expansion entries of folders that are gone.
void dropRecordsOfRemovedItem(const QUrl& url, bool isDirectory);

} // namespace quillmar
