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
// for long, so accesses never run on their caller's thread, nor in the
// background pool where notes load: each source folder's accesses run on a
// thread of the folder's own, one after another, in the order they were
// asked for, and an access held up by one folder's lock holds up nothing
// else. Edits asked for while one waits for the lock are written with it,
// under the same lock; an edit that changes nothing takes no lock.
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
    // and an edit is kept to be written later. While other processes take
    // the lock in turns the wait goes on, up to six times as long.
    static constexpr std::chrono::milliseconds defaultFolderLockTimeout{5000};
    // Tests shorten the wait.
    static void setFolderLockTimeout(std::chrono::milliseconds timeout);
    // How long after its wait for the lock ended a kept edit tries again;
    // each try that finds the lock still held doubles the pause, up to
    // sixteen times this, so that a lock kept for hours costs a try every
    // minute or so. A try waits for the lock as an edit does, and a lock let
    // go meanwhile ends that wait at once.
    static constexpr std::chrono::milliseconds defaultKeptEditRetryInterval{5000};
    // Tests shorten the pause.
    static void setKeptEditRetryInterval(std::chrono::milliseconds interval);

    // Reads the pins of the source at folder whose items exist, in pinning
    // order, and hands them to done on the folder's own thread; returns at
    // once. A missing or unreadable file, or one that is not exactly one JSON
    // object, has none. The read comes after the edits of that folder asked
    // for before it (so that a read after an edit sees it), then waits for
    // the folder lock, and keeps no lock that an edit waits for meanwhile.
    // The folder's kept edits (see update()) are made on what it read.
    // An edit asked for while the read waits for the lock goes first. While
    // edits wait for the lock, the read has what they make of the pins at
    // once; while edits are kept, it does not wait for the lock.
    static void pinnedItems(const QUrl& folder, std::function<void(QList<PinnedItem>)> done);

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
    // window to tell the user. So is one that another program keeps the
    // folder's lock from past the wait, which is kept, in memory and in the
    // application's data, until it is written: tried again while the
    // application runs and at its next start. Reads have it meanwhile, and
    // the edits asked for later run on top of it, so the latest one wins;
    // the pins it added for items that are gone since are dropped from it.
    // edit runs on another thread and must not call the store. It runs
    // first on the pins as read without the lock, which tells whether it
    // changes anything; should another program change them before the
    // write, it runs again on the pins as read then, so it must set
    // whatever it reports anew on each run.
    static void update(const QUrl& folder, std::function<void(QList<Pin>&)> edit);

    // Carries the pins of the item moved from from to to, and of everything
    // below it, into the source that now holds it (dropped when none does).
    // roots are the root folders of all sources, in source order. Runs in
    // the background as update() does.
    static void moveItem(const QUrl& from, const QUrl& to, const QList<QUrl>& roots);
    // Drops the pins of the removed item and of everything below it, in the
    // background.
    static void removeItem(const QUrl& url, const QList<QUrl>& roots);

    // Blocks until every access asked for so far has ended: written, kept
    // for a later try or given up. Waits for folder locks end once longest
    // has passed, so that the quit, which waits here, never waits longer,
    // however many edits there are: what could not be written by then is
    // kept for resumeKeptEdits() at the next start. The application's end
    // waits here too, with no time for the locks.
    static void waitForEdits(std::chrono::milliseconds longest = std::chrono::milliseconds::max());
    // Takes up the edits kept when the application last ended (logged) and
    // tries to write them; those of a folder that is not there (its drive
    // unplugged) wait for it. They stay kept until written or given up.
    static void resumeKeptEdits();

    // The root that is or holds the item: the longest such root, the first
    // one on ties; none when no root holds it.
    static std::optional<QUrl> rootUrl(const QUrl& item, const QList<QUrl>& roots);
    // The item's path below root ("" for the root itself); none outside it.
    static std::optional<QString> relativePath(const QUrl& item, const QUrl& root);
};

} // namespace quillmar
