/*
 * Keeps the mean time of each successful benchmark run and prints ratios of two such times as
 * one-line summaries. ReportRuns fills a map keyed by the full benchmark name, so milliseconds()
 * has answers only after the runs. Its empty result passes straight into the print functions,
 * which then print nothing.
 */
#include "support/BenchSummary.h"

#include <cstdio>

namespace quillmar::bench {

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // Repetitions also report aggregate rows such as mean and median; only RT_Iteration rows
        // are timings of real runs.
        if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred) {
            // The accumulated time is in seconds over all iterations: 0.5 s over 200 iterations is
            // 0.5 * 1000 / 200 = 2.5 ms.
            m_milliseconds[run.benchmark_name()] =
                run.real_accumulated_time * 1000.0 / double(run.iterations);
        }
    }
}

std::optional<double> SummaryReporter::milliseconds(const std::string& name) const {
    const auto found = m_milliseconds.find(name);
    if (found == m_milliseconds.end()) {
        return std::nullopt;
    }
    return found->second;
}

namespace {

bool measured(std::optional<double> milliseconds) {
    return milliseconds && *milliseconds > 0;
}

} // namespace

// Four decimals keep a keystroke of a few microseconds readable; the ratio
// needs no more than two.
void printCompareLine(std::string_view name, std::optional<double> oursMilliseconds,
                      std::string_view peer, std::optional<double> peerMilliseconds) {
    if (!measured(oursMilliseconds) || !measured(peerMilliseconds)) {
        return;
    }
    // A string_view need not end in a zero byte, so %.*s takes its length, as an int, before the
    // pointer.
    std::printf("compare %.*s: ours %.4f ms, %.*s %.4f ms, ratio %.2f\n", int(name.size()),
                name.data(), *oursMilliseconds, int(peer.size()), peer.data(), *peerMilliseconds,
                *oursMilliseconds / *peerMilliseconds);
}

void printScaleLine(std::string_view name, std::optional<double> smallMilliseconds,
                    std::optional<double> largeMilliseconds) {
    if (!measured(smallMilliseconds) || !measured(largeMilliseconds)) {
        return;
    }
    std::printf("scale %.*s: small %.4f ms, large %.4f ms, ratio %.2f\n", int(name.size()),
                name.data(), *smallMilliseconds, *largeMilliseconds,
                *largeMilliseconds / *smallMilliseconds);
}

} // namespace quillmar::bench
