#pragma once

#include <QByteArray>
#include <QPoint>
#include <QString>

class QWidget;

namespace quillmar {

// Starts a move drag of a card or column: its snapshot follows the pointer
// while the tile itself stays dimmed. The session runs outside the tile's
// event handling, since a drop may replace the board's views, this tile
// included, before it ends; the tile gets its full opacity back only if it
// still exists then.
void startKanbanTileDrag(QWidget* tile, const QString& type, const QByteArray& payload,
                         QPoint hotSpot);

} // namespace quillmar
