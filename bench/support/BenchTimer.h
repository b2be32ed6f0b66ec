#pragma once

// Hand-timed loops for summary lines that are measured outside Google
// Benchmark's own runs, on the same input and in the same process as the
// peer they are compared with.

#include <algorithm>
#include <chrono>
#include <limits>

namespace quillmar::bench {

// The shortest of `rounds` runs of `run`, in milliseconds: the run least
// disturbed by the rest of the machine. Meant for runs of many milliseconds.
template <typename Run> double bestMilliseconds(int rounds, Run&& run) {
    double best = std::numeric_limits<double>::infinity();
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double, std::milli> elapsed =
            std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

// The mean of `rounds` back-to-back runs of `run`, in milliseconds: for runs
// too short to time one at a time.
template <typename Run> double meanMilliseconds(int rounds, Run&& run) {
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) {
        run();
    }
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - start;
    return elapsed.count() / rounds;
}

} // namespace quillmar::bench
