// The cost of one streamed chunk in the chat pane: the answer's message grows
// by a few words, the pane reloads the last row (append to the text view, row
// height, rows below) and the pane paints, for an answer of 1 KB next to one
// of 100 KB. While an answer streams only the new text is laid out, so the
// cost may not grow with the answer's length.

#include "assistant/ChatModel.h"
#include "chat/ChatViewController.h"
#include "support/BenchSummary.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

using namespace quillmar;

namespace {

// Streamed prose: lines of about 80 units, a paragraph break now and then.
QString answerText(qsizetype length) {
    static const QString line =
        QStringLiteral("The answer explains one more point in plain words, **as models do**.\n");
    QString text;
    text.reserve(length + line.size());
    for (int index = 0; text.size() < length; ++index)
        text += index % 6 == 5 ? QStringLiteral("\n") : line;
    return text;
}

void paintOnce(QWidget& view) {
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&image);
    benchmark::DoNotOptimize(image.bits());
}

void appendChunks(qsizetype length, benchmark::State& state) {
    ChatViewController pane;
    pane.view()->resize(700, 900);
    pane.view()->show();
    auto chat = ChatModel::make();
    chat->messages.append(MessageModel::make("user", "Explain", "text", {}, true));
    auto answer = MessageModel::make("system", answerText(length), "text", {}, false);
    answer->loading = true;
    chat->messages.append(answer);
    pane.installChatModel(chat);
    const QString base = answer->content;
    const QString chunk = QStringLiteral(" more words");
    QCoreApplication::processEvents();
    paintOnce(*pane.view());
    int grown = 0;
    for (auto _ : state) {
        // Keep the answer near its size: start again from the base text now
        // and then, outside the timing.
        if (++grown == 200) {
            state.PauseTiming();
            grown = 0;
            answer->content = base + QStringLiteral("x");
            pane.reloadLastMessageRow(false);
            state.ResumeTiming();
        }
        answer->content += chunk;
        pane.reloadLastMessageRow(false);
        QCoreApplication::processEvents();
        paintOnce(*pane.view());
    }
    state.counters["units"] = double(answer->content.size());
}

void BM_StreamChunkSmallAnswer(benchmark::State& state) {
    appendChunks(1'000, state);
}
BENCHMARK(BM_StreamChunkSmallAnswer)->Unit(benchmark::kMillisecond);

void BM_StreamChunkLargeAnswer(benchmark::State& state) {
    appendChunks(100'000, state);
}
BENCHMARK(BM_StreamChunkLargeAnswer)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bench::printScaleLine("chat-stream", reporter.milliseconds("BM_StreamChunkSmallAnswer"),
                          reporter.milliseconds("BM_StreamChunkLargeAnswer"));
    return 0;
}
