#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace quillmar {

class NoteAssistantToolRun;

// Ends a tool half way when a hop to the main thread is refused: its run was
// cancelled, or the application is ending and its main thread serves no more
// events. Caught where a tool run begins (NoteAssistantToolService); it never
// leaves the tool service.
struct NoteAssistantToolStopped {};

namespace detail {

// The progress of one hop to the main thread. The waiting thread gives a hop
// up only while it is still queued, so work the main thread has begun always
// ends before its waiter returns: the work and its result live on the
// waiter's stack.
class MainThreadHop {
public:
    // On the main thread: whether to run the work, which is then running.
    bool begin();
    void finish();
    // Waits until the work has run (true), or gives the hop up (false) when
    // run is cancelled or the application ends before the work has begun.
    bool wait(const NoteAssistantToolRun* run);

private:
    enum class Stage { queued, running, done, givenUp };
    Stage stage_ = Stage::queued; // guarded by the hops' lock
};

// Whether a hop made now is refused: run is cancelled (which it is once the
// application is ending), or, outside a run, the application is ending and
// the hop would have to wait for the main thread.
bool refusesHops(const NoteAssistantToolRun* run, bool onMainThread);
// Whether the application object is being destroyed: from then on hops from
// other threads are refused, and queued ones are given up.
bool applicationIsEnding();
// Wakes the threads waiting for hops, so they see a cancelled run.
void wakeWaitingHops();
// Queues work on the main thread unless the application is ending; false when
// it is, and work was dropped.
bool postToMainThreadUnlessEnding(std::function<void()> work);

} // namespace detail

// Runs work on the main thread for a tool of run (none outside a run) and
// returns its result: inline when already there, otherwise by a hop onto the
// main event loop that the calling thread waits for. The main thread must
// never wait for the caller, or both stop. A hop that will not be served
// (run cancelled, or the application ending) throws NoteAssistantToolStopped
// instead of waiting for ever, and a cancelled run runs no more work even on
// the main thread; work never runs off the main thread while an application
// object exists.
template <typename Work>
auto runOnMainThreadAndWait(const NoteAssistantToolRun* run, Work&& work)
    -> std::invoke_result_t<Work> {
    QCoreApplication* application = QCoreApplication::instance();
    const bool onMainThread = application && QThread::currentThread() == application->thread();
    if (detail::refusesHops(run, onMainThread)) {
        throw NoteAssistantToolStopped{};
    }
    // Without an application object there is no event loop to hop to.
    if (onMainThread || !application) {
        return work();
    }
    const auto hop = std::make_shared<detail::MainThreadHop>();
    using Result = std::invoke_result_t<Work>;
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(
            application,
            [hop, &work] {
                if (hop->begin()) {
                    work();
                    hop->finish();
                }
            },
            Qt::QueuedConnection);
        if (!hop->wait(run)) {
            throw NoteAssistantToolStopped{};
        }
    } else {
        std::optional<Result> result;
        QMetaObject::invokeMethod(
            application,
            [hop, &work, &result] {
                if (hop->begin()) {
                    result.emplace(work());
                    hop->finish();
                }
            },
            Qt::QueuedConnection);
        if (!hop->wait(run)) {
            throw NoteAssistantToolStopped{};
        }
        return std::move(*result);
    }
}

} // namespace quillmar
