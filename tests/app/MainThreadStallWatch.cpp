/*
 * Keeps one posted call at a time on its way through the application's event loop and records the
 * longest wait. The poster thread, the posted call and the caller of longestStall() meet in one
 * State under its mutex. The application object must exist before a watch is made, since the calls
 * are posted to it.
 */
#include "MainThreadStallWatch.h"

#include <QCoreApplication>
#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace quillmar::test {

using Clock = std::chrono::steady_clock;

struct MainThreadStallWatch::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    bool answered = true;
    Clock::time_point posted;
    Clock::duration longest{};
};

MainThreadStallWatch::MainThreadStallWatch()
    : state_(std::make_shared<State>()) {
    // The thread and its posted calls hold shares of the state, so a call still queued after the
    // watch is gone finds the mutex alive.
    poster_ = std::thread([state = state_] {
        std::unique_lock lock(state->mutex);
        while (!state->stopping) {
            state->answered = false;
            state->posted = Clock::now();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [state] {
                    const std::lock_guard answering(state->mutex);
                    state->longest = std::max(state->longest, Clock::now() - state->posted);
                    state->answered = true;
                    state->changed.notify_all();
                },
                Qt::QueuedConnection);
            // Stopping ends this wait too: a destructor on the main thread blocks in join, where
            // the queued call could not answer.
            state->changed.wait(lock, [&] { return state->answered || state->stopping; });
            // A short pause between calls, so that the watch itself keeps
            // the main thread busy hardly at all.
            state->changed.wait_for(lock, std::chrono::milliseconds(2),
                                    [&] { return state->stopping; });
        }
    });
}

MainThreadStallWatch::~MainThreadStallWatch() {
    {
        const std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        state_->changed.notify_all();
    }
    poster_.join();
}

std::chrono::milliseconds MainThreadStallWatch::longestStall() const {
    const std::lock_guard lock(state_->mutex);
    Clock::duration longest = state_->longest;
    // With a longest of 5 ms and a call posted 300 ms ago, the result is 300.
    if (!state_->answered) {
        longest = std::max(longest, Clock::now() - state_->posted);
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(longest);
}

} // namespace quillmar::test
