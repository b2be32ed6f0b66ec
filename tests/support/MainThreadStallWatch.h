#pragma once

#include <chrono>
#include <memory>
#include <thread>

namespace quillmar::test {

// Measures how long the main thread keeps its events waiting while the watch
// lives, by the processor time it spends meanwhile: a thread of the watch's
// own posts a call to the main thread, waits until it has run, notes how much
// processor time the main thread used in between, and posts the next. Long
// work on the main thread shows as a long stretch; the time the main thread
// waits for a processor on a busy machine, or for the disk, does not.
// Constructed on the main thread.
class MainThreadStallWatch {
public:
    MainThreadStallWatch();
    ~MainThreadStallWatch();
    MainThreadStallWatch(const MainThreadStallWatch&) = delete;
    MainThreadStallWatch& operator=(const MainThreadStallWatch&) = delete;

    // The most processor time the main thread spent while one posted call
    // waited, so far.
    std::chrono::milliseconds longestBusyStretch() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread poster_;
};

} // namespace quillmar::test
