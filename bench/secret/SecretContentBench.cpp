// Seal and open of a 100 KB and a 10 MB secret note. Every seal and open
// derives the key anew (120,000 PBKDF2 rounds), which dominates the small note.
#include "secret/SecretContentCrypto.h"
#include "support/BenchSummary.h"

#include <QString>
#include <benchmark/benchmark.h>
#include <string>

namespace {

using quillmar::SecretContentCrypto;
using quillmar::SecretContentMetadata;

const QString password = QStringLiteral("benchmark password");

SecretContentMetadata benchmarkMetadata() {
    SecretContentMetadata metadata;
    metadata.id = QStringLiteral("6F1A2B3C-0000-4000-8000-000000000001");
    metadata.passwordSalt = SecretContentCrypto::randomSaltString();
    metadata.passwordVerifier =
        SecretContentCrypto::passwordVerifier(password, metadata.passwordSalt);
    metadata.encryptionSalt = SecretContentCrypto::randomSaltString();
    return metadata;
}

QString noteOfBytes(qsizetype bytes) {
    const QString line = QStringLiteral("- [ ] a line of a secret markdown note with some words\n");
    QString note;
    note.reserve(bytes);
    while (note.size() + line.size() <= bytes) {
        note += line;
    }
    return note;
}

void sealNote(benchmark::State& state) {
    const SecretContentMetadata metadata = benchmarkMetadata();
    const QString note = noteOfBytes(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(SecretContentCrypto::sealContent(note, password, metadata));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void openNote(benchmark::State& state) {
    const SecretContentMetadata metadata = benchmarkMetadata();
    const QString sealed =
        SecretContentCrypto::sealContent(noteOfBytes(state.range(0)), password, metadata).value();
    for (auto _ : state) {
        benchmark::DoNotOptimize(SecretContentCrypto::openContent(sealed, password, metadata));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

constexpr int smallNote = 100 * 1024;
constexpr int largeNote = 10 * 1024 * 1024;

BENCHMARK(sealNote)->Arg(smallNote)->Arg(largeNote)->Unit(benchmark::kMillisecond);
BENCHMARK(openNote)->Arg(smallNote)->Arg(largeNote)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    quillmar::bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const std::string name : {"sealNote", "openNote"}) {
        quillmar::bench::printScaleLine(
            "secret " + name, reporter.milliseconds(name + "/" + std::to_string(smallNote)),
            reporter.milliseconds(name + "/" + std::to_string(largeNote)));
    }
    return 0;
}
