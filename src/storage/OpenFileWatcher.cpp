#include "storage/OpenFileWatcher.h"

#include "storage/InotifyHub.h"
#include "storage/ItemNames.h"

#include <QCoreApplication>
#include <QUrl>
#include <sys/inotify.h>

namespace quillmar {

namespace {

// Write and extend both arrive as IN_MODIFY; a vanished file system arrives as
// IN_UNMOUNT, which inotify always reports.
constexpr uint32_t watchedEvents = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

OpenFileWatcher::OpenFileWatcher(std::function<void()> onChange)
    : onChange_(std::move(onChange)) {
    mainContext_.moveToThread(QCoreApplication::instance()->thread());
}

OpenFileWatcher::~OpenFileWatcher() {
    // The watch ends on the queue before this returns, so no event reaches
    // the watcher afterwards; a callback already posted to the main thread
    // dies with mainContext_.
    if (isOnQueue()) {
        cancelSource();
    } else {
        QMetaObject::invokeMethod(
            InotifyHub::shared().context(), [this] { cancelSource(); },
            Qt::BlockingQueuedConnection);
    }
}

void OpenFileWatcher::watch(const QUrl& fileUrl, std::function<void()> started) {
    const QString path = standardizedPath(fileUrl);
    runOnQueue([this, path, started = std::move(started)] {
        startWatching(path);
        if (started)
            QMetaObject::invokeMethod(&mainContext_, started, Qt::QueuedConnection);
    });
}

void OpenFileWatcher::watchAgain(std::function<void()> started) {
    runOnQueue([this, started = std::move(started)] {
        if (!watchedPath_) {
            return;
        }
        endWatch();
        beginWatch();
        if (started)
            QMetaObject::invokeMethod(&mainContext_, started, Qt::QueuedConnection);
    });
}

void OpenFileWatcher::stop() {
    runOnQueue([this] { cancelSource(); });
}

void OpenFileWatcher::runOnQueue(std::function<void()> work) {
    QMetaObject::invokeMethod(InotifyHub::shared().context(), std::move(work),
                              Qt::QueuedConnection);
}

void OpenFileWatcher::startWatching(const QString& path) {
    Q_ASSERT(isOnQueue());
    if (watchedPath_ == path && descriptor_) {
        return;
    }
    endWatch();
    watchedPath_ = path;
    beginWatch();
}

void OpenFileWatcher::cancelSource() {
    Q_ASSERT(isOnQueue());
    endWatch();
    watchedPath_.reset();
}

void OpenFileWatcher::beginWatch() {
    // Nothing at the path (or no permission) leaves no watch but keeps the
    // path, so that a later start with the same path tries again.
    descriptor_ = InotifyHub::shared().subscribe(*watchedPath_, watchedEvents, this,
                                                 [this] { handleEvent(); });
}

void OpenFileWatcher::endWatch() {
    if (descriptor_) {
        InotifyHub::shared().unsubscribe(*descriptor_, this);
        descriptor_.reset();
    }
}

void OpenFileWatcher::handleEvent() {
    Q_ASSERT(isOnQueue());
    // Whatever file now bears the name is followed from here on.
    endWatch();
    if (watchedPath_) {
        beginWatch();
    }
    QMetaObject::invokeMethod(
        &mainContext_,
        [this] {
            if (onChange_) {
                onChange_();
            }
        },
        Qt::QueuedConnection);
}

bool OpenFileWatcher::isOnQueue() const {
    return InotifyHub::shared().isCurrent();
}

} // namespace quillmar
