#pragma once

#include "platform/core/Dispatch.h"

#include <chrono>
#include <functional>
#include <memory>

namespace quillmar {

// The delays of the board controller: the quiet time after the last file
// event of the package before it looks for outside changes, the pause after
// a card's last edit before the card is written, and the retry of a board
// that waits for cloud downloads.
struct KanbanBoardTimings {
    std::chrono::milliseconds reloadDelay{400};
    std::chrono::milliseconds cardSaveDelay{800};
    std::chrono::milliseconds cloudDownloadRetryDelay{1000};
};

// Runs actions on the main thread after a delay. The board controller's
// debounces and retries all go through one scheduler, so that tests can run
// them on a clock of their own.
class KanbanWorkScheduler {
public:
    using Action = std::function<void()>;

    virtual ~KanbanWorkScheduler() = default;

    // Runs the action on the main thread once the delay has passed, unless
    // the returned flag is cancelled before.
    virtual dispatch::CancellationFlag schedule(std::chrono::milliseconds delay, Action action) = 0;

    // The main thread's event loop and its timers.
    static std::shared_ptr<KanbanWorkScheduler> mainThread();
};

} // namespace quillmar
