/*
 * Lays a board's columns side by side and takes drops of dragged columns. reloadData() pulls the
 * board from the delegate, matches its columns to the views already there and places them. A drag
 * passes acceptedPayload() on entering, on moving and on dropping; the drop then becomes an index
 * between columns, and the delegate is asked to move the column. The strip does not reorder its
 * own views on a drop: a new order shows after the next reloadData().
 */
#include "kanban/views/KanbanBoardCollectionView.h"

#include "kanban/views/KanbanAddPlaceholderView.h"
#include "kanban/views/KanbanBoardView.h"

#include <QDragEnterEvent>
#include <QHash>
#include <QMimeData>

namespace quillmar {

KanbanBoardCollectionView::KanbanBoardCollectionView(QWidget* parent)
    : QWidget(parent)
    //: Kanban board
    , addColumnView_(new KanbanAddPlaceholderView(42, 0.5, tr("Add Board"), this)) {
    setAcceptDrops(true);
    addColumnView_->hide();
    connect(addColumnView_, &KanbanAddPlaceholderView::triggered, this, [this] {
        if (delegate_) {
            delegate_->addContainerFromPlaceholder();
        }
    });
}

KanbanBoardCollectionView::~KanbanBoardCollectionView() = default;

void KanbanBoardCollectionView::reloadData() {
    const QUrl url = delegate_ ? delegate_->packageURL() : QUrl();
    const QList<KanbanContainerModel> containers =
        delegate_ ? delegate_->board().containers : QList<KanbanContainerModel>();
    KanbanBoardViewDelegate* columnDelegate = delegate_ ? delegate_->columnDelegate() : nullptr;
    // A column keeps its view (scroll position, editor, hover) while the
    // package and its identifier stay; a renamed package gets new views.
    QHash<QString, KanbanBoardView*> existing;
    if (url == shownURL_) {
        for (KanbanBoardView* column : columnViews_) {
            existing.insert(column->board().id, column);
        }
    } else {
        // The old columns lose their delegate first, so nothing they still do reaches the
        // controller. deleteLater() keeps them alive until control is back in the event loop, even
        // if this reload was started from one of their own handlers.
        for (KanbanBoardView* column : std::as_const(columnViews_)) {
            column->setDelegate(nullptr);
            column->hide();
            column->deleteLater();
        }
    }
    shownURL_ = url;
    QList<KanbanBoardView*> columns;
    for (const KanbanContainerModel& container : containers) {
        // take() removes the match, so what is left in existing after the loop are the columns
        // that the board no longer has.
        KanbanBoardView* column = existing.take(container.id);
        if (column) {
            column->update(container);
        } else {
            column = new KanbanBoardView(url, container, this);
            // Qt does not show a child that is added to an already visible parent, so a new column
            // needs this call.
            column->show();
        }
        column->setDelegate(columnDelegate);
        columns.append(column);
    }
    for (KanbanBoardView* gone : std::as_const(existing)) {
        gone->setDelegate(nullptr);
        gone->hide();
        gone->deleteLater();
    }
    columnViews_ = std::move(columns);
    addColumnView_->setVisible(delegate_ && delegate_->showsAddColumnItem());
    layoutItems();
}

void KanbanBoardCollectionView::setItemSize(QSizeF size) {
    if (size == itemSize_) {
        return;
    }
    itemSize_ = size;
    layoutItems();
}

qsizetype KanbanBoardCollectionView::numberOfItems() const {
    // isHidden() tells whether the tile itself was hidden; isVisible() would also be false while
    // the strip is not on screen.
    return columnViews_.size() + (addColumnView_->isHidden() ? 0 : 1);
}

QRectF KanbanBoardCollectionView::itemFrame(qsizetype index) const {
    // With the default width, item 2 starts at 18 + 2 * (280 + 15) = 608.
    return {leftInset + double(index) * (itemSize_.width() + itemSpacing), topInset,
            itemSize_.width(), itemSize_.height()};
}

void KanbanBoardCollectionView::layoutItems() {
    for (qsizetype i = 0; i < columnViews_.size(); ++i) {
        columnViews_[i]->setGeometry(itemFrame(i).toRect());
    }
    // The tile takes the slot after the last column, and is placed even while hidden.
    addColumnView_->setGeometry(itemFrame(columnViews_.size()).toRect());
}

qsizetype KanbanBoardCollectionView::dropIndex(double x) const {
    const qsizetype count = delegate_ ? delegate_->board().containers.size() : 0;
    // The second bound covers a delegate whose board has more columns than the strip has views. At
    // the default width the middles lie at 158 and 453, so x = 200 gives 1, and so does exactly
    // 158.
    for (qsizetype i = 0; i < count && i < columnViews_.size(); ++i) {
        if (x < itemFrame(i).center().x()) {
            return i;
        }
    }
    return count;
}

std::optional<KanbanBoardDragPayload>
KanbanBoardCollectionView::acceptedPayload(const QMimeData* data) const {
    const QString type(KanbanBoardDragPayload::pasteboardType);
    if (!delegate_ || !data || !data->hasFormat(type)) {
        return std::nullopt;
    }
    auto payload =
        KanbanBoardDragPayload::fromPasteboardString(QString::fromUtf8(data->data(type)));
    if (!payload || !payload->isFromBoard(delegate_->packageURL())) {
        return std::nullopt;
    }
    return payload;
}

bool KanbanBoardCollectionView::dropped(const QMimeData* data, double x) {
    const auto payload = acceptedPayload(data);
    if (!payload) {
        return false;
    }
    // acceptedPayload() returns nothing without a delegate, so the pointer is set here. The index
    // counts the dragged column at its old place too.
    delegate_->moveContainer(payload->boardID, dropIndex(x));
    return true;
}

void KanbanBoardCollectionView::dragEnterEvent(QDragEnterEvent* event) {
    if (acceptedPayload(event->mimeData())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void KanbanBoardCollectionView::dragMoveEvent(QDragMoveEvent* event) {
    if (acceptedPayload(event->mimeData())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void KanbanBoardCollectionView::dropEvent(QDropEvent* event) {
    if (acceptedPayload(event->mimeData())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        // The payload was checked above, so the result is not needed.
        dropped(event->mimeData(), event->position().x());
    } else {
        event->ignore();
    }
}

KanbanBoardCollectionScrollView::KanbanBoardCollectionScrollView(QWidget* parent)
    : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip keeps the size it is given instead of being stretched to the viewport.
    setWidgetResizable(false);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

} // namespace quillmar
