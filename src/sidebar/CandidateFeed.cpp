/*
 * Passes candidates from a producing thread to a consumer under one mutex. The consumer sleeps on
 * the condition until append completes a batch or finish is called, while stop only sets a flag
 * for the producer to poll.
 */
#include "sidebar/CandidateFeed.h"

#include <algorithm>

namespace quillmar::NoteContentSearch {

void CandidateFeed::append(Candidate candidate) {
    std::lock_guard lock(mutex_);
    candidates_.push_back(std::move(candidate));
    // Notifies at 512, 1024 and so on, the counts takeBatch waits for when next is 0, 512 and so
    // on; finish releases a shorter tail.
    if (candidates_.size() % batchSize == 0) {
        condition_.notify_all();
    }
}

void CandidateFeed::finish() {
    std::lock_guard lock(mutex_);
    isFinished_ = true;
    condition_.notify_all();
}

void CandidateFeed::stop() {
    std::lock_guard lock(mutex_);
    // Needs no notify, as neither wait looks at this flag.
    isStopped_ = true;
}

bool CandidateFeed::isStopped() const {
    std::lock_guard lock(mutex_);
    return isStopped_;
}

std::vector<Candidate> CandidateFeed::takeBatch(std::size_t next) {
    std::unique_lock lock(mutex_);
    condition_.wait(lock, [&] { return isFinished_ || candidates_.size() >= next + batchSize; });
    const std::size_t start = std::min(next, candidates_.size());
    const std::size_t end = std::min(start + batchSize, candidates_.size());
    return {candidates_.begin() + std::ptrdiff_t(start), candidates_.begin() + std::ptrdiff_t(end)};
}

void CandidateFeed::waitUntilFinished() {
    std::unique_lock lock(mutex_);
    condition_.wait(lock, [&] { return isFinished_; });
}

} // namespace quillmar::NoteContentSearch
