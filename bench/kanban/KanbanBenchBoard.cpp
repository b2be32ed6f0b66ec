/*
 * Builds a board package on disk through the store, so that benchmarks have boards whose size and
 * content are fully set by their arguments. The package comes first, then each column's cards
 * followed by the column itself, and last the order of the columns, taken from the model gathered
 * on the way.
 */
#include "KanbanBenchBoard.h"

#include "kanban/KanbanBoardModel.h"
#include "kanban/KanbanBoardStore.h"

namespace quillmar::bench {

QUrl makeBenchBoard(const KanbanBoardStore& store, const QString& path, int columns,
                    int cardsPerColumn) {
    const QUrl package = QUrl::fromLocalFile(path);
    store.createPackage(package).value();
    KanbanBoardModel board;
    for (int column = 0; column < columns; ++column) {
        KanbanContainerModel container{
            QStringLiteral("COLUMN-%1").arg(column), QStringLiteral("Column %1").arg(column), {}};
        for (int card = 0; card < cardsPerColumn; ++card) {
            // Column 2, card 7 becomes CARD-2-7 in COLUMN-2; KanbanBoardBench finds that card's
            // file by these ids, so keep their form.
            container.cards.append({QStringLiteral("CARD-%1-%2").arg(column).arg(card),
                                    QStringLiteral("- [ ] task %1 of column %2, with **some** "
                                                   "markdown and a [link](https://example.com)")
                                        .arg(card)
                                        .arg(column),
                                    KanbanCardSystemColor::systemTeal});
            store.writeCard(container.cards.last(), container.id, package, std::nullopt).value();
        }
        store.saveContainer(container, package, std::nullopt).value();
        board.containers.append(container);
    }
    store.saveBoardOrder(board, package, std::nullopt).value();
    return package;
}

} // namespace quillmar::bench
