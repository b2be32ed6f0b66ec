/*
 * Measures how much processor time the main thread uses before it gets round to a queued call. A
 * second thread notes the main thread's processor clock, queues a call and waits for its answer,
 * over and over, and the call records the difference. Time the main thread spends asleep or
 * waiting does not count.
 */
#include "support/MainThreadStallWatch.h"

#include <QCoreApplication>
#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <pthread.h>

namespace quillmar::test {

namespace {

std::chrono::nanoseconds processorTime(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

} // namespace

struct MainThreadStallWatch::State {
    clockid_t mainThreadClock{};
    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    bool answered = true;
    std::chrono::nanoseconds posted{};
    std::chrono::nanoseconds longest{};
};

MainThreadStallWatch::MainThreadStallWatch()
    : state_(std::make_shared<State>()) {
    // Takes the calling thread's clock, so the watch must be created on the main thread.
    pthread_getcpuclockid(pthread_self(), &state_->mainThreadClock);
    // The thread and its queued calls share ownership of the state, so a call delivered after the
    // watch is gone still finds it.
    poster_ = std::thread([state = state_] {
        std::unique_lock lock(state->mutex);
        while (!state->stopping) {
            state->answered = false;
            state->posted = processorTime(state->mainThreadClock);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [state] {
                    const std::lock_guard answering(state->mutex);
                    state->longest = std::max(
                        state->longest, processorTime(CLOCK_THREAD_CPUTIME_ID) - state->posted);
                    state->answered = true;
                    state->changed.notify_all();
                },
                Qt::QueuedConnection);
            // Waiting releases the mutex the answer needs. Stopping ends the wait too, since the
            // destructor may block the main thread in join().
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

std::chrono::milliseconds MainThreadStallWatch::longestBusyStretch() const {
    const std::lock_guard lock(state_->mutex);
    std::chrono::nanoseconds longest = state_->longest;
    // Counts a stretch still under way: posted at 500 ms and now at 620 ms gives 120 ms.
    if (!state_->answered) {
        longest = std::max(longest, processorTime(state_->mainThreadClock) - state_->posted);
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(longest);
}

} // namespace quillmar::test
