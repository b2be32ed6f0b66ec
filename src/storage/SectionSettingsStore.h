#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

namespace quillmar {

// The pins of each source, kept in the hidden file ".quillmar.json" in the
// source's root folder under the key "pinned" (other keys are kept as they
// are): [{"path": "Work/Ideas.md", "pinned_at": "2025-01-31T08:05:09.120Z"}].
// Pins follow their items through renames and moves, across sources too, and
// go when their items go to the Trash.
//
// A source may be shared with other copies of the application, so every
// access holds an advisory lock (flock) on the source folder: shared to read,
// exclusive across a whole read-change-write. Another copy may keep that lock
// for long, so edits never run on their caller's thread: each source folder's
// edits run in the background one after another, in the order they were
// asked for, and an edit held up by one folder's lock holds up nothing else.
// A pin path is always relative and stays inside its source: absolute paths
// and paths with an empty, "." or ".." component are ignored.
class SectionSettingsStore {
public:
    SectionSettingsStore() = delete;

    struct Pin {
        // Relative to the source's root, components joined by "/"; never empty.
        QString path;
        QDateTime pinnedAt;

        friend bool operator==(const Pin&, const Pin&) = default;
    };

    struct PinnedItem {
        QUrl url;
        QDateTime pinnedAt;
    };

    static constexpr const char* fileName = ".quillmar.json";
    // How long an access waits for a folder lock that one other process
    // keeps all along (a hung copy). Past it a read goes on without the lock
    // and an edit is given up as a failed save. While other processes take
    // the lock in turns the wait goes on, up to six times as long.
    static constexpr std::chrono::milliseconds defaultFolderLockTimeout{5000};
    // Tests shorten the wait.
    static void setFolderLockTimeout(std::chrono::milliseconds timeout);

    // The pins of the source at folder whose items exist, in pinning order. A
    // missing or unreadable file, or one that is not exactly one JSON object,
    // has none. Blocks: it first waits for the edits of that folder asked for
    // before it (so that a read after an edit sees it), then for the folder
    // lock; it keeps no lock that an edit waits for meanwhile.
    static QList<PinnedItem> pinnedItems(const QUrl& folder);

    // Pins path (appended, dated now) or unpins it in pins; pinning a pinned
    // path or unpinning an unpinned one changes nothing.
    static void setPinned(bool pinned, const QString& path, QList<Pin>& pins);

    // Runs edit on the source's pins in the background and writes the file
    // when they changed; returns at once. A file that exists but cannot be
    // read or is not a regular file is left alone and the edit dropped. One
    // that is not exactly one JSON object (nested at most maximumJsonDepth
    // levels) starts as no pins; when the edit changes them it is kept as
    // ".quillmar.json.unreadable" (or the first free ".unreadable.<n>"), so
    // nothing in it is lost, the new pins go to a new file, and
    // "SourceSettingsFileKeptAside" is posted. An edit that cannot be
    // written is logged and posted as "SourceSettingsNotSaved", for the
    // window to tell the user. edit runs on another thread and must not call
    // the store.
    static void update(const QUrl& folder, std::function<void(QList<Pin>&)> edit);

    // Carries the pins of the item moved from from to to, and of everything
    // below it, into the source that now holds it (dropped when none does).
    // roots are the root folders of all sources, in source order. Runs in
    // the background as update() does.
    static void moveItem(const QUrl& from, const QUrl& to, const QList<QUrl>& roots);
    // Drops the pins of the removed item and of everything below it, in the
    // background.
    static void removeItem(const QUrl& url, const QList<QUrl>& roots);

    // Blocks until every edit asked for so far has ended, written or given
    // up: the application's quit waits here so that none is cut off.
    static void waitForEdits();

    // The root that is or holds the item: the longest such root, the first
    // one on ties; none when no root holds it.
    static std::optional<QUrl> rootUrl(const QUrl& item, const QList<QUrl>& roots);
    // The item's path below root ("" for the root itself); none outside it.
    static std::optional<QString> relativePath(const QUrl& item, const QUrl& root);
};

} // namespace quillmar
