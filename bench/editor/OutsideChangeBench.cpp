// What the window's own thread spends when another program changed a long
// open note: 5,000,000 changed lines, far too many to compare in detail.
// The file is read and compared with the text shown off the main thread
// (BM_CompareChangedNote); the main thread checks that the text shown is the
// one compared and maps the carets and the top line through the change. The
// summary compares that share of the main thread with the same work done on
// it whole, comparison included, as it was. BM_TakeInChange is the rest of
// the main thread's part: the editor replacing what changed and showing it.

#include "editor/NoteTextView.h"
#include "platform/core/TextDifference.h"
#include "platform/text/TextViewDelegate.h"
#include "platform/text/UndoManager.h"
#include "support/BenchSummary.h"
#include "support/BenchTimer.h"

#include <QApplication>
#include <QImage>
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

// The note pane's part: the update pass after every text and selection change.
class Host : public TextViewDelegate {
public:
    void textDidChange(TextView* view) override { update(view); }
    void textViewDidChangeSelection(TextView* view) override { update(view); }

private:
    static void update(TextView* view) {
        auto* editor = static_cast<NoteTextView*>(view);
        if (!editor->isUpdatingContent() && !editor->isPaintingAttachments())
            editor->updateAttachmentLayout();
    }
};

void paintOnce(QAbstractScrollArea& view) {
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    view.viewport()->render(&image);
    benchmark::DoNotOptimize(image.bits());
}

// The editor shows the note at its middle, settled (outline built, chunks
// done); each iteration takes in the change and paints, and the note goes
// back, untimed.
void BM_TakeInChange(benchmark::State& state) {
    const ChangedNote& note = ChangedNote::shared();
    const TextDifference forth = TextDifference::between(note.before, note.after);
    const TextDifference back = TextDifference::between(note.after, note.before);
    Host host;
    NoteTextView view;
    view.configureEditor();
    view.setDelegate(&host);
    view.resize(900, 1000);
    view.show();
    view.setFocus();
    view.setContent(note.before);
    view.setSelectedRanges(note.carets);
    view.scrollRangeToVisible(note.carets.front());
    paintOnce(view);
    const auto settle = [&] {
        while (view.editorOutline().isBuilding() || view.hasScheduledChunk())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    };
    settle();
    for (auto _ : state) {
        view.showChangedText(note.after, forth);
        paintOnce(view);
        state.PauseTiming();
        if (view.string() != note.after || view.selectedRange().location < note.before.size() / 3)
            state.SkipWithError("the change did not come in where it should");
        view.showChangedText(note.before, back);
        view.undoManager()->removeAllActions();
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TakeInChange)->Unit(benchmark::kMillisecond)->Iterations(3);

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
    const TextDifference difference = TextDifference::between(note.before, note.after);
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
    return 0;
}
