/*
 * Joins a run's atomic flag with the application's ending into one cancelled state, which a
 * delivery checks both before posting and at its turn.
 */
#include "assistant/tools/NoteAssistantToolRun.h"

#include "assistant/tools/NoteAssistantMainThread.h"

namespace quillmar {

void NoteAssistantToolRun::cancel() {
    cancelled_ = true;
    detail::wakeWaitingHops();
}

bool NoteAssistantToolRun::isCancelled() const {
    return cancelled_ || detail::applicationIsEnding();
}

bool NoteAssistantToolRun::deliverOnMainThread(std::function<void()> work) const {
    if (isCancelled()) {
        return false;
    }
    // The closure holds the run, which keeps the flag alive until then.
    return detail::postToMainThreadUnlessEnding([run = shared_from_this(), work = std::move(work)] {
        if (!run->isCancelled()) {
            work();
        }
    });
}

} // namespace quillmar
