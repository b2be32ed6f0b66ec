/*
 * Prepares a tile's drag data and picture at once, then runs the drag itself from a zero timer.
 */
#include "kanban/views/KanbanTileDrag.h"

#include "kanban/views/KanbanAnimation.h"

#include <QApplication>
#include <QDrag>
#include <QGraphicsOpacityEffect>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace quillmar {

void startKanbanTileDrag(QWidget* tile, const QString& type, const QByteArray& payload,
                         QPoint hotSpot) {
    auto* data = new QMimeData;
    data->setData(type, payload);
    // Taken before the opacity effect is set, or the picture would be dimmed too.
    const QPixmap image = tile->grab();
    auto* dim = new QGraphicsOpacityEffect(tile);
    dim->setOpacity(kanbananimation::draggedAlpha);
    tile->setGraphicsEffect(dim);
    QTimer::singleShot(0, qApp, [tile = QPointer(tile), data, image, hotSpot] {
        auto* drag = new QDrag(qApp);
        drag->setMimeData(data);
        drag->setPixmap(image);
        drag->setHotSpot(hotSpot);
        // Blocks until the drag ends, so the tile has to be checked again afterwards.
        drag->exec(Qt::MoveAction);
        drag->deleteLater();
        if (tile) {
            // Setting null also deletes the effect.
            tile->setGraphicsEffect(nullptr);
        }
    });
}

} // namespace quillmar
