#pragma once

// The summary lines that end a benchmark program, read the same way in every
// report:
//   compare <name>: ours <ms> ms, <peer> <ms> ms, ratio <ours/peer>
//   scale <name>: small <ms> ms, large <ms> ms, ratio <large/small>
// and the reporter that collects the times they are made of.

#include <benchmark/benchmark.h>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar::bench {

// The console table as usual, and besides it the mean real (wall) time of one
// iteration of each benchmark, in milliseconds whatever the benchmark's
// display unit. Runs that failed (SkipWithError) or ran no iteration keep no
// time, so a summary is never made of a broken measurement. With repetitions
// the last repetition's time is kept.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // A plain table without colour codes, so that each summary line starts
    // its line for whoever reads the report.
    SummaryReporter()
        : benchmark::ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override;

    // The time of the benchmark with the full name the table shows
    // ("sealNote/102400", "searchWord/min_time:2.000/real_time"); nothing when
    // it was filtered out, failed or ran no iteration.
    std::optional<double> milliseconds(const std::string& name) const;

private:
    std::map<std::string, double> m_milliseconds;
};

// Each prints its line to stdout when both times are there and above zero
// (a ratio of a missing or zero time means nothing), and nothing otherwise.
void printCompareLine(std::string_view name, std::optional<double> oursMilliseconds,
                      std::string_view peer, std::optional<double> peerMilliseconds);
void printScaleLine(std::string_view name, std::optional<double> smallMilliseconds,
                    std::optional<double> largeMilliseconds);

} // namespace quillmar::bench
