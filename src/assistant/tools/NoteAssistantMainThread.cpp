#include "assistant/tools/NoteAssistantMainThread.h"

#include "assistant/tools/NoteAssistantToolRun.h"
#include "platform/core/Dispatch.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace quillmar {

namespace {

// One lock and one wake-up for every hop: hops are few and short, and a
// cancelled run or the application's end must reach whichever is waiting.
std::mutex hopsMutex;
std::condition_variable hopsChanged;
// Set under hopsMutex, so that nothing is posted to the main thread after it;
// read without it.
std::atomic<bool> ending = false;

// Runs as the application object is destroyed, before it waits for the
// background pool: a tool waiting for the main thread then would wait for
// ever, and the main thread for it.
void endHops() {
    {
        const std::lock_guard lock(hopsMutex);
        ending = true;
    }
    hopsChanged.notify_all();
}

void endHopsWithTheApplication() {
    qAddPostRoutine(endHops);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(endHopsWithTheApplication)

namespace detail {

bool MainThreadHop::begin() {
    const std::lock_guard lock(hopsMutex);
    if (stage_ != Stage::queued) {
        return false;
    }
    stage_ = Stage::running;
    return true;
}

void MainThreadHop::finish() {
    {
        const std::lock_guard lock(hopsMutex);
        stage_ = Stage::done;
    }
    hopsChanged.notify_all();
}

bool MainThreadHop::wait(const NoteAssistantToolRun* run) {
    std::unique_lock lock(hopsMutex);
    hopsChanged.wait(lock, [&] {
        return stage_ == Stage::done || (stage_ == Stage::queued && refusesHops(run, false));
    });
    if (stage_ == Stage::done) {
        return true;
    }
    stage_ = Stage::givenUp;
    return false;
}

bool refusesHops(const NoteAssistantToolRun* run, bool onMainThread) {
    return run ? run->isCancelled() : !onMainThread && applicationIsEnding();
}

bool applicationIsEnding() {
    return ending;
}

void wakeWaitingHops() {
    // Taking the lock orders the wake-up after a waiter's last look at the run.
    { const std::lock_guard lock(hopsMutex); }
    hopsChanged.notify_all();
}

bool postToMainThreadUnlessEnding(std::function<void()> work) {
    // Under the lock the application object cannot reach the end of its
    // destruction, so the main thread's queue is still there to post to.
    const std::lock_guard lock(hopsMutex);
    if (ending) {
        return false;
    }
    dispatch::runOnMainThread(std::move(work));
    return true;
}

} // namespace detail

} // namespace quillmar
