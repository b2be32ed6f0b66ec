// Start-up to the first painted main window, through the application's own
// start-up code, with one source of 100 notes against one of 10,000 notes in
// 500 folders. The tree loads lazily and off the main thread, so the larger
// source should cost the first paint next to nothing.

#include "app/ApplicationStartup.h"
#include "app/MainWindow.h"
#include "platform/core/UserDefaults.h"
#include "storage/SourceService.h"
#include "support/BenchSummary.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Notes spread evenly over the folders, or all at the top without folders.
void writeSource(const QString& root, int notes, int folders) {
    for (int note = 0; note < notes; ++note) {
        const QString folder =
            folders > 0 ? root + QStringLiteral("/Folder %1").arg(note % folders) : root;
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/Note %1.md").arg(note));
        if (file.open(QIODevice::WriteOnly)) {
            file.write("# A note\n\nSome text of the note.\n");
        }
    }
}

// Notes the first paint of the window it watches.
class PaintWatcher : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted = true;
        }
        return false;
    }
};

// A home folder of its own whose user defaults name the one source.
void startup(benchmark::State& state, int notes, int folders) {
    QTemporaryDir home;
    const std::pair<const char*, const char*> variables[] = {
        {"HOME", ""},
        {"XDG_CONFIG_HOME", "/.config"},
        {"XDG_DATA_HOME", "/.local/share"},
        {"XDG_CACHE_HOME", "/.cache"},
    };
    for (const auto& [variable, suffix] : variables) {
        qputenv(variable, QFile::encodeName(home.path() + QLatin1StringView(suffix)));
    }
    const QString source = home.path() + QStringLiteral("/Notes");
    writeSource(source, notes, folders);
    quillmar::UserDefaults::setStandard(nullptr);
    (void)quillmar::UserDefaults::standard()->setObject(
        QStringLiteral("source_sections"),
        QVariantList{QVariantMap{{"id", "notes"}, {"name", "Notes"}, {"path", source}}});
    quillmar::ApplicationStartup::configure();
    // Milliseconds from the start of the launch to the window's first paint.
    const auto launchUntilPainted = [] {
        quillmar::SourceService::shared().reset();
        QElapsedTimer timer;
        timer.start();
        PaintWatcher watcher;
        auto app = quillmar::ApplicationStartup::launch({});
        app->window().installEventFilter(&watcher);
        while (!watcher.painted) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        const qint64 elapsed = timer.nsecsElapsed();
        app->applicationWillTerminate();
        app.reset();
        QCoreApplication::processEvents();
        return static_cast<double>(elapsed) / 1e9;
    };
    // One launch first, so the process's one-time costs (fonts, themes,
    // plugins) fall on neither side.
    launchUntilPainted();
    for (auto _ : state) {
        state.SetIterationTime(launchUntilPainted());
    }
    quillmar::UserDefaults::setStandard(nullptr);
    quillmar::SourceService::shared().reset();
}

void startupSmall(benchmark::State& state) {
    startup(state, 100, 0);
}
void startupLarge(benchmark::State& state) {
    startup(state, 10000, 500);
}

BENCHMARK(startupSmall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(startupLarge)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    quillmar::bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    quillmar::bench::printScaleLine(
        "startup", reporter.milliseconds("startupSmall/iterations:10/manual_time"),
        reporter.milliseconds("startupLarge/iterations:10/manual_time"));
    return 0;
}
