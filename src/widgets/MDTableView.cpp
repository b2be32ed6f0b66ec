/*
 * Paints and handles a table whose scrolling, menu contents and editing are left to others.
 * Painting lays the theme background and row bands first, lets QTableView draw the cells over
 * them, then adds the grid on top. Mouse handlers store the clicked cell before anything else, so
 * the double-click callback and the menu can read which cell was meant. Wheel events are refused,
 * which hands them to the widget around the table.
 */
#include "widgets/MDTableView.h"

#include "theme/ThemeService.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

namespace quillmar {

MDTableView::MDTableView(QWidget* parent)
    : QTableView(parent) {
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    // Lets rows shrink to whatever height the owner sets; Fixed stops dragging but still obeys
    // setRowHeight().
    verticalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    viewport()->setAutoFillBackground(false);
}

void MDTableView::setUsesAlternatingRowBackgroundColors(bool alternates) {
    alternatesRows_ = alternates;
    viewport()->update();
}

void MDTableView::setGridColor(const QColor& color) {
    gridColor_ = color;
    viewport()->update();
}

QRect MDTableView::columnRect(int column) const {
    return QRect(columnViewportPosition(column), 0, columnWidth(column), viewport()->height());
}

QRect MDTableView::rowRect(int row) const {
    return QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
}

void MDTableView::paintEvent(QPaintEvent* event) {
    const ThemeService& theme = ThemeService::shared();
    const QRect clip = event->rect();
    {
        // This painter has to end with its block, because the base class opens its own on the same
        // viewport.
        QPainter painter(viewport());
        painter.fillRect(clip, theme.color(ThemeColorKey::commonBackground));
        const int rows = model() ? model()->rowCount(rootIndex()) : 0;
        const QColor odd = theme.color(ThemeColorKey::codeBlockBackground);
        const QColor selected = theme.color(ThemeColorKey::selectionBackground);
        for (int row = 0; row < rows; ++row) {
            const QRect band = rowRect(row) & clip;
            if (band.isEmpty())
                continue;
            // Selection wins over the stripe of an odd row.
            if (selectionModel() && selectionModel()->isRowSelected(row, rootIndex()))
                painter.fillRect(band, selected);
            else if (alternatesRows_ && row % 2 == 1)
                painter.fillRect(band, odd);
        }
    }
    QTableView::paintEvent(event);
    if (!gridColor_.isValid() || !model())
        return;
    QPainter painter(viewport());
    const int rows = model()->rowCount(rootIndex());
    const int columns = model()->columnCount(rootIndex());
    // Vertical lines stop at the foot of the last row: two rows of 24 from the top give 48, no
    // rows give 0.
    const int bottom = rows > 0 ? rowViewportPosition(rows - 1) + rowHeight(rows - 1) : 0;
    for (int column = 0; column < columns; ++column) {
        // The line takes the column's own last pixel: x is 149 for a column at 100 that is 50
        // wide.
        const int x = columnViewportPosition(column) + columnWidth(column) - 1;
        painter.fillRect(QRect(x, 0, 1, bottom) & clip, gridColor_);
    }
    // The last row gets no line under it, so three rows have two.
    for (int row = 0; row + 1 < rows; ++row) {
        const int y = rowViewportPosition(row) + rowHeight(row) - 1;
        painter.fillRect(QRect(0, y, viewport()->width(), 1) & clip, gridColor_);
    }
}

void MDTableView::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    // A context menu keeps the focus where it was.
    if (event->reason() != Qt::PopupFocusReason && selectionModel())
        clearSelection();
}

void MDTableView::keyPressEvent(QKeyEvent* event) {
    // The base class goes first so that arrow keys still move the selection; accepting afterwards
    // overrides an ignore it may have set.
    QTableView::keyPressEvent(event);
    // A key the table has no use for would travel on to the note's text view
    // and edit the note at its caret, away from the selected row.
    event->accept();
}

void MDTableView::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

void MDTableView::recordClick(const QPoint& position) {
    clickedRow_ = rowAt(position.y());
    clickedColumn_ = columnAt(position.x());
}

void MDTableView::mousePressEvent(QMouseEvent* event) {
    recordClick(event->position().toPoint());
    // A right-click leaves the selection to the context menu.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

// The base handler is left out, so Qt's own double-click signal and edit triggers do not run;
// onDoubleClick takes their place.
void MDTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    recordClick(event->position().toPoint());
    if (onDoubleClick)
        onDoubleClick();
    event->accept();
}

void MDTableView::contextMenuEvent(QContextMenuEvent* event) {
    recordClick(event->pos());
    // Without a menu the request is ignored and passes to the parent widget.
    if (!contextMenu) {
        event->ignore();
        return;
    }
    contextMenu->popup(event->globalPos());
    event->accept();
}

} // namespace quillmar
