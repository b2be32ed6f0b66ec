// Saving a 10 MB note under the save guard, as the note pane does, on a file
// system that exchanges names: with the check that reads the version the save
// displaced and compares its bytes with the digest of the version last read
// or written (in the background, waited for here), against the same save
// that judges the displaced version by its time, size and inode alone.

#include "platform/core/AtomicWrite.h"
#include "platform/core/FileIdentity.h"
#include "support/BenchSummary.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <optional>

using namespace quillmar;

namespace {

QByteArray noteBytes() {
    constexpr qsizetype length = 10 << 20;
    QByteArray bytes;
    bytes.reserve(length + 64);
    for (int line = 0; bytes.size() < length; ++line) {
        bytes += "Line " + QByteArray::number(line) + " of a long note kept on a shared drive\n";
    }
    return bytes;
}

// Each round saves the note over the version the round before wrote, which
// the guard expects. withContentCheck keeps the digest of that version, so
// the displaced bytes decide; without it, its identity does.
void saveNote(benchmark::State& state, bool withContentCheck) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Long.md"));
    const QByteArray bytes = noteBytes();
    if (!writeFileAtomically(path, bytes)) {
        state.SkipWithError("the note could not be written");
        return;
    }
    std::optional<FileIdentity> seen = FileIdentity::of(path)->withContent(bytes);
    for (auto _ : state) {
        if (!withContentCheck) {
            seen->contentDigest.reset();
        }
        // Settled on a background thread.
        std::atomic<bool> settled = !withContentCheck;
        {
            SaveGuard guard(path, seen);
            guard.setSettlement([&settled](const std::optional<KeptConflictCopy>&) {
                settled = true;
                settled.notify_one();
            });
            if (!writeFileAtomically(path, bytes) || !guard.conflictCopies().isEmpty()) {
                state.SkipWithError("the save failed or kept a copy");
                return;
            }
            seen = guard.written();
        }
        settled.wait(false);
    }
}

void BM_SaveWithContentCheck(benchmark::State& state) {
    saveNote(state, true);
}
BENCHMARK(BM_SaveWithContentCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveWithoutContentCheck(benchmark::State& state) {
    saveNote(state, false);
}
BENCHMARK(BM_SaveWithoutContentCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bench::printCompareLine(
        "save-content-check", reporter.milliseconds("BM_SaveWithContentCheck/real_time"),
        "without-check", reporter.milliseconds("BM_SaveWithoutContentCheck/real_time"));
    return 0;
}
