#include "chat/ChatTableView.h"

#include "chat/RowChatCell.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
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

// The passes of one update that measure newly built rows and scroll again;
// each pass builds at least one row, so a few suffice for any view.
constexpr int MaximumMeasurePasses = 16;
// Cells are released only this many margins away, so that scrolling back
// and forth does not build the same rows again and again.
constexpr double ReleaseMargins = 2.0;

} // namespace

ChatTableView::ChatTableView(QWidget* parent)
    : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("chatTableView"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(20);
    tops_.push_back(0);
    marginTimer_.setSingleShot(true);
    marginTimer_.setInterval(0);
    connect(&marginTimer_, &QTimer::timeout, this, &ChatTableView::buildMarginRow);
}

ChatTableView::~ChatTableView() = default;

RowChatCell* ChatTableView::cellAt(int row) const {
    return row >= 0 && row < numberOfRows() ? rows_[size_t(row)].cell : nullptr;
}

std::vector<std::pair<int, RowChatCell*>> ChatTableView::builtCells() const {
    std::vector<std::pair<int, RowChatCell*>> cells;
    for (int row = 0; row < numberOfRows(); ++row) {
        if (RowChatCell* cell = rows_[size_t(row)].cell)
            cells.emplace_back(row, cell);
    }
    return cells;
}

int ChatTableView::rowTop(int row) const {
    return tops_[size_t(std::clamp(row, 0, numberOfRows()))];
}

int ChatTableView::rowHeight(int row) const {
    return row >= 0 && row < numberOfRows() ? rows_[size_t(row)].height : 0;
}

// --- Rows ------------------------------------------------------------------------------

void ChatTableView::reloadData() {
    for (int row = 0; row < numberOfRows(); ++row)
        releaseCell(row);
    rows_.clear();
    followsEnd_ = false;
    revealedRow_ = -1;
    setScrollValue(0);
    noteNumberOfRowsChanged();
}

void ChatTableView::noteNumberOfRowsChanged() {
    const int count = source_.numberOfRows ? std::max(0, source_.numberOfRows()) : 0;
    while (numberOfRows() > count) {
        releaseCell(numberOfRows() - 1);
        rows_.pop_back();
    }
    // A row that shows another item now (rows removed, then added) is made
    // again.
    for (int row = 0; row < numberOfRows(); ++row) {
        Row& entry = rows_[size_t(row)];
        const void* key = source_.rowKey ? source_.rowKey(row) : nullptr;
        if (entry.key == key)
            continue;
        entry.key = key;
        if (entry.cell)
            configureRow(row);
        else
            estimateRow(row);
    }
    while (numberOfRows() < count) {
        rows_.push_back({});
        const int row = numberOfRows() - 1;
        rows_.back().key = source_.rowKey ? source_.rowKey(row) : nullptr;
        estimateRow(row);
    }
    updateRows();
}

void ChatTableView::reloadRow(int row) {
    if (row < 0 || row >= numberOfRows())
        return;
    if (rows_[size_t(row)].cell)
        configureRow(row);
    else
        estimateRow(row);
    updateRows();
}

void ChatTableView::reloadAllRows() {
    for (int row = 0; row < numberOfRows(); ++row) {
        if (rows_[size_t(row)].cell)
            configureRow(row);
        else
            estimateRow(row);
    }
    updateRows();
}

void ChatTableView::configureRow(int row) {
    Row& entry = rows_[size_t(row)];
    RowChatCell* fresh = source_.cellForRow ? source_.cellForRow(row, entry.cell) : nullptr;
    if (fresh != entry.cell)
        setCell(row, fresh);
    entry.measured = false;
}

void ChatTableView::estimateRow(int row) {
    Row& entry = rows_[size_t(row)];
    const int width = viewport()->width();
    const int height =
        source_.estimatedHeightForRow ? source_.estimatedHeightForRow(row, width) : 0;
    setFoundHeight(entry, std::max(0, height), width);
    entry.measured = false;
}

void ChatTableView::fitRowsToWidth() {
    // Before the table shows, its width is not the one it will show at, and
    // heights found at it are no basis: those rows are estimated again.
    const bool scales = isVisible() && width_ > 0;
    for (int row = 0; row < numberOfRows(); ++row) {
        Row& entry = rows_[size_t(row)];
        if (entry.cell) {
            entry.measured = false;
        } else if (scales && entry.foundWidth > 0) {
            // Wrapped text grows as its width shrinks. Rows of short lines
            // change less, but a row is measured before it shows, and the
            // row at the top of the view keeps its place whatever the rows
            // above it measure.
            entry.height = int(std::lround(double(entry.foundHeight) * entry.foundWidth / width_));
            entry.measured = false;
        } else {
            estimateRow(row);
        }
    }
}

void ChatTableView::setFoundHeight(Row& entry, int height, int width) {
    entry.height = height;
    entry.foundHeight = height;
    entry.foundWidth = width;
}

void ChatTableView::setCell(int row, RowChatCell* cell) {
    Row& entry = rows_[size_t(row)];
    discard(std::exchange(entry.cell, cell));
    if (!cell)
        return;
    cell->setParent(viewport());
    connect(cell, &RowChatCell::heightChanged, this, [this, cell] { rowHeightChanged(cell); });
    cell->show();
}

void ChatTableView::releaseCell(int row) {
    if (rows_[size_t(row)].cell)
        setCell(row, nullptr);
}

bool ChatTableView::measureRow(int row) {
    Row& entry = rows_[size_t(row)];
    const int height = entry.cell ? entry.cell->heightForWidth(width_) : 0;
    const bool changed = height != entry.height;
    setFoundHeight(entry, height, width_);
    entry.measured = true;
    return changed;
}

void ChatTableView::rowHeightChanged(RowChatCell* cell) {
    // The layout measures every row it places; a change it causes itself
    // is already in hand.
    if (isLayingOut_)
        return;
    for (Row& entry : rows_) {
        if (entry.cell == cell) {
            entry.measured = false;
            updateRows();
            return;
        }
    }
}

// --- Geometry --------------------------------------------------------------------------

void ChatTableView::recomputeTops() {
    tops_.resize(rows_.size() + 1);
    int top = 0;
    for (size_t row = 0; row < rows_.size(); ++row) {
        tops_[row] = top;
        top += rows_[row].height;
    }
    tops_.back() = top;
}

int ChatTableView::contentHeight() const {
    return tops_.back();
}

int ChatTableView::rowAtContentY(int y) const {
    if (rows_.empty())
        return 0;
    // The last row whose top is at or above y.
    const auto after = std::upper_bound(tops_.begin(), tops_.end() - 1, y);
    return std::clamp(int(after - tops_.begin()) - 1, 0, numberOfRows() - 1);
}

std::pair<int, int> ChatTableView::rowsBetween(int top, int bottom) const {
    if (rows_.empty() || bottom <= top || top >= contentHeight() || bottom <= 0)
        return {0, 0};
    return {rowAtContentY(top), rowAtContentY(bottom - 1) + 1};
}

std::pair<int, int> ChatTableView::visibleRowRange() const {
    const int top = verticalScrollBar()->value();
    return rowsBetween(top, top + viewport()->height());
}

void ChatTableView::updateScrollRange() {
    QScrollBar* bar = verticalScrollBar();
    const int height = viewport()->height();
    bar->setPageStep(std::max(1, height));
    bar->setRange(0, std::max(0, contentHeight() - height));
    // The scroll area would show or hide the bar a turn later, when the rows
    // on screen have been measured at the old width, and each would be laid
    // out again. During the layout it places the bar and the viewport now;
    // the viewport's resize has the layout start over at the new width.
    // Twice at most, in case the bar's own width decides whether it is needed.
    if (isLayingOut_ && barPlacements_ < 2 && isVisible() &&
        bar->isVisibleTo(this) != (bar->maximum() > 0)) {
        ++barPlacements_;
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(this, &request);
    }
}

void ChatTableView::setScrollValue(int value) {
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(std::clamp(value, bar->minimum(), bar->maximum()));
}

// --- Layout ----------------------------------------------------------------------------

void ChatTableView::updateRows() {
    if (isLayingOut_) {
        needsUpdate_ = true;
        return;
    }
    isLayingOut_ = true;
    barPlacements_ = 0;
    do {
        needsUpdate_ = false;
        if (const int width = viewport()->width(); width != width_) {
            width_ = width;
            fitRowsToWidth();
        }
        // The row at the top of the view and how far the view is into it, as
        // the rows were placed last: heights found since then above it must
        // not move what the person reads.
        const int anchorRow = rowAtContentY(verticalScrollBar()->value());
        const int anchorOffset = verticalScrollBar()->value() - tops_[size_t(anchorRow)];
        recomputeTops();
        updateScrollRange();
        if (needsUpdate_)
            continue;
        const auto wantedValue = [&] {
            const int height = viewport()->height();
            if (followsEnd_)
                return contentHeight() - height;
            if (revealedRow_ >= 0 && revealedRow_ < numberOfRows()) {
                const int top = tops_[size_t(revealedRow_)];
                const int bottom = top + rows_[size_t(revealedRow_)].height;
                const int value = verticalScrollBar()->value();
                if (top < value || bottom - top > height)
                    return top;
                return bottom > value + height ? bottom - height : value;
            }
            return tops_[size_t(anchorRow)] + anchorOffset;
        };
        setScrollValue(wantedValue());
        for (int pass = 0; pass < MaximumMeasurePasses; ++pass) {
            const int top = verticalScrollBar()->value();
            const auto [first, end] = rowsBetween(top, top + viewport()->height());
            bool changed = false;
            for (int row = first; row < end; ++row) {
                Row& entry = rows_[size_t(row)];
                if (!entry.cell && !entry.measured)
                    configureRow(row);
                if (!entry.measured)
                    changed = measureRow(row) || changed;
            }
            if (!changed)
                break;
            recomputeTops();
            updateScrollRange();
            if (needsUpdate_)
                break;
            setScrollValue(wantedValue());
        }
        if (needsUpdate_)
            continue;
        // Cells far from the view go; the margin is built a row at a time.
        const int value = verticalScrollBar()->value();
        const int height = viewport()->height();
        const int release = int(std::ceil(height * (BuildMargin + ReleaseMargins)));
        const auto [keptFirst, keptEnd] = rowsBetween(value - release, value + height + release);
        bool marginMissing = false;
        const int margin = int(std::ceil(height * BuildMargin));
        const auto [marginFirst, marginEnd] = rowsBetween(value - margin, value + height + margin);
        for (int row = 0; row < numberOfRows(); ++row) {
            Row& entry = rows_[size_t(row)];
            if (entry.cell && (row < keptFirst || row >= keptEnd) && !entry.cell->keepsItsState()) {
                releaseCell(row);
                entry.measured = false;
            }
            if (row >= marginFirst && row < marginEnd && !entry.cell && !entry.measured)
                marginMissing = true;
            if (RowChatCell* cell = entry.cell) {
                const QRect frame(0, tops_[size_t(row)] - value, width_, entry.height);
                if (cell->geometry() != frame)
                    cell->setGeometry(frame);
                const QRect exposed(0, -margin, width_, height + 2 * margin);
                cell->setExposedRect(exposed.intersected(frame).translated(0, -frame.top()));
            }
        }
        if (marginMissing)
            marginTimer_.start();
    } while (needsUpdate_);
    isLayingOut_ = false;
}

void ChatTableView::buildMarginRow() {
    const int value = verticalScrollBar()->value();
    const int height = viewport()->height();
    const int margin = int(std::ceil(height * BuildMargin));
    const auto [first, end] = rowsBetween(value - margin, value + height + margin);
    const auto [visibleFirst, visibleEnd] = rowsBetween(value, value + height);
    // The nearest row below the view first, then above it.
    std::optional<int> next;
    for (int row = visibleEnd; row < end && !next; ++row) {
        if (!rows_[size_t(row)].cell && !rows_[size_t(row)].measured)
            next = row;
    }
    for (int row = visibleFirst - 1; row >= first && !next; --row) {
        if (!rows_[size_t(row)].cell && !rows_[size_t(row)].measured)
            next = row;
    }
    if (!next)
        return;
    isLayingOut_ = true;
    configureRow(*next);
    measureRow(*next);
    isLayingOut_ = false;
    updateRows();
}

void ChatTableView::scrollRowToVisible(int row) {
    if (row < 0 || row >= numberOfRows())
        return;
    followsEnd_ = row == numberOfRows() - 1;
    revealedRow_ = row;
    updateRows();
    revealedRow_ = -1;
}

void ChatTableView::keepingTopRow(const std::function<void()>& reload,
                                  const std::function<int(int)>& mapRow) {
    const auto [top, end] = visibleRowRange();
    if (top >= end) {
        reload();
        return;
    }
    const int offset = verticalScrollBar()->value() - tops_[size_t(top)];
    const bool followed = followsEnd_;
    reload();
    if (numberOfRows() == 0)
        return;
    followsEnd_ = followed;
    const int row = std::clamp(mapRow(top), 0, numberOfRows() - 1);
    // The row is placed at the top first; measuring it and the rows around
    // it then keeps it there.
    updateScrollRange();
    setScrollValue(tops_[size_t(row)] + offset);
    updateRows();
}

void ChatTableView::scrollRectToVisible(const QWidget* rowWidget, const QRect& rect) {
    const int value = verticalScrollBar()->value();
    const int top = rowWidget->mapTo(viewport(), rect.topLeft()).y() + value;
    const int center = top + rect.height() / 2;
    const int margin = rect.height() / 2 + 10;
    const int height = viewport()->height();
    int wanted = value;
    if (center - margin < value)
        wanted = center - margin;
    else if (center + margin > value + height)
        wanted = center + margin - height;
    followsEnd_ = false;
    setScrollValue(wanted);
    updateRows();
}

void ChatTableView::scrollContentsBy(int, int) {
    if (isLayingOut_)
        return;
    // The person scrolled: the view follows the end only when it is there.
    const QScrollBar* bar = verticalScrollBar();
    followsEnd_ = bar->maximum() > 0 && bar->value() >= bar->maximum();
    updateRows();
}

bool ChatTableView::viewportEvent(QEvent* event) {
    const bool handled = QAbstractScrollArea::viewportEvent(event);
    // Also when the scroll bar comes or goes, which only the viewport feels.
    if (event->type() == QEvent::Resize)
        updateRows();
    return handled;
}

} // namespace quillmar
