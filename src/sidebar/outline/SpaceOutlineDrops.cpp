#include "platform/core/NotificationCenter.h"
#include "sidebar/outline/OutlineItemKind.h"
#include "sidebar/outline/SpaceOutline.h"
#include "sidebar/outline/SpaceOutlineDelegate.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "storage/FileModel.h"
#include "storage/FolderModel.h"
#include "storage/ItemNames.h"
#include "storage/Notifications.h"
#include "storage/SectionModel.h"
#include "storage/SectionSettingsStore.h"
#include "storage/SystemService.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>

// Drag and drop: rows are dragged as their paths, one per line; a drop onto
// a source's or folder's row, or between its children, moves the items there,
// and a drop onto Pinned pins them. A closed folder opens while a drag rests
// on it, and the drop indicator shows only where a drop is taken. Besides its
// own rows the outline takes files from file managers (as URLs); plain text
// from anywhere else is refused, so no outside text can name what gets moved.

namespace quillmar {

// A press on a draggable row becomes a drag of the selected rows once the
// pointer has moved the platform's drag distance. The outline keeps that press
// itself: the base view forgets its own record of it when the rows are
// rebuilt, and a reload can arrive while the button is held (under a window
// manager the click that starts the drag may be the one that activates the
// window, and activation reloads the sources); the moves that followed would
// then widen the selection instead of dragging it. The distance is measured on
// the screen, so rows that a reload shifts do not count as movement.
void SpaceOutline::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const QModelIndex row = indexAt(point);
    const bool onDraggableRow = event->button() == Qt::LeftButton && row.isValid() &&
                                visualRect(row).contains(point) &&
                                model_->flags(row).testFlag(Qt::ItemIsDragEnabled);
    dragPressPosition_ =
        onDraggableRow ? std::optional(event->globalPosition().toPoint()) : std::nullopt;
    // A right press only opens the context menu: the keys stay where they
    // were, so that a command chosen there leaves them in place.
    if (const QPointer<QWidget> focus = std::exchange(focusBeforeRightPress_, {});
        event->button() == Qt::RightButton && focus && focus->isVisible()) {
        focus->setFocus(Qt::PopupFocusReason);
    }
    QTreeView::mousePressEvent(event);
}

void SpaceOutline::mouseMoveEvent(QMouseEvent* event) {
    if (!dragPressPosition_ || !(event->buttons() & Qt::LeftButton)) {
        dragPressPosition_.reset();
        QTreeView::mouseMoveEvent(event);
        return;
    }
    if ((event->globalPosition().toPoint() - *dragPressPosition_).manhattanLength() <
        QApplication::startDragDistance()) {
        return;
    }
    dragPressPosition_.reset();
    startDrag(model_->supportedDragActions());
    setState(QAbstractItemView::NoState);
    stopAutoScroll();
}

void SpaceOutline::mouseReleaseEvent(QMouseEvent* event) {
    dragPressPosition_.reset();
    QTreeView::mouseReleaseEvent(event);
}

void SpaceOutline::startDrag(Qt::DropActions) {
    QModelIndexList rows = selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex& a, const QModelIndex& b) {
        return visualRect(a).top() < visualRect(b).top();
    });
    QStringList paths;
    for (const QModelIndex& row : rows) {
        if (const auto file = model_->file(row)) {
            paths.append(file->url().toLocalFile());
        } else if (const auto folder = model_->folder(row)) {
            paths.append(folder->url().toLocalFile());
        }
    }
    if (paths.isEmpty()) {
        return;
    }
    auto* data = new QMimeData;
    data->setText(paths.join(QLatin1Char('\n')));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
}

bool SpaceOutline::acceptsDragSource(const QDropEvent* event) const {
    if (event->source() == this) {
        return event->mimeData()->hasText();
    }
    const QList<QUrl> urls = event->mimeData()->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

QStringList SpaceOutline::droppedPaths(const QDropEvent* event) const {
    QStringList paths;
    if (event->source() == this) {
        for (const QString& line : event->mimeData()->text().split(QLatin1Char('\n'))) {
            if (!line.isEmpty()) {
                paths.append(line);
            }
        }
        return paths;
    }
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) {
            paths.append(url.toLocalFile());
        }
    }
    return paths;
}

QModelIndex SpaceOutline::dropTarget(const QDropEvent* event) const {
    const QModelIndex row = indexAt(event->position().toPoint());
    // The dragged rows themselves, and what they hold, take nothing; the base
    // view places no indicator there either.
    if (event->source() == this) {
        for (QModelIndex at = row; at.isValid(); at = at.parent()) {
            if (selectionModel()->isSelected(at)) {
                return {};
            }
        }
    }
    switch (dropIndicatorPosition()) {
    case QAbstractItemView::OnItem:
        return row;
    case QAbstractItemView::AboveItem:
        return row.parent();
    case QAbstractItemView::BelowItem:
        // Below an open row is the start of its children.
        return isExpanded(row) && model_->rowCount(row) > 0 ? row : row.parent();
    case QAbstractItemView::OnViewport:
        break;
    }
    return {};
}

SpaceOutline::DropOperation SpaceOutline::validateDrop(const QModelIndex& target) const {
    if (!target.isValid()) {
        return DropOperation::none;
    }
    if (model_->kind(target) == SpaceOutlineModel::NodeKind::section) {
        const QString id = model_->section(target)->id();
        if (id == pinnedSectionID) {
            return DropOperation::link;
        }
        return id == unmanagedSectionID ? DropOperation::none : DropOperation::move;
    }
    const auto folder = model_->folder(target);
    return folder && !isKanbanPackage(*folder) ? DropOperation::move : DropOperation::none;
}

bool SpaceOutline::acceptDrop(const QStringList& paths, const QModelIndex& parent) {
    if (validateDrop(parent) == DropOperation::link) {
        const QList<QUrl> roots = sourceRoots();
        QList<QUrl> urls;
        for (const QString& path : paths) {
            const QUrl url = QUrl::fromLocalFile(path);
            if (SectionSettingsStore::rootUrl(url, roots) &&
                !pinnedPaths_.contains(standardizedPath(url))) {
                urls.append(url);
            }
        }
        if (urls.isEmpty()) {
            return false;
        }
        setPinned(true, urls);
        return true;
    }
    if (paths.isEmpty()) {
        return false;
    }
    std::shared_ptr<FolderModel> destination;
    if (model_->kind(parent) == SpaceOutlineModel::NodeKind::section) {
        const auto section = sourceSection(model_->section(parent)->id());
        if (!section) {
            return false;
        }
        destination = sourceRoot(section);
    } else if (const auto folder = model_->folder(parent); folder && !isKanbanPackage(*folder)) {
        destination = folder;
    } else {
        return false;
    }

    const auto selected = model_->file(selectedRow());
    std::optional<QUrl> selectedURL = selected ? std::optional(selected->url()) : std::nullopt;
    bool movedAny = false;
    bool selectedMoved = false;
    for (const QString& path : paths) {
        const QUrl from = QUrl::fromLocalFile(path);
        const auto to = SystemService::moveItem(path, destination);
        if (!to || standardizedPath(*to) == standardizedPath(from)) {
            continue;
        }
        movedAny = true;
        if (delegate_) {
            delegate_->spaceOutlineDidMoveItem(*this, from, *to);
        }
        if (selectedURL) {
            if (const auto rebased = rebasedUrl(*selectedURL, from, *to)) {
                selectedURL = rebased;
                selectedMoved = true;
            }
        }
    }
    if (!movedAny) {
        return false;
    }
    if (selectedMoved) {
        // The selected file is opened again at its new place once the
        // sources have loaded.
        const auto file = FileModel::create(*selectedURL);
        const Notification update{
            QString(notifications::sourceListUpdated), QVariant::fromValue(file.get()), {}};
        updateSourceList(&update);
    } else {
        updateSourceList(nullptr);
    }
    return true;
}

void SpaceOutline::dragEnterEvent(QDragEnterEvent* event) {
    if (!acceptsDragSource(event)) {
        event->ignore();
        return;
    }
    QTreeView::dragEnterEvent(event);
}

void SpaceOutline::dragMoveEvent(QDragMoveEvent* event) {
    if (!acceptsDragSource(event)) {
        event->ignore();
        return;
    }
    // The base view places the drop indicator, scrolls and opens folders
    // the pointer rests on; what the drop does is decided here, and the
    // indicator is drawn only where the drop is taken.
    setDropIndicatorShown(true);
    QTreeView::dragMoveEvent(event);
    const QModelIndex target = dropTarget(event);
    const DropOperation operation = validateDrop(target);
    const Qt::DropAction action =
        operation == DropOperation::link ? Qt::LinkAction : Qt::MoveAction;
    const bool takes = operation != DropOperation::none && (event->possibleActions() & action);
    setDropIndicatorShown(takes);
    if (!takes) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void SpaceOutline::dropEvent(QDropEvent* event) {
    stopAutoScroll();
    setState(QAbstractItemView::NoState);
    viewport()->update();
    if (!acceptsDragSource(event)) {
        event->ignore();
        return;
    }
    const QModelIndex target = dropTarget(event);
    const DropOperation operation = validateDrop(target);
    if (operation == DropOperation::none || !acceptDrop(droppedPaths(event), target)) {
        event->ignore();
        return;
    }
    event->setDropAction(operation == DropOperation::link ? Qt::LinkAction : Qt::MoveAction);
    event->accept();
}

} // namespace quillmar
