#include "storage/OpenFileWatcher.h"

#include "storage/ItemNames.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QUrl>
#include <sys/inotify.h>
#include <unistd.h>

namespace quillmar {

namespace {

// Write and extend both arrive as IN_MODIFY; a vanished file system arrives as
// IN_UNMOUNT, which inotify always reports.
constexpr uint32_t watchedEvents = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

// One inotify instance watching one path. Its descriptor lives exactly as long
// as the source, so events still queued on it when the source is replaced are
// discarded with it.
class OpenFileWatcher::Source {
public:
    static std::unique_ptr<Source> open(const QString& path, std::function<void()> onEvent) {
        const int descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (descriptor < 0) {
            return nullptr;
        }
        if (inotify_add_watch(descriptor, QFile::encodeName(path).constData(), watchedEvents) < 0) {
            close(descriptor);
            return nullptr;
        }
        return std::unique_ptr<Source>(new Source(descriptor, std::move(onEvent)));
    }

    ~Source() {
        // The notifier may be the one whose signal is being handled right now,
        // so it is disabled at once and deleted by the queue's event loop.
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        close(descriptor_);
    }

private:
    Source(int descriptor, std::function<void()> onEvent)
        : descriptor_(descriptor)
        , notifier_(new QSocketNotifier(descriptor, QSocketNotifier::Read)) {
        // Whatever is pending on the descriptor counts as one event: the
        // handler replaces this source before anything else is read.
        QObject::connect(notifier_, &QSocketNotifier::activated, notifier_,
                         [onEvent = std::move(onEvent)] { onEvent(); });
    }

    int descriptor_;
    QSocketNotifier* notifier_;
};

OpenFileWatcher::OpenFileWatcher(std::function<void()> onChange)
    : onChange_(std::move(onChange)) {
    mainContext_.moveToThread(QCoreApplication::instance()->thread());
    thread_.setObjectName(QString::fromLatin1(queueLabel));
    queueContext_.moveToThread(&thread_);
    thread_.start();
}

OpenFileWatcher::~OpenFileWatcher() {
    // The last block on the queue releases the source on its own thread and
    // ends the queue; nothing can be posted to the main thread after the wait.
    runOnQueue([this] {
        cancelSource();
        thread_.quit();
    });
    thread_.wait();
}

void OpenFileWatcher::watch(const QUrl& fileUrl) {
    const QString path = standardizedPath(fileUrl);
    runOnQueue([this, path] { startWatching(path); });
}

void OpenFileWatcher::stop() {
    runOnQueue([this] { cancelSource(); });
}

void OpenFileWatcher::runOnQueue(std::function<void()> work) {
    QMetaObject::invokeMethod(&queueContext_, std::move(work), Qt::QueuedConnection);
}

void OpenFileWatcher::startWatching(const QString& path) {
    Q_ASSERT(isOnQueue());
    if (watchedPath_ == path && source_) {
        return;
    }
    source_.reset();
    watchedPath_ = path;
    createSource();
}

void OpenFileWatcher::cancelSource() {
    Q_ASSERT(isOnQueue());
    source_.reset();
    watchedPath_.reset();
}

void OpenFileWatcher::createSource() {
    // Nothing at the path (or no permission) leaves no source but keeps the
    // path, so that a later start with the same path tries again.
    source_ = Source::open(*watchedPath_, [this] { handleEvent(); });
}

void OpenFileWatcher::handleEvent() {
    Q_ASSERT(isOnQueue());
    source_.reset();
    if (watchedPath_) {
        createSource();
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
    return QThread::currentThread() == &thread_;
}

} // namespace quillmar
