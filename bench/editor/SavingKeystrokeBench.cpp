// Keys typed into a note as its delayed save fires, through the note pane's
// own controller and save path, on a file of the real disk: every key is
// followed by a save (the delay is zero), and each iteration times the key
// from its insertion until the event loop is free again, painted. The save's
// write and its flush to the disk run off the window's thread, so no key may
// take much longer than a key without a save (BM_KeystrokeSmallNote in
// NoteEditorBench). The counter "longest_ms" is the slowest key of the run,
// the figure a person feels as a stall.

#include "NotePaneEditor.h"
#include "documents/NoteViewController.h"
#include "documents/PaneNoticeView.h"
#include "editor/NoteTextView.h"
#include "storage/FileModel.h"
#include "support/BenchSummary.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>

using namespace quillmar;

namespace {

// A note of at least length units of plain paragraphs.
QString noteText(std::int64_t length) {
    static const QString paragraph =
        QStringLiteral("A paragraph with **bold** and *emphasis* that runs on for a while.\n\n");
    QString text;
    while (text.size() < length)
        text += paragraph;
    return text;
}

// A home folder of its own, so that what the controller records of the note
// (its last access) stays out of the person's.
struct PrivateHome {
    QTemporaryDir home;

    PrivateHome() {
        const std::pair<const char*, const char*> variables[] = {
            {"HOME", ""},
            {"XDG_CONFIG_HOME", "/.config"},
            {"XDG_DATA_HOME", "/.local/share"},
            {"XDG_CACHE_HOME", "/.cache"},
        };
        for (const auto& [variable, suffix] : variables)
            qputenv(variable, QFile::encodeName(home.path() + QLatin1StringView(suffix)));
    }
};

void typeWhileSaving(std::int64_t length, benchmark::State& state) {
    const PrivateHome home;
    const QString path = home.home.path() + QStringLiteral("/Note.md");
    const QString text = noteText(length);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0) {
        state.SkipWithError("the note could not be written");
        return;
    }
    file.close();
    NoteViewController::Environment environment;
    environment.saveDelay = std::chrono::milliseconds(0);
    NoteViewController note(std::move(environment));
    note.show(FileModel::create(QUrl::fromLocalFile(path)), text, std::nullopt, std::nullopt,
              nullptr);
    note.view()->resize(900, 1000);
    note.view()->show();
    NoteTextView& view = *note.textView();
    view.setFocus();
    view.setSelectedRange(Range(view.string().size() / 2, 0));
    bench::paintOnce(view);
    bench::settle(view);
    double longest = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        view.insertText(QStringLiteral("x"));
        QCoreApplication::processEvents();
        bench::paintOnce(view);
        const std::chrono::duration<double, std::milli> key =
            std::chrono::steady_clock::now() - start;
        longest = std::max(longest, key.count());
        // The next key comes once the save has ended, wherever it ran.
        state.PauseTiming();
        while (note.hasPendingSave())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        state.ResumeTiming();
    }
    if (note.shouldSaveData() || QFile(path).size() != view.string().toUtf8().size())
        state.SkipWithError("the note was not saved");
    state.counters["longest_ms"] = longest;
    state.counters["units"] = double(view.string().size());
}

void BM_KeystrokeSavingSmallNote(benchmark::State& state) {
    typeWhileSaving(10'000, state);
}
BENCHMARK(BM_KeystrokeSavingSmallNote)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_KeystrokeSavingLargeNote(benchmark::State& state) {
    typeWhileSaving(10'000'000, state);
}
BENCHMARK(BM_KeystrokeSavingLargeNote)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
