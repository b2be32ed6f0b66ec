#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

class QSocketNotifier;

namespace quillmar {

// One inotify instance and one thread for every file watch of the process:
// each instance counts against a small per-user limit (128 by default), so
// watchers must not make one each. Watches are keyed by their descriptor, and
// one descriptor may serve several subscribers (two watchers of one file get
// the same descriptor from the kernel). A batch of events gives each
// subscriber of a descriptor one call, on the hub's thread.
//
// The hub lives for the rest of the process once made. Its functions other
// than shared() and context() must run on its thread.
class InotifyHub {
public:
    static constexpr const char* threadName = "com.corvantis.quillmar.open-file-watcher";

    static InotifyHub& shared();

    // Posts work here with QMetaObject::invokeMethod.
    QObject* context() { return &context_; }
    bool isCurrent() const { return QThread::currentThread() == &thread_; }

    // Watches path for mask and calls onEvent for its events until
    // unsubscribe(). None when the instance could not be made (the first
    // failure is logged; the next call tries again) or nothing can be
    // watched at the path.
    std::optional<int> subscribe(const QString& path, uint32_t mask, const void* subscriber,
                                 std::function<void()> onEvent);
    // Ends one subscription; the watch goes when its last subscriber does.
    void unsubscribe(int descriptor, const void* subscriber);

private:
    InotifyHub();
    void open();
    void readEvents();

    QThread thread_;
    QObject context_;
    int instance_ = -1;
    bool failureReported_ = false;
    QSocketNotifier* notifier_ = nullptr;
    // Watch descriptor to subscriber to callback.
    std::map<int, std::map<const void*, std::function<void()>>> subscribers_;
};

} // namespace quillmar
