#pragma once

#include <QUrl>

namespace quillmar {

// Everything the application keys by an item's path, kept in step with the
// item on disk: the recent item, the pins of the sources, open chats and the
// work queued on chat files, the assistant history, folder expansion,
// per-file state and the loading marks of the sidebar's rows. Each store
// takes its own lock and handles its own failures. Main thread only: open
// chats, the chat files' queues, folder expansion, the loading marks and the
// history store's hooks belong to it.

// After the item at from moved to to (a rename or a move), carries every
// record of it and of everything below it to the new path. The URLs are
// taken by value: a caller's may be a file model's own, which the open
// chats' records move along with the item.
void carryRecordsOfMovedItem(QUrl from, QUrl to, bool isDirectory);

// After the item at url went away, drops its file states and pins and those
// below it, and (for a folder) expansion entries of folders that are gone.
void dropRecordsOfRemovedItem(const QUrl& url, bool isDirectory);

} // namespace quillmar
