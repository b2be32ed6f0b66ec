#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QUrl;

namespace quillmar {

// Tells its owner that the file at one path changed on disk: written, extended,
// deleted, renamed, its attributes changed or its file system went away.
//
// It follows the path, not the file: editors and sync tools save by renaming a
// new file over the old one, so after every event the path is opened again and
// whatever file bears the name is followed from then on. Each event gives one
// call of `onChange` on the main thread; there is no debouncing.
//
// All watching state lives on one serial queue that every watcher of the
// process shares with one inotify instance (InotifyHub): a thread with an
// event loop. Destroying the watcher ends its watch there and waits for that,
// and a callback still pending on the main thread is dropped. When inotify
// cannot be used at all, the log says so once and nothing is watched.
class OpenFileWatcher {
public:
    explicit OpenFileWatcher(std::function<void()> onChange);
    ~OpenFileWatcher();
    OpenFileWatcher(const OpenFileWatcher&) = delete;
    OpenFileWatcher& operator=(const OpenFileWatcher&) = delete;

    // Follows the standardized path of a file URL; returns at once. started,
    // when given, runs on the main thread once the watch is in place, so that
    // the owner can look for a change made before the watch began.
    void watch(const QUrl& fileUrl, std::function<void()> started = {});
    // Opens the path followed again, whatever its watch holds now, and runs
    // started as watch() does: after the owner wrote the file, whose old
    // version may have been moved away before the new one took its name, so
    // that the event of that move found nothing to follow.
    void watchAgain(std::function<void()> started = {});
    // Stops following; returns at once.
    void stop();

    // Runs `work` asynchronously on the watcher's serial queue, for owners that
    // call `startWatching` and `cancelSource` themselves.
    void runOnQueue(std::function<void()> work);

    // Starts following `path` unless it is already followed with a live watch.
    // When nothing can be opened at the path, the path is kept and a later call
    // tries again. Must run on the queue.
    void startWatching(const QString& path);
    // Stops following and forgets the path. Must run on the queue.
    void cancelSource();

private:
    void beginWatch();
    void endWatch();
    void handleEvent();
    bool isOnQueue() const;

    std::function<void()> onChange_;
    // Lives on the main thread: callbacks are posted to it and die with it.
    QObject mainContext_;

    // Touched only on the queue.
    std::optional<int> descriptor_;
    std::optional<QString> watchedPath_;
};

} // namespace quillmar
