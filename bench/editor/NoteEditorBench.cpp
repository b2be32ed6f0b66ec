// Costs of the note editor on long notes, through the whole editor path:
// one character typed in the middle of a 10,000-unit note next to the same in
// a 10,000,000-unit note (storage edit, outline update, restyle, layout of the
// visible area and paint), the same inside a code fence left open from the
// middle of the note to its end, and opening a 10 MB note up to its first painted
// frame next to QPlainTextEdit::setPlainText of the same text. A keystroke
// restyles only what it re-parsed and opening formats only the visible area,
// so neither may grow with the note's length.

#include "NotePaneEditor.h"
#include "editor/NoteTextView.h"
#include "support/BenchSummary.h"
#include "support/BenchTimer.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <benchmark/benchmark.h>
#include <optional>

using namespace quillmar;

namespace {

// A note of at least length units: sections with headings, paragraphs with
// inline markup, lists, checklists and code.
QString noteText(std::int64_t length) {
    static const QString section = QStringLiteral(
        "## A section heading\n\nA paragraph with **bold**, *emphasis*, `code` and a "
        "[link](https://example.com) that runs on for a while.\n\n- an item\n- [ ] a task\n\n"
        "```\nlet value = 42\n```\n\n");
    QString text;
    text.reserve(length + section.size());
    while (text.size() < length)
        text += section;
    return text;
}

// The same note with a code fence opened a few lines before its middle and
// left open to the end; below it the code blocks close with "~~~", which
// closes no backtick fence, so all of the second half is code.
QString openFenceNoteText(std::int64_t length) {
    const QString text = noteText(length);
    const qsizetype fence = text.indexOf(QStringLiteral("\n\n"), text.size() / 2 - 1000) + 2;
    QString below = text.sliced(fence);
    below.replace(QStringLiteral("\n```\n"), QStringLiteral("\n~~~\n"));
    return text.first(fence) + QStringLiteral("```swift\n") + below;
}

struct ShownEditor {
    bench::NotePaneUpdates host;
    NoteTextView view;

    explicit ShownEditor(const QString& text) {
        view.configureEditor();
        view.setDelegate(&host);
        view.resize(900, 1000);
        view.show();
        view.setFocus();
        view.setContent(text);
    }
};

// One character typed at the first "emphasis" after the middle of text,
// again and again.
void typeInTheMiddle(const QString& text, benchmark::State& state) {
    ShownEditor shown(text);
    const std::int64_t middle = shown.view.string().indexOf(u"emphasis", text.size() / 2);
    shown.view.setSelectedRange(Range(middle, 0));
    shown.view.scrollRangeToVisible(Range(middle, 0));
    bench::paintOnce(shown.view);
    bench::settle(shown.view);
    for (auto _ : state) {
        shown.view.insertText(QStringLiteral("x"));
        QCoreApplication::processEvents();
        bench::paintOnce(shown.view);
    }
    if (!shown.view.isFormatted() || !shown.view.isOutlineInSync())
        state.SkipWithError("the editor fell back to whole renders");
    state.counters["units"] = double(shown.view.string().size());
}

void BM_KeystrokeSmallNote(benchmark::State& state) {
    typeInTheMiddle(noteText(10'000), state);
}
BENCHMARK(BM_KeystrokeSmallNote)->Unit(benchmark::kMillisecond);

void BM_KeystrokeLargeNote(benchmark::State& state) {
    typeInTheMiddle(noteText(10'000'000), state);
}
BENCHMARK(BM_KeystrokeLargeNote)->Unit(benchmark::kMillisecond);

void BM_KeystrokeSmallOpenFence(benchmark::State& state) {
    typeInTheMiddle(openFenceNoteText(10'000), state);
}
BENCHMARK(BM_KeystrokeSmallOpenFence)->Unit(benchmark::kMillisecond);

void BM_KeystrokeLargeOpenFence(benchmark::State& state) {
    typeInTheMiddle(openFenceNoteText(10'000'000), state);
}
BENCHMARK(BM_KeystrokeLargeOpenFence)->Unit(benchmark::kMillisecond);

// Opening a 10 MB note: hand-timed, ours and the peer in turn on one text.
struct OpenTimes {
    double ours = 0;
    double peer = 0;
};

OpenTimes openLargeNote() {
    const QString text = noteText(10'000'000);
    ShownEditor shown(QString{});
    QPlainTextEdit plain;
    plain.resize(900, 1000);
    plain.show();
    constexpr int Rounds = 3;
    OpenTimes times;
    times.ours = bench::bestMilliseconds(Rounds, [&] {
        shown.view.setContent(text);
        bench::paintOnce(shown.view);
    });
    bench::settle(shown.view);
    times.peer = bench::bestMilliseconds(Rounds, [&] {
        plain.setPlainText(text);
        bench::paintOnce(plain);
    });
    return times;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const OpenTimes open = openLargeNote();
    bench::printScaleLine("keystroke-note", reporter.milliseconds("BM_KeystrokeSmallNote"),
                          reporter.milliseconds("BM_KeystrokeLargeNote"));
    bench::printScaleLine("keystroke-open-fence",
                          reporter.milliseconds("BM_KeystrokeSmallOpenFence"),
                          reporter.milliseconds("BM_KeystrokeLargeOpenFence"));
    bench::printCompareLine("open-note", open.ours, "qtextdocument", open.peer);
    return 0;
}
