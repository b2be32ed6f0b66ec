// Seal and open of a 100 KB and a 10 MB secret note. Every seal and open
// derives the key anew (120,000 PBKDF2 rounds), which dominates the small note.
// Then unlocking a 20 MB secret note file as the note pane does (the password
// check, the decryption and the remembering of the password, on a machine
// without a fingerprint reader) next to a straight-line open of the same file
// that reads it once and decodes each layer once: Base64 of the envelope, its
// JSON, Base64 of the sealed box, one key derivation and one AES-GCM
// decryption.
#include "platform/core/UserDefaults.h"
#include "secret/SecretContentCrypto.h"
#include "secret/SecretContentEnvelope.h"
#include "secret/SecretContentService.h"
#include "secret/SecretContentUnlock.h"
#include "support/BenchSummary.h"
#include "support/BenchTimer.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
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

// The note pane's unlock: the same call, which reads the file once.
qsizetype unlockAsTheNotePane(const quillmar::SecretContentService& service, const QString& path) {
    const auto unlocked = quillmar::SecretContentUnlock::unlock(service, path, password);
    return unlocked ? unlocked->text.size() : -1;
}

QByteArray fromBase64(const QByteArray& text) {
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    return result.decodingStatus == QByteArray::Base64DecodingStatus::Ok ? result.decoded
                                                                         : QByteArray();
}

// The straight-line open, without the checks that tell one failure from
// another.
qsizetype openInOneDecode(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray envelope = file.readAll();
    const QByteArray body = fromBase64(envelope.mid(25));
    const nlohmann::json payload = nlohmann::json::parse(body.cbegin(), body.cend());
    const QByteArray box =
        fromBase64(QByteArray::fromStdString(payload["ciphertext"].get<std::string>()));
    const QByteArray salt = fromBase64(
        QByteArray::fromStdString(payload["metadata"]["encryptionSalt"].get<std::string>()));
    const QByteArray passwordBytes = password.toUtf8();
    unsigned char key[32];
    PKCS5_PBKDF2_HMAC(passwordBytes.constData(), int(passwordBytes.size()),
                      reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                      SecretContentCrypto::keyDerivationIterations, EVP_sha256(), 32, key);
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
    const int encryptedLength = int(box.size()) - 12 - 16;
    QByteArray plain(encryptedLength, Qt::Uninitialized);
    QByteArray tag = box.right(16);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0;
    EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key, nonce);
    EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(plain.data()), &written, nonce + 12,
                      encryptedLength);
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16, tag.data());
    const bool opened = EVP_DecryptFinal_ex(context, nullptr, &written) == 1;
    EVP_CIPHER_CTX_free(context);
    return opened ? QString::fromUtf8(plain).size() : -1;
}

// The summary line for a 20 MB note sealed into a file of its own.
void compareSecretUnlock() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Secret.md"));
    QFile file(path);
    const QString note = noteOfBytes(20 * 1024 * 1024);
    SecretContentMetadata metadata = benchmarkMetadata();
    const auto sealed = SecretContentCrypto::sealContent(note, password, metadata);
    if (!sealed || !file.open(QIODevice::WriteOnly) ||
        file.write(quillmar::SecretContentEnvelope::encode({metadata, *sealed}).toUtf8()) < 0) {
        return;
    }
    file.close();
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
