/*
 * Runs the pieces of one chat file in order, passing each between two threads. startNext() asks a
 * turn for its work, a background thread runs that work and leaves its end in Running, and
 * finishRunning() runs the end on the main thread and starts the next piece. finish() blocks and
 * takes the same end itself, so the call posted for it later finds nothing to do. The queues sit
 * in a registry whose key must match path_, because a queue leaves it by looking up its own path.
 */
#include "storage/ChatFileQueue.h"

#include "platform/core/Dispatch.h"
#include "storage/ItemNames.h"

#include <QHash>
#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace quillmar {

namespace {

// The queues with work, by the standardized path of their file.
QHash<QString, std::shared_ptr<ChatFileQueue>>& queues() {
    static QHash<QString, std::shared_ptr<ChatFileQueue>> shared;
    return shared;
}

// How many finish() calls are under way.
int finishing = 0;

} // namespace

// The piece under way: its end, once its work has returned it, is what a
// finish() on the main thread waits for.
struct ChatFileQueue::Running {
    std::mutex mutex;
    std::condition_variable ended;
    std::optional<End> end;
};

ChatFileQueue::ChatFileQueue(Passkey, QString path)
    : path_(std::move(path)) {}

std::shared_ptr<ChatFileQueue> ChatFileQueue::of(const QUrl& url) {
    std::shared_ptr<ChatFileQueue>& queue = queues()[standardizedPath(url)];
    if (!queue) {
        queue = std::make_shared<ChatFileQueue>(Passkey{}, standardizedPath(url));
    }
    return queue;
}

bool ChatFileQueue::isBusy(const QUrl& url) {
    const auto queue = queues().value(standardizedPath(url));
    return queue && !queue->isIdle();
}

void ChatFileQueue::relocate(const QUrl& from, const QUrl& to) {
    // Taken out first and put back after the loop: with /a moved to /a/b, a queue put back at once
    // could be met again and moved twice.
    QList<std::shared_ptr<ChatFileQueue>> moved;
    for (auto entry = queues().begin(); entry != queues().end();) {
        if (const auto newUrl = rebasedUrl(QUrl::fromLocalFile(entry.key()), from, to)) {
            entry.value()->path_ = standardizedPath(*newUrl);
            moved.append(entry.value());
            entry = queues().erase(entry);
        } else {
            ++entry;
        }
    }
    for (const auto& queue : moved) {
        std::shared_ptr<ChatFileQueue>& there = queues()[queue->path_];
        if (there) {
            // A piece already running there is not cancelled: its closure keeps the displaced
            // queue alive, and its end still runs.
            there->waiting_.clear();
        }
        there = queue;
    }
}

bool ChatFileQueue::finishAll(std::chrono::milliseconds longest) {
    // One deadline for all queues: of 5 seconds, a queue that takes 3 leaves 2 for the rest.
    const auto deadline = std::chrono::steady_clock::now() + longest;
    // The end of a piece may queue work for another file (a save made again
    // at a new place).
    while (true) {
        const auto busy = std::ranges::find_if(
            queues(), [](const std::shared_ptr<ChatFileQueue>& queue) { return !queue->isIdle(); });
        if (busy == queues().end()) {
            return true;
        }
        // The copy keeps the queue while finish() drops its registry entry, which also makes the
        // iterator stale, so the search starts over.
        if (const auto queue = *busy; !queue->finish(deadline)) {
            return false;
        }
    }
}

bool ChatFileQueue::isFinishing() {
    return finishing > 0;
}

void ChatFileQueue::enqueue(Turn turn, const void* key) {
    if (key) {
        const auto waiting = std::ranges::find(waiting_, key, &Waiting::key);
        if (waiting != waiting_.end()) {
            waiting->turn = std::move(turn);
            return;
        }
    }
    waiting_.push_back({std::move(turn), key});
    startNext();
}

void ChatFileQueue::enqueueFirst(Turn turn) {
    // Called from a piece's end, this starts the turn at once, since finishRunning() has already
    // cleared running_.
    waiting_.push_front({std::move(turn), nullptr});
    startNext();
}

void ChatFileQueue::startNext() {
    // A turn that queues a piece comes back here before running_ is set; going on would start two
    // pieces together.
    if (isPreparing_) {
        return;
    }
    while (!running_ && !waiting_.empty()) {
        const Turn turn = std::move(waiting_.front().turn);
        waiting_.pop_front();
        isPreparing_ = true;
        std::optional<Work> work = turn(path_);
        isPreparing_ = false;
        if (!work) {
            continue;
        }
        const auto running = std::make_shared<Running>();
        running_ = running;
        dispatch::runInBackground([self = shared_from_this(), running, work = std::move(*work)] {
            End end = work();
            {
                const std::lock_guard lock(running->mutex);
                running->end = std::move(end);
            }
            running->ended.notify_all();
            dispatch::runOnMainThread([self, running] { self->finishRunning(running); });
        });
    }
    if (isIdle()) {
        // After relocate() another queue may hold this path, and its entry must stay.
        if (const auto there = queues().constFind(path_);
            there != queues().cend() && there->get() == this) {
            queues().erase(there);
        }
    }
}

void ChatFileQueue::finishRunning(const std::shared_ptr<Running>& running) {
    // A finish() ended it already.
    if (running != running_) {
        return;
    }
    running_.reset();
    End end;
    {
        const std::lock_guard lock(running->mutex);
        // Moved out under the lock but run outside it, as an end may take long or queue more work.
        end = std::move(*running->end);
    }
    end();
    startNext();
}

bool ChatFileQueue::finish(std::optional<std::chrono::steady_clock::time_point> deadline) {
    // The registry may let go of the queue once its last piece has ended.
    const auto self = shared_from_this();
    // A count, not a flag: an end run below may call finish() on another queue, and isFinishing()
    // must hold until the outermost call returns.
    ++finishing;
    bool finished = true;
    while (const std::shared_ptr<Running> running = running_) {
        {
            // Scoped to the wait, because finishRunning() locks the same mutex.
            std::unique_lock lock(running->mutex);
            const auto hasEnded = [&] { return running->end.has_value(); };
            if (!deadline) {
                running->ended.wait(lock, hasEnded);
            } else if (!running->ended.wait_until(lock, *deadline, hasEnded)) {
                // The piece keeps running in the background, and its posted call can still end it
                // later.
                finished = false;
                break;
            }
        }
        finishRunning(running);
    }
    --finishing;
    return finished;
}

} // namespace quillmar
