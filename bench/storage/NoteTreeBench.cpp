// Listing a source of 10,000 notes in 500 folders, every folder expanded, the
// way the sidebar loads it at start-up (root plus expanded folders) and quick
// open walks it (all files), against `find` listing the same tree.
#include "storage/FileModel.h"
#include "storage/FolderModel.h"
#include "support/BenchSummary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using quillmar::FolderModel;

constexpr int topFolders = 20;
constexpr int foldersPerTopFolder = 24; // 20 + 20 * 24 = 500 folders
constexpr int notesPerFolder = 20;      // 500 * 20 = 10,000 notes

struct Source {
    QTemporaryDir directory;
    int notes = 0;
    int folders = 0;

    Source() {
        QHash<QString, bool> expansion;
        for (int top = 0; top < topFolders; ++top) {
            const QString topPath = directory.filePath(QStringLiteral("Area %1").arg(top));
            addFolder(topPath, expansion);
            for (int sub = 0; sub < foldersPerTopFolder; ++sub) {
                addFolder(topPath + QStringLiteral("/Topic %1").arg(sub), expansion);
            }
        }
        FolderModel::setFolderExpansion(expansion);
    }

    void addFolder(const QString& path, QHash<QString, bool>& expansion) {
        QDir().mkpath(path);
        expansion.insert(path, true);
        ++folders;
        for (int note = 0; note < notesPerFolder; ++note) {
            QFile file(path + QStringLiteral("/Note %1.md").arg(note));
            if (file.open(QIODevice::WriteOnly)) {
                file.write("# A note\n");
                ++notes;
            }
        }
    }
};

Source& source() {
    static Source instance;
    return instance;
}

std::shared_ptr<FolderModel> freshRoot() {
    return FolderModel::create(QUrl::fromLocalFile(source().directory.path()), {}, true, false);
}

void loadExpanded(benchmark::State& state) {
    for (auto _ : state) {
        const auto root = freshRoot();
        root->loadExpandedContents();
        benchmark::DoNotOptimize(root->items().size());
    }
}

void allFiles(benchmark::State& state) {
    for (auto _ : state) {
        const auto files = freshRoot()->allFiles();
        if (files.size() != source().notes) {
            state.SkipWithError("allFiles missed notes");
        }
    }
}

// What the sidebar and quick open do together on a fresh tree.
void listSource(benchmark::State& state) {
    for (auto _ : state) {
        const auto root = freshRoot();
        root->loadExpandedContents();
        benchmark::DoNotOptimize(root->allFiles().size());
    }
}

void findTree(benchmark::State& state) {
    for (auto _ : state) {
        QProcess find;
        find.start(QStringLiteral("find"), {source().directory.path()});
        if (!find.waitForFinished(60000) || find.exitCode() != 0) {
            state.SkipWithError("find failed");
            break;
        }
        // One line per note and folder, plus the root itself.
        if (find.readAllStandardOutput().count('\n') != source().notes + source().folders + 1) {
            state.SkipWithError("find listed another tree");
        }
    }
}

BENCHMARK(loadExpanded)->Unit(benchmark::kMillisecond);
BENCHMARK(allFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(listSource)->Unit(benchmark::kMillisecond);
BENCHMARK(findTree)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // The tree's expansion is set in memory; nothing reads or writes the
    // user's state files.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    source();

    benchmark::Initialize(&argc, argv);
    quillmar::bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    quillmar::bench::printCompareLine("list-source", reporter.milliseconds("listSource"), "find",
                                      reporter.milliseconds("findTree"));
    return 0;
}
