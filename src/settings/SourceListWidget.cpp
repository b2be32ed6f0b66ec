/*
 * Carries a source row through a drag by its id alone. A drag packs the id that idAtRow gives for
 * the first dragged row, the enter and move handlers admit only data of that type, and a drop
 * unpacks the id and passes it with a position to onDrop. Both callbacks must be set for a drag to
 * be completed here: without idAtRow no data is made, and without onDrop the drop is ignored.
 */
#include "settings/SourceListWidget.h"

#include <QDropEvent>
#include <QMimeData>

namespace quillmar {

SourceListWidget::SourceListWidget(QWidget* parent)
    : QListWidget(parent) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

QStringList SourceListWidget::mimeTypes() const {
    return {QString(sourceSectionType)};
}

QMimeData* SourceListWidget::mimeData(const QList<QListWidgetItem*>& items) const {
    if (items.isEmpty() || !idAtRow) {
        return nullptr;
    }
    auto* data = new QMimeData;
    data->setData(QString(sourceSectionType), idAtRow(row(items.first())).toUtf8());
    return data;
}

// For a row covering y 20 to 39 the integer centre is 29, so y 28 gives the row's own index and y
// 29 the next one.
int SourceListWidget::dropIndexAt(const QPoint& point) const {
    const QModelIndex index = indexAt(point);
    if (!index.isValid()) {
        return count();
    }
    const QRect rect = visualRect(index);
    return point.y() < rect.center().y() ? index.row() : index.row() + 1;
}

void SourceListWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasFormat(QString(sourceSectionType))) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void SourceListWidget::dragMoveEvent(QDragMoveEvent* event) {
    // The base class handles scrolling and the drop indicator but also judges the event by its own
    // rules, so the verdict is set again afterwards.
    QListWidget::dragMoveEvent(event);
    if (event->mimeData()->hasFormat(QString(sourceSectionType))) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void SourceListWidget::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    if (!data->hasFormat(QString(sourceSectionType)) || !onDrop) {
        event->ignore();
        return;
    }
    const QString id = QString::fromUtf8(data->data(QString(sourceSectionType)));
    // The list is rebuilt by onDrop, so the view must not move rows itself.
    if (onDrop(id, dropIndexAt(event->position().toPoint()))) {
        // A finished move would make the dragging view delete its selected rows, which onDrop has
        // already rebuilt; reporting a copy prevents that.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace quillmar
