// The cost of an owner leaving the notification center, as each widget of a
// closing chat does: ten thousand observers and a hundred thousand observing
// the same notification, each owner removing itself in turn. Removal takes
// as many steps as the owner has observers, so the time per owner may not
// grow with the number of others.

#include "platform/core/NotificationCenter.h"
#include "support/BenchSummary.h"

#include <QCoreApplication>
#include <QObject>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

using namespace quillmar;

namespace {

void removeOwnersOneByOne(benchmark::State& state, int owners) {
    NotificationCenter center;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<QObject>> observing;
        observing.reserve(size_t(owners));
        for (int index = 0; index < owners; ++index) {
            observing.push_back(std::make_unique<QObject>());
            center.addObserver(observing.back().get(), QStringLiteral("SystemThemeUpdated"),
                               [](const Notification&) {});
        }
        state.ResumeTiming();
        // Widgets go in the order they were made.
        for (auto& owner : observing) {
            center.removeObserver(owner.get());
        }
        state.PauseTiming();
        observing.clear();
        state.ResumeTiming();
    }
    // The time of one owner leaving.
    state.SetItemsProcessed(state.iterations() * owners);
    state.counters["per_owner_us"] =
        benchmark::Counter(double(state.iterations()) * owners,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RemoveAmongTenThousand(benchmark::State& state) {
    removeOwnersOneByOne(state, 10'000);
}
BENCHMARK(BM_RemoveAmongTenThousand)->Unit(benchmark::kMillisecond);

void BM_RemoveAmongAHundredThousand(benchmark::State& state) {
    removeOwnersOneByOne(state, 100'000);
}
BENCHMARK(BM_RemoveAmongAHundredThousand)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Per owner: the large run removes ten times as many.
    const auto small = reporter.milliseconds("BM_RemoveAmongTenThousand");
    const auto large = reporter.milliseconds("BM_RemoveAmongAHundredThousand");
    bench::printScaleLine("observer-removal", small,
                          large ? std::optional(*large / 10.0) : std::nullopt);
    return 0;
}
