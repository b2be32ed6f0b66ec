#pragma once

#include "storage/DriveOfPath.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace quillmar {

// Tells its owner when a file is at a path again where none was
// (posix::isNothingAt()): a file deleted or moved away that was restored,
// written anew, or brought back by a drive mounted again; or, for a path that
// is a symbolic link, the file the link leads to. OpenFileWatcher follows a
// file while it is there; this waits for one that is not.
//
// It watches the nearest folder above the path that exists for names that
// appear in it (a folder further up when that one goes), and for a link also
// the nearest one above where its links end; and the mount table for drives
// that come and go, since a re-mounted drive brings its files back without an
// event in any folder. On each, it looks at the path (and the drive it waits
// for), and once a file is there (or the drive), calls `onReturn` on the main
// thread and waits no more.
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

    // Waits for a file at path, in place of any earlier wait; returns at
    // once. One there already is reported at once. Given the drive the file
    // was on, it also waits for that drive to be mounted again, wherever: a
    // file that is not at its path then may never come back.
    void watch(const QString& path, const std::optional<DriveOfPath::Volume>& drive = std::nullopt);
    // Waits no more; returns at once.
    void stop();

private:
    // On the hub's thread.
    void look();
    // A file is at the path, or the drive waited for is mounted.
    bool hasReturned() const;
    void arm();
    void disarm();
    // Watches the nearest folder above path that exists for names that
    // appear in it.
    void watchNearestFolderAbove(const QString& path);

    std::function<void()> onReturn_;
    // Lives on the main thread: callbacks are posted to it and die with it.
    QObject mainContext_;

    // Touched only on the hub's thread.
    std::optional<QString> path_;
    std::optional<DriveOfPath::Volume> drive_;
    QList<int> folderDescriptors_;
    int mountTable_ = -1;
    std::unique_ptr<QSocketNotifier> mountTableNotifier_;
};

} // namespace quillmar
