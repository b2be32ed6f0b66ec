#include "storage/PathReturnWatcher.h"

#include "platform/core/PosixFile.h"
#include "storage/InotifyHub.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>

namespace quillmar {

namespace {

// A name appearing in the folder, or the folder itself going, after which a
// folder further up is watched.
constexpr uint32_t folderEvents =
    IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

void runOnHub(std::function<void()> work) {
    QMetaObject::invokeMethod(InotifyHub::shared().context(), std::move(work),
                              Qt::QueuedConnection);
}

} // namespace

PathReturnWatcher::PathReturnWatcher(std::function<void()> onReturn)
    : onReturn_(std::move(onReturn)) {
    mainContext_.moveToThread(QCoreApplication::instance()->thread());
}

PathReturnWatcher::~PathReturnWatcher() {
    const auto end = [this] {
        path_.reset();
        disarm();
    };
    if (InotifyHub::shared().isCurrent()) {
        end();
    } else {
        QMetaObject::invokeMethod(InotifyHub::shared().context(), end,
                                  Qt::BlockingQueuedConnection);
    }
}

void PathReturnWatcher::watch(const QString& path,
                              const std::optional<DriveOfPath::Volume>& drive) {
    runOnHub([this, path, drive] {
        path_ = path;
        drive_ = drive;
        look();
    });
}

void PathReturnWatcher::stop() {
    runOnHub([this] {
        path_.reset();
        disarm();
    });
}

bool PathReturnWatcher::hasReturned() const {
    return !posix::isNothingAt(QFile::encodeName(*path_)) ||
           (drive_ && DriveOfPath::isMounted(*drive_));
}

void PathReturnWatcher::look() {
    disarm();
    if (!path_) {
        return;
    }
    if (hasReturned()) {
        path_.reset();
        QMetaObject::invokeMethod(
            &mainContext_,
            [this] {
                if (onReturn_) {
                    onReturn_();
                }
            },
            Qt::QueuedConnection);
        return;
    }
    arm();
    // Something may have come in the moment before the watches were in place.
    if (hasReturned()) {
        look();
    }
}

void PathReturnWatcher::arm() {
    watchNearestFolderAbove(*path_);
    // A link whose file is gone waits for that file, which comes back where
    // the link leads.
    const QByteArray path = QFile::encodeName(*path_);
    if (const auto target = posix::finalTarget(path); target && *target != path) {
        watchNearestFolderAbove(QFile::decodeName(*target));
    }
    // The kernel marks the open mount table as holding urgent data after
    // each mount or unmount.
    mountTable_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (mountTable_ >= 0) {
        mountTableNotifier_ =
            std::make_unique<QSocketNotifier>(mountTable_, QSocketNotifier::Exception);
        QObject::connect(mountTableNotifier_.get(), &QSocketNotifier::activated,
                         mountTableNotifier_.get(), [this] { look(); });
    }
}

void PathReturnWatcher::watchNearestFolderAbove(const QString& path) {
    InotifyHub& hub = InotifyHub::shared();
    for (QString folder = QFileInfo(path).path();; folder = QFileInfo(folder).path()) {
        if (const auto descriptor = hub.subscribe(folder, folderEvents, this, [this] { look(); })) {
            // One folder may be the nearest to both the link and its file.
            if (!folderDescriptors_.contains(*descriptor)) {
                folderDescriptors_.append(*descriptor);
            }
            return;
        }
        if (folder == u'/' || folder == u'.') {
            return;
        }
    }
}

void PathReturnWatcher::disarm() {
    for (const int descriptor : std::exchange(folderDescriptors_, {})) {
        InotifyHub::shared().unsubscribe(descriptor, this);
    }
    if (mountTableNotifier_) {
        // It may be the one whose signal runs now.
        mountTableNotifier_->setEnabled(false);
        mountTableNotifier_.release()->deleteLater();
    }
    if (mountTable_ >= 0) {
        ::close(mountTable_);
        mountTable_ = -1;
    }
}

} // namespace quillmar
