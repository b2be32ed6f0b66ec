#pragma once

#include <chrono>
#include <memory>
#include <thread>

namespace quillmar::test {

// Measures how long the main thread keeps its events waiting while the watch
// lives: a thread of the watch's own posts a call to the main thread, waits
// until it has run, notes how long that took, and posts the next. A main
// thread busy with long work of its own shows as a long wait.
class MainThreadStallWatch {
public:
    MainThreadStallWatch();
    ~MainThreadStallWatch();
    MainThreadStallWatch(const MainThreadStallWatch&) = delete;
    MainThreadStallWatch& operator=(const MainThreadStallWatch&) = delete;

    // The longest a posted call has waited so far, a call still waiting included.
    std::chrono::milliseconds longestStall() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread poster_;
};

} // namespace quillmar::test
