#pragma once

#include "sidebar/NoteContentSearchTypes.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace quillmar::NoteContentSearch {

// The buffer between the walk of one root (the producer) and the scan (the
// consumer). Candidates are only appended, in walk order; the consumer takes
// them in batches by index.
class CandidateFeed {
public:
    // The consumer wakes once a whole batch is waiting, not for every item.
    static constexpr std::size_t batchSize = 512;

    void append(Candidate candidate);
    // The producer has returned.
    void finish();
    // The consumer gives up; the producer stops at its next check.
    void stop();
    bool isStopped() const;

    // Waits until a whole batch from next on is waiting or the producer has
    // finished, then copies up to batchSize candidates from next on. Empty
    // when the walk has finished and everything was taken.
    std::vector<Candidate> takeBatch(std::size_t next);
    void waitUntilFinished();

private:
    mutable std::mutex mutex_;
    std::condition_variable condition_;
    std::vector<Candidate> candidates_;
    bool isFinished_ = false;
    bool isStopped_ = false;
};

} // namespace quillmar::NoteContentSearch
