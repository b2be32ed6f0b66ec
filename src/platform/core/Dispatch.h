#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

class QThreadPool;

// Where work runs: the main thread's event loop, the application's
// background pool, serial queues of our own and concurrent loops. Work is
// always queued, never run inside the call that schedules it.
namespace quillmar::dispatch {

using Work = std::function<void()>;

// Runs work on the main thread at its next event-loop turn. Callable from any
// thread; dropped once the QCoreApplication is gone.
void runOnMainThread(Work work);
// Runs work on the main thread once delay has passed.
void runOnMainThreadAfter(std::chrono::milliseconds delay, Work work);
// Runs work on the application's background pool, never on Qt's global one,
// which Qt keeps for its own short work that the main thread waits for. The
// application's destruction waits for the pool's work, a few seconds at most
// (setLongestWaitForBackgroundWorkAtEnd()): work still running then (a write
// to a drive that hangs) is cut off when the process ends, outside of the
// stretches it must not be cut in (UncutStretch). While the process is
// being torn down there is no pool any more; the work then runs at once on
// the calling thread, so clean-up handed over late (a queue released by a
// callback that never ran) still happens.
void runInBackground(Work work);
// The pool that runInBackground uses; none while the process is torn down.
QThreadPool* backgroundPool();
// How long the application's destruction waits for background work under
// way, in place of the five seconds it waits otherwise.
void setLongestWaitForBackgroundWorkAtEnd(std::chrono::milliseconds longest);

// A stretch of work that the application's end must not cut part way, as
// what it leaves then is neither the old state nor the new one: a write in
// place, between its first changed byte and the file's new length. Once the
// end is done waiting for the background pool (its work ended, or the bound
// ran out), it waits for the stretches under way, on any thread and however
// long they take, and lets none start after them: a stretch made then may
// not run, and its work must leave things as they were. A thread whose
// stretch the end waited for goes no further than the stretch's end (its
// destructor does not return), as work the end cut. Kept as short as it can
// be, since the quit waits for it.
class UncutStretch {
public:
    UncutStretch();
    ~UncutStretch();
    UncutStretch(const UncutStretch&) = delete;
    UncutStretch& operator=(const UncutStretch&) = delete;

    // False once the application's end has cut the background work.
    bool mayRun() const { return mayRun_; }

private:
    bool mayRun_;
};
// Whether the application's end is waiting for stretches under way.
bool isEndWaitingForUncutStretches();

// Destroys value on the background pool. Freeing tens of megabytes (the
// texts and indexes of a long note) gives their pages back to the system,
// which holds the main thread for milliseconds; the value must be plain data
// that any thread may free.
template <typename Value> void releaseInBackground(Value value) {
    runInBackground([held = std::make_shared<Value>(std::move(value))]() mutable { held.reset(); });
}

// Calls body(0) ... body(count - 1) spread over the background pool and the
// calling thread, and returns when all calls are done. Iterations may run in
// any order and at the same time. The calling thread takes part, so a loop
// started from a pool thread finishes even when the pool is busy.
void concurrentPerform(std::size_t count, const std::function<void(std::size_t)>& body);

// Runs its tasks off the main thread, one at a time, in the order they were
// queued. The label names the queue's thread. Destroying the queue waits for
// the tasks already queued.
class SerialQueue {
public:
    explicit SerialQueue(QString label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return label_; }
    void async(Work work);

private:
    QString label_;
    std::unique_ptr<QThreadPool> pool_;
};

// A flag that work checks to stop early. Copies share one flag, so the side
// that started the work keeps a copy and cancels; the work polls isCancelled()
// (one relaxed atomic load).
class CancellationFlag {
public:
    CancellationFlag()
        : cancelled_(std::make_shared<std::atomic<bool>>(false)) {}

    void cancel() const { cancelled_->store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return cancelled_->load(std::memory_order_relaxed); }

private:
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

} // namespace quillmar::dispatch
