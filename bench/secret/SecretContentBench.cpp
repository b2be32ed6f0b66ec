// Seal and open of a 100 KB and a 10 MB secret note. Every seal and open
// derives the key anew (120,000 PBKDF2 rounds), which dominates the small note.
// Then unlocking a 20 MB secret note file as the note pane does (the password
// check, the decryption and the remembering of the password, on a machine
// without a fingerprint reader) next to a straight-line open of the same file
// that reads it once and decodes each layer once: Base64 of the envelope, its
// JSON, Base64 of the sealed box, one key derivation and one AES-GCM
// decryption.
#include "SealedNoteFile.h"
#include "platform/core/UserDefaults.h"
#include "secret/SecretContentCrypto.h"
#include "secret/SecretContentService.h"
#include "secret/SecretContentUnlock.h"
#include "support/BenchSummary.h"
#include "support/BenchTimer.h"

#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <limits>
#include <string>

namespace {

using quillmar::SecretContentCrypto;
using quillmar::SecretContentMetadata;
using quillmar::bench::noteOfBytes;
using quillmar::bench::openInOneDecode;
using quillmar::bench::sealedNoteMetadata;
using quillmar::bench::sealedNotePassword;

void sealNote(benchmark::State& state) {
    const SecretContentMetadata metadata = sealedNoteMetadata();
    const QString note = noteOfBytes(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            SecretContentCrypto::sealContent(note, sealedNotePassword(), metadata));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void openNote(benchmark::State& state) {
    const SecretContentMetadata metadata = sealedNoteMetadata();
    const QString sealed = SecretContentCrypto::sealContent(noteOfBytes(state.range(0)),
                                                            sealedNotePassword(), metadata)
                               .value();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            SecretContentCrypto::openContent(sealed, sealedNotePassword(), metadata));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

constexpr int smallNote = 100 * 1024;
constexpr int largeNote = 10 * 1024 * 1024;

BENCHMARK(sealNote)->Arg(smallNote)->Arg(largeNote)->Unit(benchmark::kMillisecond);
BENCHMARK(openNote)->Arg(smallNote)->Arg(largeNote)->Unit(benchmark::kMillisecond);

// The note pane's unlock: the same call, which reads the file once.
qsizetype unlockAsTheNotePane(const quillmar::SecretContentService& service, const QString& path) {
    const auto unlocked =
        quillmar::SecretContentUnlock::unlock(service, path, sealedNotePassword());
    return unlocked ? unlocked->text.size() : -1;
}

// The summary line for a 20 MB note sealed into a file of its own.
void compareSecretUnlock() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Secret.md"));
    const QString note = noteOfBytes(20 * 1024 * 1024);
    if (!quillmar::bench::writeSealedNote(path, note)) {
        return;
    }
    // No fingerprint reader: the password is checked for remembering, then
    // not stored.
    const quillmar::SecretContentService service(quillmar::SecretPasswordMemory(
        std::make_shared<quillmar::UserDefaults>(folder.filePath(QStringLiteral("defaults.json"))),
        nullptr));
    if (unlockAsTheNotePane(service, path) != note.size() || openInOneDecode(path) != note.size()) {
        std::fprintf(stderr, "secret-unlock: the two opens disagree\n");
        return;
    }
    // The two take turns and each keeps its quickest run, so that a busy
    // moment of the machine weighs on neither.
    double ours = std::numeric_limits<double>::infinity();
    double reference = std::numeric_limits<double>::infinity();
    for (int round = 0; round < 7; ++round) {
        ours = std::min(ours, quillmar::bench::bestMilliseconds(1, [&] {
                            benchmark::DoNotOptimize(unlockAsTheNotePane(service, path));
                        }));
        reference = std::min(reference, quillmar::bench::bestMilliseconds(1, [&] {
                                 benchmark::DoNotOptimize(openInOneDecode(path));
                             }));
    }
    quillmar::bench::printCompareLine("secret-unlock", ours, "one-decode", reference);
}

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
    compareSecretUnlock();
    return 0;
}
