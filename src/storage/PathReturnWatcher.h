#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace quillmar {

// Tells its owner when something is at a path again where nothing was: a file
// deleted or moved away that was restored, written anew, or brought back by a
// drive mounted again. OpenFileWatcher follows a file while it is there; this
// waits for one that is not.
//
// It watches the nearest folder above the path that exists for names that
// appear in it (a folder further up when that one goes), and the mount table
// for drives that come and go, since a re-mounted drive brings its files back
// without an event in any folder. On each, it looks at the path, and once
// something is there, calls `onReturn` on the main thread and waits no more.
//
// Its state lives on the InotifyHub's thread, as the open-file watchers' does.
// Destroying it ends the wait there and waits for that; a callback still
// pending on the main thread is dropped.
class PathReturnWatcher {
public:
    explicit PathReturnWatcher(std::function<void()> onReturn);
    ~PathReturnWatcher();
    PathReturnWatcher(const PathReturnWatcher&) = delete;
    PathReturnWatcher& operator=(const PathReturnWatcher&) = delete;

    // Waits for something at path, in place of any earlier wait; returns at
    // once. Something there already is reported at once.
    void watch(const QString& path);
    // Waits no more; returns at once.
    void stop();

private:
    // On the hub's thread.
    void look();
    void arm();
    void disarm();

    std::function<void()> onReturn_;
    // Lives on the main thread: callbacks are posted to it and die with it.
    QObject mainContext_;

    // Touched only on the hub's thread.
    std::optional<QString> path_;
    std::optional<int> folderDescriptor_;
    int mountTable_ = -1;
    std::unique_ptr<QSocketNotifier> mountTableNotifier_;
};

} // namespace quillmar
