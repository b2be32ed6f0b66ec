// A streamed chat completion of 10,000 small chunks from a loopback server:
// our client (transfer, event parsing and decoding of every chunk) next to
// `curl --no-buffer` receiving the same stream in the same run.

#include "LoopbackHttpServer.h"
#include "llm/client/LLMClient.h"
#include "support/BenchSummary.h"
#include "support/BenchTimer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>

using quillmar::ChatCompletionMessageParam;
using quillmar::ChatQuery;
using quillmar::ChatStreamResult;
using quillmar::ClientError;
using quillmar::ClientResult;
using quillmar::LLMClient;
using quillmar::test::LoopbackHttpServer;

namespace {

constexpr int chunkCount = 10000;

// Every event ends with a blank line, which the server's handler relies on to cut the body. The
// raw string stops inside the content value, and the number and closing brackets follow: chunk 7
// carries the content "w7".
QByteArray streamBody() {
    QByteArray body;
    for (int i = 0; i < chunkCount; ++i)
        body +=
            R"(data: {"id":"c","object":"chat.completion.chunk","created":1,"model":"m","choices":[{"index":0,"delta":{"content":"w)" +
            QByteArray::number(i) + "\"}}]}\n\n";
    return body + "data: [DONE]\n\n";
}

// Serves the stream as 10,000 separate writes.
LoopbackHttpServer& server() {
    // Built once, on the first call, and declared before the server so that it outlives it. Being
    // static, it is used by the handler without a capture.
    static const QByteArray body = streamBody();
    static LoopbackHttpServer server([](const auto& exchange) {
        // The request is not looked at, so our client and curl get the same stream although their
        // request bodies differ.
        exchange->sendHead(200, {{"Content-Type", "text/event-stream"}});
        for (qsizetype at = 0; at < body.size();) {
            // The 2 takes in the blank line, so each write is one whole event; with the closing
            // [DONE] event that makes 10,001 writes. The search finds an end each time because the
            // body itself ends with a blank line.
            const qsizetype end = body.indexOf("\n\n", at) + 2;
            exchange->sendBody(body.sliced(at, end - at));
            at = end;
        }
        exchange->close();
    });
    return server;
}

// Runs one whole request and returns how many chunks arrived decoded. A chunk that comes as an
// error adds nothing, so any loss shows as a total below chunkCount.
int streamOurs() {
    LLMClient::Configuration configuration =
        LLMClient::Configuration::standard(QStringLiteral("sk"));
    configuration.scheme = QStringLiteral("http");
    configuration.host = QStringLiteral("127.0.0.1");
    configuration.port = server().port();
    const LLMClient client(configuration);
    ChatQuery query;
    query.model = QStringLiteral("m");
    query.messages.push_back(
        *ChatCompletionMessageParam::make(quillmar::chat::Role::user, QStringLiteral("go")));
    std::atomic<int> received = 0;
    QEventLoop loop;
    client.chatsStream(
        query, [&](ClientResult<ChatStreamResult> chunk) { received += chunk ? 1 : 0; },
        [&](std::optional<ClientError>) {
            // Queued, so that the quit is handled by the loop once it runs: a direct quit before
            // exec() would have no effect and the wait would never end. The callbacks refer to
            // locals of this function, which stay alive because exec() holds it until completion.
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
    loop.exec();
    return received;
}

// Call only when curlAvailable() is true: a process that cannot start never emits finished, and
// the loop would wait forever. The time measured includes starting the process.
void streamCurl() {
    QProcess curl;
    QEventLoop loop;
    QObject::connect(&curl, &QProcess::finished, &loop, &QEventLoop::quit);
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("--no-buffer"), QStringLiteral("--silent"),
                QStringLiteral("--output"), QStringLiteral("/dev/null"), QStringLiteral("-X"),
                QStringLiteral("POST"), QStringLiteral("-H"),
                QStringLiteral("Content-Type: application/json"), QStringLiteral("--data"),
                QStringLiteral(R"({"model":"m","stream":true})"),
                QString::fromLatin1(server().baseUrl() + "/v1/chat/completions")});
    loop.exec();
}

bool curlAvailable() {
    return !QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty();
}

void BM_SseStreamOurs(benchmark::State& state) {
    for (auto _ : state) {
        if (streamOurs() != chunkCount)
            state.SkipWithError("chunks were lost");
    }
    // Reports the rate in chunks per second, not in whole streams.
    state.SetItemsProcessed(state.iterations() * chunkCount);
}
BENCHMARK(BM_SseStreamOurs)->Unit(benchmark::kMillisecond);

void BM_SseStreamCurl(benchmark::State& state) {
    if (!curlAvailable()) {
        state.SkipWithError("curl is not installed");
        return;
    }
    for (auto _ : state)
        streamCurl();
    state.SetItemsProcessed(state.iterations() * chunkCount);
}
BENCHMARK(BM_SseStreamCurl)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Must exist before any benchmark runs, as both sides wait in a Qt event loop.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A machine without curl still ends with success, just without a compare line.
    if (!curlAvailable()) {
        std::printf("compare sse-stream: curl is not installed, no comparison\n");
        return 0;
    }
    const double ours = quillmar::bench::bestMilliseconds(5, [] { streamOurs(); });
    const double curl = quillmar::bench::bestMilliseconds(5, [] { streamCurl(); });
    quillmar::bench::printCompareLine("sse-stream", ours, "curl", curl);
    return 0;
}
