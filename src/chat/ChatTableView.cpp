#include "chat/ChatTableView.h"

#include "chat/RowChatCell.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <optional>

namespace quillmar {

namespace {

// A row can go while one of its own buttons is still handling the click that
// removed it, so it is deleted once control is back in the event loop.
void discard(RowChatCell* cell) {
    if (cell) {
        cell->hide();
        cell->deleteLater();
    }
}

} // namespace

ChatTableView::ChatTableView(QWidget* parent)
    : QScrollArea(parent)
    , content_(new QWidget) {
    setObjectName(QStringLiteral("chatTableView"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    content_->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setWidget(content_);
}

ChatTableView::~ChatTableView() = default;

RowChatCell* ChatTableView::cellAt(int row) const {
    return row >= 0 && row < numberOfRows() ? rows_[static_cast<size_t>(row)] : nullptr;
}

void ChatTableView::reloadData() {
    for (RowChatCell* cell : rows_)
        discard(cell);
    rows_.clear();
    noteNumberOfRowsChanged();
}

void ChatTableView::noteNumberOfRowsChanged() {
    const int count = source_.numberOfRows ? std::max(0, source_.numberOfRows()) : 0;
    while (numberOfRows() > count) {
        discard(rows_.back());
        rows_.pop_back();
    }
    const int first = numberOfRows();
    while (numberOfRows() < count) {
        RowChatCell* cell =
            source_.cellForRow ? source_.cellForRow(numberOfRows(), nullptr) : nullptr;
        if (cell) {
            cell->setParent(content_);
            watchHeight(cell);
            cell->show();
        }
        rows_.push_back(cell);
    }
    // A row whose message is another one now (rows removed, then added) gets
    // configured again too.
    for (int row = 0; row < std::min(first, count); ++row) {
        RowChatCell* cell = rows_[static_cast<size_t>(row)];
        RowChatCell* fresh = source_.cellForRow ? source_.cellForRow(row, cell) : nullptr;
        if (fresh != cell) {
            discard(cell);
            if (fresh) {
                fresh->setParent(content_);
                watchHeight(fresh);
                fresh->show();
            }
            rows_[static_cast<size_t>(row)] = fresh;
        }
    }
    layoutRows(0);
}

void ChatTableView::reloadAllRows() {
    if (!source_.cellForRow)
        return;
    for (int row = 0; row < numberOfRows(); ++row)
        reconfigureRow(row);
    layoutRows(0);
}

void ChatTableView::reloadRow(int row) {
    if (row < 0 || row >= numberOfRows() || !source_.cellForRow)
        return;
    reconfigureRow(row);
    layoutRows(row);
}

void ChatTableView::reconfigureRow(int row) {
    RowChatCell* cell = rows_[static_cast<size_t>(row)];
    RowChatCell* fresh = source_.cellForRow(row, cell);
    if (fresh != cell) {
        discard(cell);
        if (fresh) {
            fresh->setParent(content_);
            watchHeight(fresh);
            fresh->show();
        }
        rows_[static_cast<size_t>(row)] = fresh;
    }
}

void ChatTableView::watchHeight(RowChatCell* cell) {
    connect(cell, &RowChatCell::heightChanged, this, [this, cell] {
        if (isLayingOut_)
            return;
        const auto found = std::find(rows_.begin(), rows_.end(), cell);
        if (found != rows_.end())
            layoutRows(static_cast<int>(found - rows_.begin()));
    });
}

void ChatTableView::layoutRows(int from) {
    const bool wasLayingOut = std::exchange(isLayingOut_, true);
    const int width = viewport()->width();
    int y = 0;
    if (from > 0) {
        // Rows above keep their places.
        for (int row = from - 1; row >= 0; --row) {
            if (RowChatCell* cell = rows_[static_cast<size_t>(row)]) {
                y = cell->geometry().bottom() + 1;
                break;
            }
        }
    }
    for (int row = from; row < numberOfRows(); ++row) {
        RowChatCell* cell = rows_[static_cast<size_t>(row)];
        if (!cell)
            continue;
        const int height = cell->heightForWidth(width);
        const QRect frame(0, y, width, height);
        if (cell->geometry() != frame)
            cell->setGeometry(frame);
        y += height;
    }
    const bool atEnd = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    content_->resize(width, y);
    if (atEnd && from > 0)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    isLayingOut_ = wasLayingOut;
}

void ChatTableView::scrollRowToVisible(int row) {
    if (RowChatCell* cell = cellAt(row))
        ensureVisible(0, cell->geometry().bottom(), 0, 0);
}

void ChatTableView::keepingTopRow(const std::function<void()>& reload,
                                  const std::function<int(int)>& mapRow) {
    const auto [top, end] = visibleRowRange();
    const RowChatCell* topCell = top < end ? cellAt(top) : nullptr;
    if (!topCell) {
        reload();
        return;
    }
    const int offset = verticalScrollBar()->value() - topCell->geometry().top();
    reload();
    if (const RowChatCell* cell = cellAt(std::clamp(mapRow(top), 0, numberOfRows() - 1))) {
        verticalScrollBar()->setValue(cell->geometry().top() + offset);
    }
}

std::pair<int, int> ChatTableView::visibleRowRange() const {
    const QRect visible(0, verticalScrollBar()->value(), viewport()->width(), viewport()->height());
    std::optional<int> first;
    int end = 0;
    for (int row = 0; row < numberOfRows(); ++row) {
        const RowChatCell* cell = rows_[static_cast<size_t>(row)];
        if (cell && cell->geometry().intersects(visible)) {
            if (!first)
                first = row;
            end = row + 1;
        }
    }
    return first ? std::pair(*first, end) : std::pair(0, 0);
}

void ChatTableView::scrollRectToVisible(const QWidget* rowWidget, const QRect& rect) {
    const QRect inContent(rowWidget->mapTo(content_, rect.topLeft()), rect.size());
    ensureVisible(inContent.center().x(), inContent.center().y(), 0, inContent.height() / 2 + 10);
}

void ChatTableView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    layoutRows(0);
}

} // namespace quillmar
