// Costs of comparing a note with the version another program wrote: a line
// changed at the top and one at the bottom, in a 10,000-unit note and in a
// 4,000,000-unit one, and the same long note rewritten on every line, where
// the comparison gives up early and counts the middle as one change. The
// work grows with the length (lines are hashed once), not with its square.

#include "platform/core/TextDifference.h"
#include "support/BenchSummary.h"

#include <QString>
#include <benchmark/benchmark.h>

using namespace quillmar;

namespace {

QString noteText(qsizetype length) {
    QString text;
    text.reserve(length + 64);
    for (int line = 0; text.size() < length; ++line) {
        text += QStringLiteral("Line %1 of a note that another program keeps in step\n").arg(line);
    }
    return text;
}

void compareTopAndBottomChange(benchmark::State& state, qsizetype length) {
    const QString before = noteText(length);
    const QString after = QStringLiteral("A line from the phone\n") + before +
                          QStringLiteral("Another line from the phone\n");
    for (auto _ : state) {
        benchmark::DoNotOptimize(TextDifference::between(before, after));
    }
}

void BM_TopAndBottomChangeSmall(benchmark::State& state) {
    compareTopAndBottomChange(state, 10'000);
}
BENCHMARK(BM_TopAndBottomChangeSmall)->Unit(benchmark::kMillisecond);

void BM_TopAndBottomChangeLarge(benchmark::State& state) {
    compareTopAndBottomChange(state, 4'000'000);
}
BENCHMARK(BM_TopAndBottomChangeLarge)->Unit(benchmark::kMillisecond);

void BM_WholeRewriteLarge(benchmark::State& state) {
    const QString before = noteText(4'000'000);
    QString after = before;
    after.replace(QStringLiteral(" of a note"), QStringLiteral(" of the note"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(TextDifference::between(before, after));
    }
}
BENCHMARK(BM_WholeRewriteLarge)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bench::printScaleLine("difference", reporter.milliseconds("BM_TopAndBottomChangeSmall"),
                          reporter.milliseconds("BM_TopAndBottomChangeLarge"));
    return 0;
}
