// Costs of the text view on long notes: showing a 4,000,000-unit text up to
// its first painted frame, and one typed character at the end of that text
// next to the same in a 10,000-unit text. Only the visible area is laid out
// and drawn, so typing must not get slower with the text's length.

#include "platform/text/LayoutManager.h"
#include "platform/text/TextView.h"
#include "support/BenchSummary.h"
#include "textkit/QMTextStorage.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <benchmark/benchmark.h>

using namespace quillmar;

namespace {

QFont bodyFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    return font;
}

QString noteText(std::int64_t length) {
    const QStringList words = {"lorem",       "ipsum",      "dolor",      "sit", "amet",
                               "consectetur", "adipiscing", "elit",       "sed", "do",
                               "eiusmod",     "tempor",     "incididunt", "ut",  "labore"};
    QString text;
    text.reserve(length + 64);
    for (std::int64_t word = 0; text.size() < length; ++word)
        text += words[word % words.size()] +
                (word % (7 + word % 11) == 0 ? QStringLiteral("\n") : QStringLiteral(" "));
    return text;
}

// Renders the view's viewport into an image, as a paint event would.
void paintOnce(TextView& view) {
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    view.viewport()->render(&image);
    benchmark::DoNotOptimize(image.bits());
}

struct ShownView {
    TextView view;
    explicit ShownView(const QString& text) {
        view.resize(800, 900);
        view.layoutManager()->setDefaultFont(bodyFont());
        view.setTypingAttributes(Attributes{{AttributeName::Font, bodyFont()}});
        view.setString(text);
        view.show();
        view.setFocus();
        view.doCommand("moveToEndOfDocument");
        paintOnce(view);
    }
};

void BM_SetLargeTextToFirstFrame(benchmark::State& state) {
    const QString text = noteText(4'000'000);
    TextView view;
    view.resize(800, 900);
    view.layoutManager()->setDefaultFont(bodyFont());
    view.show();
    for (auto _ : state) {
        view.setString(text);
        paintOnce(view);
    }
}
BENCHMARK(BM_SetLargeTextToFirstFrame)->Unit(benchmark::kMillisecond);

// Scrolling through a long text a page at a time, painting each frame.
void BM_ScrollLargeTextByPages(benchmark::State& state) {
    ShownView shown(noteText(4'000'000));
    QScrollBar* bar = shown.view.verticalScrollBar();
    int page = 0;
    for (auto _ : state) {
        bar->setValue((bar->maximum() / 1000) * (page++ % 1000));
        paintOnce(shown.view);
    }
}
BENCHMARK(BM_ScrollLargeTextByPages)->Unit(benchmark::kMillisecond);

// One key press at the end of the text, then the repaint it causes.
void typeAtEnd(ShownView& shown, benchmark::State& state) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    for (auto _ : state) {
        QCoreApplication::sendEvent(&shown.view, &press);
        paintOnce(shown.view);
    }
    state.counters["units"] = double(shown.view.string().size());
}

void BM_TypeAtEndLarge(benchmark::State& state) {
    ShownView shown(noteText(4'000'000));
    typeAtEnd(shown, state);
}
BENCHMARK(BM_TypeAtEndLarge)->Unit(benchmark::kMillisecond);

void BM_TypeAtEndSmall(benchmark::State& state) {
    ShownView shown(noteText(10'000));
    typeAtEnd(shown, state);
}
BENCHMARK(BM_TypeAtEndSmall)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bench::printScaleLine("typing", reporter.milliseconds("BM_TypeAtEndSmall"),
                          reporter.milliseconds("BM_TypeAtEndLarge"));
    return 0;
}
