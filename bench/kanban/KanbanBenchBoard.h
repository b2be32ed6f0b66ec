#pragma once

#include <QString>
#include <QUrl>

namespace quillmar {
class KanbanBoardStore;
}

namespace quillmar::bench {

// Writes a plain board package at path: columns of cardsPerColumn task
// cards with a little markdown each.
QUrl makeBenchBoard(const KanbanBoardStore& store, const QString& path, int columns,
                    int cardsPerColumn);

} // namespace quillmar::bench
