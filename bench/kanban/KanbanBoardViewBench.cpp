// From opening a board package to the first painted board: the board view
// controller in a shown window loads the package, builds its columns and
// cards and paints the window once. 20 cards against 1,000 cards, each in 5
// columns.
#include "KanbanBenchBoard.h"
#include "kanban/KanbanBoardStore.h"
#include "kanban/views/KanbanViewController.h"
#include "platform/core/UserDefaults.h"
#include "storage/FileModel.h"
#include "support/BenchSummary.h"
#include "support/BenchTimer.h"
#include "theme/ThemeService.h"

#include <QApplication>
#include <QGridLayout>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>
#include <benchmark/benchmark.h>

namespace {

using namespace quillmar;

constexpr int columns = 5;

// Opens the package as the centre pane does and paints the window once.
double openAndPaint(const QUrl& package) {
    return bench::bestMilliseconds(3, [&] {
        QWidget window;
        auto* layout = new QGridLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        window.resize(1400, 900);
        KanbanViewController board;
        layout->addWidget(board.view());
        window.show();
        board.setFileModel(FileModel::create(package));
        board.reloadBoard(true);
        QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
        window.render(&image);
        benchmark::DoNotOptimize(image.bits());
        layout->removeWidget(board.view());
    });
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QTemporaryDir folder;
    UserDefaults::setStandard(
        std::make_shared<UserDefaults>(folder.filePath(QStringLiteral("defaults.json"))));
    ThemeService::shared().start();
    const KanbanBoardStore store;
    const QUrl small =
        bench::makeBenchBoard(store, folder.filePath(QStringLiteral("Small.kanban")), columns, 4);
    const QUrl large =
        bench::makeBenchBoard(store, folder.filePath(QStringLiteral("Large.kanban")), columns, 200);
    // One opening first, so that fonts and caches are warm for both.
    openAndPaint(small);
    const double smallTime = openAndPaint(small);
    const double largeTime = openAndPaint(large);
    bench::printScaleLine("board-open", smallTime, largeTime);
    return 0;
}
