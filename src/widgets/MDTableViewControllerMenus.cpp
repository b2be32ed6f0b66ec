// The table widget's hover controls, structure menus and context menus.
#include "storage/Global.h"
#include "textkit/QMTextView.h"
#include "widgets/InlineWidgetHost.h"
#include "widgets/MDTableHeaderView.h"
#include "widgets/MDTableMarginView.h"
#include "widgets/MDTableModel.h"
#include "widgets/MDTableOverlayButton.h"
#include "widgets/MDTableView.h"
#include "widgets/MDTableViewController.h"

#include <QCursor>
#include <QMenu>
#include <QStringList>
#include <algorithm>

namespace quillmar {

// --- Hover controls -------------------------------------------------------------------

int MDTableViewController::topMarginHeight() const {
    // The strip exists to put the caret at the position before the table, so it needs at least one
    // character in front: a table at location 0 gets no margin, one at location 1 or later gets
    // TopMargin.
    return attachment && attachment->range().location >= 1 ? TopMargin : 0;
}

// Mouse tracking delivers move events with no button held, and the filter routes them to this
// controller. Calling this again on the same widget is harmless, as Qt keeps one entry per filter
// object and only moves it to the front. The buttons and the strip rely on that, because
// removeHoverControls takes the filter off the container alone.
void MDTableViewController::trackPointer(QWidget* widget) {
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
}

void MDTableViewController::updateHoverControls() {
    QWidget* container = isViewLoaded() ? view()->parentWidget() : nullptr;
    // Also the way out when editing stops being possible: controls installed earlier are taken
    // down again.
    if (!canChangeStructure() || !container) {
        removeHoverControls();
        return;
    }
    const QRect frame = view()->geometry();
    // Nothing to do while the table keeps its place and the buttons still sit in the same
    // container. Going on would tear the controls down and lose the hover state on each call.
    if (overlayTableFrame_ == frame && columnMenuButton_->parentWidget() == container)
        return;
    // The teardown resets overlayTableFrame_, so the new frame must be stored after it, not
    // before.
    removeHoverControls();
    overlayTableFrame_ = frame;

    const int margin = topMarginHeight();
    // With the frame at y 100 and a margin of 20, the strip covers y 80 to 99. With no margin it
    // has zero height and stays out of the container, but its geometry is still set because the
    // tracked area below is built from it.
    topMarginView_->setGeometry(frame.x(), frame.y() - margin, frame.width(), margin);
    if (margin == TopMargin) {
        topMarginView_->setParent(container);
        topMarginView_->show();
    }
    columnMenuButton_->setParent(container);
    rowMenuButton_->setParent(container);
    trackPointer(columnMenuButton_);
    trackPointer(rowMenuButton_);
    trackPointer(topMarginView_);

    // The table may appear or move under a resting pointer, in which case no move event comes, so
    // the hover state is worked out from the current position. A pointer over an inactive window
    // counts as outside.
    const QPoint pointer = QCursor::pos();
    const QRect tracked = frame.united(topMarginView_->geometry());
    isPointerInside_ = container->window()->isActiveWindow() &&
                       tracked.contains(container->mapFromGlobal(pointer));
    trackPointer(container);
    // Remembered so that removeHoverControls takes the filter off this very widget, even if the
    // view has another parent by then.
    hoverTrackingView_ = container;
    // The column has to be settled first, since updateMenuButtons places the column button from
    // hoveredColumn_.
    updateHoveredColumn(pointer, !isPointerInside_);
    updateMenuButtons();
}

// Puts back the state before installation. Clearing overlayTableFrame_ makes the next
// updateHoverControls build everything anew, and the missing parent makes updateMenuButtons treat
// the buttons as not installed.
void MDTableViewController::removeHoverControls() {
    if (hoverTrackingView_)
        hoverTrackingView_->removeEventFilter(this);
    hoverTrackingView_.clear();
    overlayTableFrame_.reset();
    isPointerInside_ = false;
    hoveredColumn_.reset();
    for (QWidget* control : {static_cast<QWidget*>(columnMenuButton_.data()),
                             static_cast<QWidget*>(rowMenuButton_.data()),
                             static_cast<QWidget*>(topMarginView_.data())}) {
        // Taking the controls out of the container keeps it from deleting them as its children, so
        // they can be used again. They are hidden first because a widget without a parent is a
        // window of its own.
        if (control && control->parentWidget()) {
            control->hide();
            control->setParent(nullptr);
        }
    }
}

// Takes a global position because the moves come from several widgets, each with its own
// coordinates. Only a pointer that is inside now, or was at the last move, changes anything; the
// one step from inside to outside clears the column and hides its button.
void MDTableViewController::pointerMoved(const QPoint& globalPosition) {
    QWidget* container = hoverTrackingView_.data();
    if (!container || !overlayTableFrame_)
        return;
    const QRect tracked = overlayTableFrame_->united(topMarginView_->geometry());
    const bool inside = container->window()->isActiveWindow() &&
                        tracked.contains(container->mapFromGlobal(globalPosition));
    if (!inside && !isPointerInside_)
        return;
    if (!inside) {
        isPointerInside_ = false;
        // An open column menu keeps its column, although the pointer leaves the table to reach the
        // menu's items.
        if (!isShowingColumnMenu_)
            hoveredColumn_.reset();
    } else {
        isPointerInside_ = true;
        updateHoveredColumn(globalPosition, false);
    }
    updateMenuButtons();
}

// Finds the column under the pointer, with the strip counted as part of the column below it, so
// that the column stays hovered on the way up to its button. While the column menu is open the
// column is frozen.
void MDTableViewController::updateHoveredColumn(const QPoint& globalPosition, bool reset) {
    if (isShowingColumnMenu_)
        return;
    QWidget* container = isViewLoaded() ? view()->parentWidget() : nullptr;
    if (reset || !container) {
        hoveredColumn_.reset();
        return;
    }
    const QRect frame = view()->geometry();
    const int margin = topMarginHeight();
    // A frame at y 100 with height 200 and a margin of 20 gives a hot area from y 80 to 299.
    const QRect hot(frame.x(), frame.y() - margin, frame.width(), frame.height() + margin);
    if (!hot.contains(container->mapFromGlobal(globalPosition))) {
        hoveredColumn_.reset();
        return;
    }
    // Column rectangles are compared in the viewport's coordinates, so the position is mapped
    // there and not to the container.
    const int x = tableView_->viewport()->mapFromGlobal(globalPosition).x();
    hoveredColumn_.reset();
    for (int column = 0; column < model_->columnCount(); ++column) {
        const QRect rect = tableView_->columnRect(column);
        // The right edge is excluded so that neighbours never both match: a column at 0 with width
        // 72 takes x 0 to 71, and x 72 belongs to the next. Right of the last column no column is
        // hovered.
        if (rect.left() <= x && x < rect.left() + rect.width()) {
            hoveredColumn_ = column;
            break;
        }
    }
}

void MDTableViewController::updateMenuButtons() {
    // The column button stands for both buttons here, as they enter and leave the container
    // together.
    const bool visible =
        canChangeStructure() && columnMenuButton_ && columnMenuButton_->parentWidget();
    updateColumnMenuButton(visible);
    updateRowMenuButton(visible);
}

void MDTableViewController::updateColumnMenuButton(bool visible) {
    if (!columnMenuButton_)
        return;
    QWidget* container = isViewLoaded() ? view()->parentWidget() : nullptr;
    // The hovered index can outlive a change of the table, so it is checked against the model's
    // present column count.
    if (!visible || !hoveredColumn_ || *hoveredColumn_ >= model_->columnCount() || !container) {
        columnMenuButton_->hide();
        return;
    }
    const QRect frame = view()->geometry();
    const QRect column = tableView_->columnRect(*hoveredColumn_);
    const QPoint origin = tableView_->viewport()->mapTo(container, column.topLeft());
    // The button is centred on the part of the column inside the frame. With a frame at x 50, 300
    // wide, and a column from 20 to 120, the visible part is 50 to 120 and the button starts at
    // (50 + 120 - 26) / 2 = 72. A column scrolled wholly out gives left >= right and hides the
    // button.
    const int left = std::max(origin.x(), frame.x());
    const int right = std::min(origin.x() + column.width(), frame.x() + frame.width());
    if (left >= right) {
        columnMenuButton_->hide();
        return;
    }
    // Within the 20 pixel strip, the 14 pixel high button leaves 3 pixels above and 3 below.
    // Without a strip it lies over the table, one pixel under its top edge.
    const int y = topMarginHeight() > 0 ? frame.y() - 17 : frame.y() + 1;
    columnMenuButton_->setGeometry((left + right - ColumnButtonSize.width()) / 2, y,
                                   ColumnButtonSize.width(), ColumnButtonSize.height());
    columnMenuButton_->show();
    columnMenuButton_->raise();
}

// The row button follows the selection, not the pointer, and shows only while exactly one body row
// is selected.
void MDTableViewController::updateRowMenuButton(bool visible) {
    if (!rowMenuButton_)
        return;
    QWidget* container = isViewLoaded() ? view()->parentWidget() : nullptr;
    const QModelIndexList selected = tableView_->selectionModel()
                                         ? tableView_->selectionModel()->selectedRows()
                                         : QModelIndexList();
    if (!visible || selected.size() != 1 || selected.first().row() >= rows_.size() || !container) {
        rowMenuButton_->hide();
        return;
    }
    const QRect frame = view()->geometry();
    const QRect row = tableView_->rowRect(selected.first().row());
    const QPoint origin = tableView_->viewport()->mapTo(container, row.topLeft());
    const int centre = origin.y() + row.height() / 2;
    // The button stands left of the table: a frame at x 30 puts it at 30 - 14 - 4 = 12. The
    // maximum keeps it inside the container, so with a frame at x 10 it starts at 0 and overlaps
    // the table's edge.
    rowMenuButton_->setGeometry(std::max(frame.x() - RowButtonSize.width() - RowButtonGap, 0),
                                centre - RowButtonSize.height() / 2, RowButtonSize.width(),
                                RowButtonSize.height());
    rowMenuButton_->show();
    rowMenuButton_->raise();
}

void MDTableViewController::showColumnMenu() {
    if (!hoveredColumn_)
        return;
    // Set before exec, whose nested event loop goes on delivering pointer moves; the flag keeps
    // them from changing the column the menu was opened for.
    isShowingColumnMenu_ = true;
    const std::unique_ptr<QMenu> menu = columnMenu(*hoveredColumn_);
    const QPointer<MDTableViewController> self(this);
    menu->exec(columnMenuButton_->mapToGlobal(QPoint(0, columnMenuButton_->height() + 2)));
    // The controller may be destroyed while the menu is open, and then no member may be touched.
    if (!self)
        return;
    // Must be cleared before updateHoveredColumn, which returns at once while it is set. The
    // column is then taken from where the pointer is now.
    isShowingColumnMenu_ = false;
    const bool inWindow = isViewLoaded() && view()->window()->isVisible();
    updateHoveredColumn(QCursor::pos(), !(isPointerInside_ && inWindow));
    updateMenuButtons();
}

void MDTableViewController::showRowMenu() {
    const QModelIndexList selected = tableView_->selectionModel()->selectedRows();
    const int row = selected.isEmpty() ? -1 : selected.last().row();
    if (row < 0 || row >= rows_.size())
        return;
    // No freeze is needed as for the column menu: the items carry the row number taken here,
    // whatever is selected later.
    const std::unique_ptr<QMenu> menu = rowMenu(row);
    menu->exec(rowMenuButton_->mapToGlobal(QPoint(0, rowMenuButton_->height() + 2)));
}

namespace {

QAction* addDeferredItem(QMenu& menu, const QString& title, MDTableViewController& table,
                         std::function<void(MDTableViewController&)> operation) {
    QAction* item = menu.addAction(title);
    const QPointer<MDTableViewController> weak(&table);
    // Triggering only queues the operation, because running it here could destroy the menu's
    // parent view while the menu is still closing.
    QObject::connect(item, &QAction::triggered, &table, [weak, operation] {
        if (weak)
            weak->performDeferred(operation);
    });
    return item;
}

} // namespace

std::unique_ptr<QMenu> MDTableViewController::columnMenu(int column) {
    auto menu = std::make_unique<QMenu>(view());
    // QMenu does not show its actions' tooltips by default, and the disabled item explains itself
    // through one.
    menu->setToolTipsVisible(true);
    addDeferredItem(*menu,
                    //: Table column menu
                    tr("Add Column After"), *this,
                    [column](MDTableViewController& table) { table.insertColumnAfter(column); });
    addDeferredItem(*menu,
                    //: Table column menu
                    tr("Add Column Before"), *this,
                    [column](MDTableViewController& table) { table.insertColumnBefore(column); });
    menu->addSeparator();
    QAction* remove =
        addDeferredItem(*menu,
                        //: Table column menu
                        tr("Delete this Column"), *this,
                        [column](MDTableViewController& table) { table.deleteColumn(column); });
    // Deleting from three columns leaves the minimum of two. The header is counted, not the widest
    // row.
    remove->setEnabled(header_.size() >= 3);
    if (!remove->isEnabled())
        remove->setToolTip(
            //: Table column menu
            tr("A table needs at least %1 columns.").arg(QStringLiteral("2")));
    return menu;
}

std::unique_ptr<QMenu> MDTableViewController::rowMenu(int row) {
    auto menu = std::make_unique<QMenu>(view());
    menu->setToolTipsVisible(true);
    addDeferredItem(*menu,
                    //: Table row menu
                    tr("Add Row Above"), *this,
                    [row](MDTableViewController& table) { table.insertRowAbove(row); });
    addDeferredItem(*menu,
                    //: Table row menu
                    tr("Add Row Below"), *this,
                    [row](MDTableViewController& table) { table.insertRowBelow(row); });
    menu->addSeparator();
    QAction* remove =
        addDeferredItem(*menu,
                        //: Table row menu
                        tr("Delete this Row"), *this,
                        [row](MDTableViewController& table) { table.deleteRow(row); });
    remove->setEnabled(rows_.size() > 1);
    if (!remove->isEnabled())
        remove->setToolTip(
            //: Table row menu
            tr("A table keeps at least one row, to add others from."));
    return menu;
}

void MDTableViewController::placeCaretBeforeTable() {
    if (!textView || !attachment)
        return;
    textView->setFocus(Qt::MouseFocusReason);
    // For a table at location 57 the caret goes to 56. The lower bound of 0 covers a table that
    // opens the note.
    textView->setSelectedRange(
        Range(std::max<std::int64_t>(attachment->range().location - 1, 0), 0));
}

// --- Structure operations -----------------------------------------------------------------

void MDTableViewController::insertColumnAfter(int column) {
    if (!canChangeStructure())
        return;
    // The follow-up runs on the controller the host returns, not on this one. For column 1 the new
    // column is number 2, and its header cell, markdown row 0, opens for typing.
    if (auto* table = qobject_cast<MDTableViewController*>(
            host()->insertTableColumn(attachment->range().location, column + 1)))
        table->beginEditing(0, column + 1);
}

void MDTableViewController::insertColumnBefore(int column) {
    if (!canChangeStructure())
        return;
    // The new column takes this index and the old one moves right, so the same index opens the new
    // header cell.
    if (auto* table = qobject_cast<MDTableViewController*>(
            host()->insertTableColumn(attachment->range().location, column)))
        table->beginEditing(0, column);
}

void MDTableViewController::deleteColumn(int column) {
    if (InlineWidgetHost* table = host())
        table->deleteTableColumn(attachment->range().location, column);
}

void MDTableViewController::insertRowAbove(int row) {
    if (!canChangeStructure())
        return;
    // The host counts body rows, while beginEditing counts markdown rows: above body row 0 the
    // insert is at 0 and the editor opens at row 2.
    if (auto* table = qobject_cast<MDTableViewController*>(
            host()->insertTableRow(attachment->range().location, row)))
        table->beginEditing(row + 2, 0);
}

void MDTableViewController::insertRowBelow(int row) {
    if (!canChangeStructure())
        return;
    // Below body row 0 the insert is at 1, which is markdown row 3.
    if (auto* table = qobject_cast<MDTableViewController*>(
            host()->insertTableRow(attachment->range().location, row + 1)))
        table->beginEditing(row + 3, 0);
}

void MDTableViewController::deleteRow(int row) {
    InlineWidgetHost* host = this->host();
    if (!host)
        return;
    auto* table = qobject_cast<MDTableViewController*>(
        host->deleteTableRow(attachment->range().location, row));
    // Selects the row that moved into the gap, or the last one if there is none: of four rows,
    // deleting row 1 selects row 1, deleting row 3 selects row 2.
    if (table && !table->rows().isEmpty())
        table->selectRow(std::min(int(table->rows().size()) - 1, row));
}

void MDTableViewController::deleteTableNow() {
    InlineWidgetHost* host = this->host();
    if (!host)
        return;
    // Copied to a local because deleteTable may take this controller with it; after that call only
    // locals are used. No caret from the host means focus and selection stay as they are.
    const QPointer<QMTextView> editor = textView;
    std::optional<std::int64_t> caret;
    host->deleteTable(attachment->range().location, caret);
    if (caret && editor) {
        editor->setFocus(Qt::OtherFocusReason);
        editor->setSelectedRange(Range(*caret, 0));
    }
}

// --- Context menus and copying --------------------------------------------------------------

void MDTableViewController::configureMenus() {
    tableContextMenu_ = new QMenu(view());
    headerContextMenu_ = new QMenu(view());
    connect(tableContextMenu_, &QMenu::aboutToShow, this, [this] { rebuildTableMenu(); });
    connect(headerContextMenu_, &QMenu::aboutToShow, this, [this] { rebuildHeaderMenu(); });
    tableView_->contextMenu = tableContextMenu_;
    if (defaultHeaderView_)
        defaultHeaderView_->contextMenu = headerContextMenu_;
}

// Prefers the cell the view recorded and fills in a missing row or column from the pointer's
// position. The result can still lie outside the table, so callers check both.
std::pair<int, int> MDTableViewController::clickedCell() const {
    int row = tableView_->clickedRow();
    int column = tableView_->clickedColumn();
    if (tableView_->isVisible() && (row < 0 || column < 0)) {
        const QPoint point = tableView_->viewport()->mapFromGlobal(QCursor::pos());
        if (row < 0)
            row = tableView_->rowAt(point.y());
        if (column < 0)
            column = tableView_->columnAt(point.x());
    }
    return {row, column};
}

int MDTableViewController::clickedHeaderColumn() const {
    if (!defaultHeaderView_ || defaultHeaderView_->isHidden() || !tableView_->isVisible())
        return -1;
    // The recorded menu position comes first, as the pointer need not be where the menu was asked
    // for.
    const int x = defaultHeaderView_->menuPosition
                      ? defaultHeaderView_->menuPosition->x()
                      : defaultHeaderView_->viewport()->mapFromGlobal(QCursor::pos()).x();
    return tableView_->columnAt(x);
}

void MDTableViewController::rebuildTableMenu() {
    QMenu& menu = *tableContextMenu_;
    menu.clear();
    const auto [row, column] = clickedCell();
    // Kept for the copy actions, which run after this method has returned.
    contextRow_ = row;
    contextColumn_ = column;
    if (row < 0 || row >= rows_.size())
        return;
    // A click on a selected row keeps the selection, so several rows can be copied together; a
    // click elsewhere selects that row alone. This comes before the title is chosen, since
    // rowsToCopy reads the selection.
    if (!tableView_->selectionModel()->isRowSelected(row, {})) {
        tableView_->clearSelection();
        tableView_->selectRow(row);
    }
    if (column >= 0 && column < columnCount())
        //: Table context menu
        connect(menu.addAction(tr("Copy Cell")), &QAction::triggered, this,
                &MDTableViewController::copyContextCell);
    const QString rowsTitle = rowsToCopy().size() < 2 ?
                                                      //: Table context menu
                                  tr("Copy Row")
                                                      :
                                                      //: Table context menu
                                  tr("Copy Rows");
    connect(menu.addAction(rowsTitle), &QAction::triggered, this,
            &MDTableViewController::copyContextRows);
}

void MDTableViewController::rebuildHeaderMenu() {
    QMenu& menu = *headerContextMenu_;
    menu.clear();
    const int column = clickedHeaderColumn();
    // Drops the row left by an earlier table menu, which rowsToCopy would otherwise fall back on.
    contextRow_ = -1;
    contextColumn_ = column;
    if (column >= 0 && column < header_.size()) {
        //: Table header context menu
        connect(menu.addAction(tr("Copy Column Name")), &QAction::triggered, this,
                &MDTableViewController::copyContextColumnName);
        //: Table header context menu
        connect(menu.addAction(tr("Copy Column Values")), &QAction::triggered, this,
                &MDTableViewController::copyContextColumnValues);
    }
    if (canChangeStructure()) {
        if (!menu.isEmpty())
            menu.addSeparator();
        addDeferredItem(menu,
                        //: Table header context menu
                        tr("Delete this Table"), *this,
                        [](MDTableViewController& table) { table.deleteTableNow(); });
    }
}

QList<int> MDTableViewController::rowsToCopy() const {
    QList<int> selected;
    for (const QModelIndex& index : tableView_->selectionModel()->selectedRows()) {
        if (index.row() < rows_.size())
            selected.append(index.row());
    }
    // The selection model's order need not be the table's: rows selected as 4, then 1, are copied
    // as 1, 4.
    std::ranges::sort(selected);
    if (selected.isEmpty() && contextRow_ >= 0 && contextRow_ < rows_.size())
        selected.append(contextRow_);
    return selected;
}

void MDTableViewController::copyContextCell() {
    // Checked again because the table may have changed since the menu was built.
    if (contextRow_ < 0 || contextRow_ >= rows_.size() || contextColumn_ < 0 ||
        contextColumn_ >= columnCount())
        return;
    Global::copyToPasteboard(cellText(contextRow_, contextColumn_));
}

void MDTableViewController::copyContextRows() {
    const QList<int> rows = rowsToCopy();
    if (rows.isEmpty())
        return;
    QStringList lines;
    for (const int row : rows) {
        QStringList cells;
        // Each line gets columnCount() cells, so short rows keep the columns aligned: a, b in a
        // three-column table becomes a, tab, b, tab.
        for (int column = 0; column < columnCount(); ++column)
            cells.append(cellText(row, column));
        lines.append(cells.join(QLatin1Char('\t')));
    }
    Global::copyToPasteboard(lines.join(QLatin1Char('\n')));
}

void MDTableViewController::copyContextColumnName() {
    if (contextColumn_ < 0 || contextColumn_ >= header_.size())
        return;
    Global::copyToPasteboard(header_[contextColumn_].content);
}

void MDTableViewController::copyContextColumnValues() {
    if (contextColumn_ < 0 || contextColumn_ >= header_.size())
        return;
    QStringList values;
    // A row without this cell adds an empty line, so line n always belongs to the nth body row.
    for (qsizetype row = 0; row < rows_.size(); ++row)
        values.append(cellText(row, contextColumn_));
    Global::copyToPasteboard(values.join(QLatin1Char('\n')));
}

} // namespace quillmar
