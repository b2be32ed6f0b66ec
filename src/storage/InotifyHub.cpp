#include "storage/InotifyHub.h"

#include "storage/Logger.h"

#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <set>
#include <sys/inotify.h>
#include <unistd.h>

namespace quillmar {

InotifyHub& InotifyHub::shared() {
    // Never destroyed: its thread runs until the process ends, so watchers
    // released at exit always find it.
    static InotifyHub* const hub = new InotifyHub;
    return *hub;
}

InotifyHub::InotifyHub() {
    thread_.setObjectName(QString::fromLatin1(threadName));
    context_.moveToThread(&thread_);
    thread_.start();
}

// Made on first use on the hub's thread, where its notifier must live. The
// per-user limit of instances is shared with every other program, so a failed
// start is tried again at the next watch; the log tells of the first failure.
void InotifyHub::open() {
    Q_ASSERT(isCurrent());
    instance_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (instance_ < 0) {
        if (std::exchange(failureReported_, true)) {
            return;
        }
        Logger::error(QStringLiteral("Open files are not watched for outside changes: "
                                     "inotify_init1 failed: ") +
                          QString::fromLocal8Bit(std::strerror(errno)),
                      "InotifyHub::open()", __LINE__);
        return;
    }
    notifier_ = new QSocketNotifier(instance_, QSocketNotifier::Read, &context_);
    QObject::connect(notifier_, &QSocketNotifier::activated, &context_, [this] { readEvents(); });
}

std::optional<int> InotifyHub::subscribe(const QString& path, uint32_t mask, const void* subscriber,
                                         std::function<void()> onEvent) {
    Q_ASSERT(isCurrent());
    if (instance_ < 0) {
        open();
    }
    if (instance_ < 0) {
        return std::nullopt;
    }
    // Added to what other subscribers of the same file or folder asked for,
    // never in place of it: each subscriber is called for every event of its
    // descriptor anyway.
    const int descriptor =
        inotify_add_watch(instance_, QFile::encodeName(path).constData(), mask | IN_MASK_ADD);
    if (descriptor < 0) {
        return std::nullopt;
    }
    subscribers_[descriptor][subscriber] = std::move(onEvent);
    return descriptor;
}

void InotifyHub::unsubscribe(int descriptor, const void* subscriber) {
    Q_ASSERT(isCurrent());
    const auto watch = subscribers_.find(descriptor);
    if (watch == subscribers_.end()) {
        return;
    }
    watch->second.erase(subscriber);
    if (watch->second.empty()) {
        subscribers_.erase(watch);
        // Fails harmlessly when the kernel already dropped the watch (its
        // file is gone).
        inotify_rm_watch(instance_, descriptor);
    }
}

void InotifyHub::readEvents() {
    // Everything queued now is one batch: each watch that had an event gets
    // one call per subscriber.
    std::set<int> touched;
    alignas(inotify_event) char buffer[16 * 1024];
    while (true) {
        const ssize_t length = ::read(instance_, buffer, sizeof buffer);
        if (length <= 0) {
            break;
        }
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            touched.insert(event->wd);
            offset += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    for (const int descriptor : touched) {
        const auto watch = subscribers_.find(descriptor);
        if (watch == subscribers_.end()) {
            continue;
        }
        // A callback may unsubscribe and subscribe again: call a copy.
        const auto callbacks = watch->second;
        for (const auto& [subscriber, onEvent] : callbacks) {
            onEvent();
        }
    }
}

} // namespace quillmar
