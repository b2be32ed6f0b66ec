// What the window's own thread spends when another program changed a long
// open note: 5,000,000 changed lines, far too many to compare in detail.
// The file is read and compared with the text shown off the main thread
// (BM_CompareChangedNote); the main thread checks that the text shown is the
// one compared and maps the carets and the top line through the change. The
// first summary compares that share of the main thread with the same work
// done on it whole, comparison included, as it was.
//
// BM_TakeInChange is the main thread's whole part of taking the change in:
// the editor replacing what changed, what it does before it next paints, and
// that paint. The second summary compares it with the main thread's part of
// opening the same text fresh in the editor (BM_OpenSameNote), whose storage
// and outline are built off the main thread as the note pane builds them.
// The third compares redoing the change, once undone, with undoing it
// (BM_UndoOrRedoChange): both put back plain text, and the styling follows.

#include "NotePaneEditor.h"
#include "editor/NoteTextView.h"
#include "editor/PreparedMarkdownText.h"
#include "editor/TextChange.h"
#include "platform/core/TextDifference.h"
#include "platform/text/LayoutManager.h"
#include "platform/text/UndoManager.h"
#include "support/BenchSummary.h"
#include "support/BenchTimer.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <vector>

using namespace quillmar;

namespace {

// A note of 5,000,000 one-character lines, 10,000,000 units, in which
// another program changed every line; the carets and the top line of a
// person reading its middle.
struct ChangedNote {
    QString before = QStringLiteral("a\n").repeated(5'000'000);
    QString after = QStringLiteral("b\n").repeated(5'000'000);
    std::int64_t middle = before.size() / 2;
    std::vector<Range> carets{Range(middle, 0), Range(middle + 500, 20)};
    std::int64_t topLine = middle - 2000;
    TextDifference difference = TextDifference::between(before, after);

    static const ChangedNote& shared() {
        static const ChangedNote note;
        return note;
    }
};

void mapPlaces(const TextDifference& difference, const ChangedNote& note) {
    benchmark::DoNotOptimize(difference.mapRanges(note.carets));
    benchmark::DoNotOptimize(difference.mapLocation(note.topLine));
}

void BM_CompareChangedNote(benchmark::State& state) {
    const ChangedNote& note = ChangedNote::shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(TextDifference::between(note.before, note.after));
}
BENCHMARK(BM_CompareChangedNote)->Unit(benchmark::kMillisecond);

// The editor of the note pane, showing the note before the change at its
// middle, settled: outline built, chunks done.
class ShownNote {
public:
    ShownNote() {
        view_.configureEditor();
        view_.setDelegate(&host_);
        view_.resize(900, 1000);
        view_.show();
        view_.setFocus();
        showBefore();
    }

    NoteTextView& view() { return view_; }

    // What the main thread does after the text changed: the events already
    // posted (queued calls), then the paint.
    void finishAndPaint() {
        QCoreApplication::sendPostedEvents();
        bench::paintOnce(view_);
    }

    void showBefore() {
        const ChangedNote& note = ChangedNote::shared();
        view_.setContent(note.before);
        view_.setSelectedRanges(note.carets);
        view_.scrollRangeToVisible(note.carets.front());
        finishAndPaint();
        bench::settle(view_);
    }

    // The change compared and scanned as the note pane makes it ready off
    // the main thread.
    TextChange readyChange() {
        const ChangedNote& note = ChangedNote::shared();
        return TextChange(note.before, note.after, note.difference,
                          view_.layoutManager()->heightEstimate());
    }

    // Whether the view shows text with the caret still near the middle.
    bool shows(const QString& text) {
        return view_.string() == text &&
               view_.selectedRange().location >= ChangedNote::shared().before.size() / 3;
    }

private:
    bench::NotePaneUpdates host_;
    NoteTextView view_;
};

// Each iteration takes in the change, made ready as the note pane makes it,
// untimed, and paints; the note goes back, untimed.
void BM_TakeInChange(benchmark::State& state) {
    const ChangedNote& note = ChangedNote::shared();
    ShownNote shown;
    for (auto _ : state) {
        state.PauseTiming();
        TextChange change = shown.readyChange();
        state.ResumeTiming();
        shown.view().showChangedText(std::move(change));
        shown.finishAndPaint();
        state.PauseTiming();
        if (!shown.shows(note.after))
            state.SkipWithError("the change did not come in where it should");
        shown.showBefore();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TakeInChange)->Unit(benchmark::kMillisecond)->Iterations(3);

// Each iteration undoes the change taken in, untimed, and paints; with
// redo, it undoes it untimed too and redoes it.
void BM_UndoOrRedoChange(benchmark::State& state) {
    const bool redoing = state.range(0) != 0;
    const ChangedNote& note = ChangedNote::shared();
    ShownNote shown;
    for (auto _ : state) {
        state.PauseTiming();
        shown.view().showChangedText(shown.readyChange());
        UndoManager* undo = shown.view().undoManager();
        if (redoing)
            undo->undo();
        state.ResumeTiming();
        if (redoing)
            undo->redo();
        else
            undo->undo();
        shown.finishAndPaint();
        state.PauseTiming();
        if (!shown.shows(redoing ? note.after : note.before))
            state.SkipWithError("the change did not go or come back where it should");
        shown.showBefore();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UndoOrRedoChange)
    ->ArgName("redo")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Each iteration opens the changed text with its storage and outline built
// beforehand, untimed, as the note pane builds them off the main thread, and
// paints; the note goes back, untimed.
void BM_OpenSameNote(benchmark::State& state) {
    const ChangedNote& note = ChangedNote::shared();
    ShownNote shown;
    for (auto _ : state) {
        state.PauseTiming();
        const auto prepared =
            PreparedMarkdownText::prepare(note.after, shown.view().baseAttributes());
        const QList<Range> carets(note.carets.begin(), note.carets.end());
        state.ResumeTiming();
        shown.view().setContent(note.after, prepared, carets);
        shown.view().scrollRangeToVisible(note.carets.front());
        shown.finishAndPaint();
        state.PauseTiming();
        if (!shown.shows(note.after))
            state.SkipWithError("the note did not open where it should");
        shown.showBefore();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenSameNote)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Hand-timed, on the same texts: the main thread's check and mapping,
    // and the comparison and mapping all on it.
    const ChangedNote& note = ChangedNote::shared();
    const TextDifference& difference = note.difference;
    // The editor's text as the check sees it: the same characters, not the
    // same string.
    const QString shown = QString(note.before.data(), note.before.size());
    constexpr int Rounds = 5;
    const double ours = bench::bestMilliseconds(Rounds, [&] {
        benchmark::DoNotOptimize(shown == note.before);
        mapPlaces(difference, note);
    });
    const double peer = bench::bestMilliseconds(
        Rounds, [&] { mapPlaces(TextDifference::between(shown, note.after), note); });
    bench::printCompareLine("outside-change-caret-map", ours, "gui-thread-difference", peer);
    bench::printCompareLine("outside-change-take-in",
                            reporter.milliseconds("BM_TakeInChange/iterations:3"), "open-same-note",
                            reporter.milliseconds("BM_OpenSameNote/iterations:3"));
    bench::printCompareLine(
        "outside-change-redo", reporter.milliseconds("BM_UndoOrRedoChange/redo:1/iterations:3"),
        "undo", reporter.milliseconds("BM_UndoOrRedoChange/redo:0/iterations:3"));
    return 0;
}
