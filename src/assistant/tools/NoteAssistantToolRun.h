#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace quillmar {

// One run of an assistant tool off the main thread, which the side that
// started it may stop: a chat cancels its run when it is stopped or closed,
// and every run counts as cancelled once the application object is being
// destroyed. A cancelled run ends early: its hops to the main thread are
// refused (one it waits for is given up unless the main thread has begun it),
// a search stops its program, and its result is never delivered. So neither a
// closed chat nor a quit waits for a tool, and no tool reaches into the main
// thread's objects after they are gone. Safe from any thread at any time.
class NoteAssistantToolRun : public std::enable_shared_from_this<NoteAssistantToolRun> {
public:
    void cancel();
    bool isCancelled() const;

    // Runs work on the main thread at its next turn unless the run is
    // cancelled by then. Returns false, dropping work, when it already is.
    bool deliverOnMainThread(std::function<void()> work) const;

private:
    std::atomic<bool> cancelled_ = false;
};

} // namespace quillmar
