/*
 * Shows a parsed table from the note as a live grid and writes cell edits back through the host
 * text view. updateColumns() splits the rows into header and body, refills the model and lays
 * everything out. An edit runs from beginEditing() through the field's event filter to
 * finishEditing(), which may leave another controller in charge of the table. Editing counts rows
 * as the source does: 0 is the header, 1 the delimiter row, 2 the first body row, which is row 0
 * in rows_ and in the view. Key and focus events end an edit through performDeferred(), because
 * finishing can replace the widget.
 */
#include "widgets/MDTableViewController.h"

#include "storage/Settings.h"
#include "textkit/QMTextView.h"
#include "theme/InterfaceFonts.h"
#include "theme/NoFocusRingTextField.h"
#include "theme/ThemeService.h"
#include "widgets/ContentCell.h"
#include "widgets/InlineWidgetHost.h"
#include "widgets/LayerView.h"
#include "widgets/MDTableHeaderView.h"
#include "widgets/MDTableMarginView.h"
#include "widgets/MDTableModel.h"
#include "widgets/MDTableOverlayButton.h"
#include "widgets/MDTableView.h"
#include "widgets/PassThroughScrollView.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <cmath>

namespace quillmar {

namespace {

// While a menu is open, deferred work waits this long before it looks again.
constexpr int PopupRetryMilliseconds = 20;

// Compares only the cell texts. Rows whose source ranges have moved but whose words are the same
// count as equal, so text typed elsewhere in the note need not rebuild the table.
bool sameContent(const QList<MDTableRow>& left, const QList<MDTableRow>& right) {
    if (left.size() != right.size())
        return false;
    for (qsizetype row = 0; row < left.size(); ++row) {
        if (left[row].size() != right[row].size())
            return false;
        for (qsizetype cell = 0; cell < left[row].size(); ++cell) {
            if (left[row][cell].content != right[row][cell].content)
                return false;
        }
    }
    return true;
}

// Each cell must hold a dash or a colon: "---" beside ":-:" passes, while one cell with neither
// makes it an ordinary row. A row without cells passes too.
bool isDelimiterRow(const MDTableRow& row) {
    return std::ranges::all_of(row, [](const MDTableCell& cell) {
        return cell.content.contains(QLatin1Char('-')) || cell.content.contains(QLatin1Char(':'));
    });
}

QFont cellFont(bool header) {
    return interfaceFont(Settings::interfaceFontOption(), 13,
                         header ? QFont::DemiBold : QFont::Normal);
}

} // namespace

MDTableViewController::MDTableViewController(QObject* parent)
    : TableWidgetController(parent)
    , columnMenuButton_(new MDTableOverlayButton(QStringLiteral("ellipsis"),
                                                 //: Table column menu
                                                 tr("Column Actions"), false))
    , rowMenuButton_(new MDTableOverlayButton(QStringLiteral("ellipsis"),
                                              //: Table row menu
                                              tr("Row Actions"), true))
    , topMarginView_(new MDTableMarginView) {}

// Ends the edit first, so the field stops sending events to a controller that is going away. The
// buttons and the margin view were created without a parent, so they are deleted here.
MDTableViewController::~MDTableViewController() {
    endCellEditing();
    removeHoverControls();
    delete columnMenuButton_.data();
    delete rowMenuButton_.data();
    delete topMarginView_.data();
}

QWidget* MDTableViewController::loadView() {
    auto* root = new LayerView;
    scrollView_ = new PassThroughScrollView(root);
    tableView_ = new MDTableView;
    // The model reads its rows from this controller by reference and belongs to the table view.
    model_ = new MDTableModel(*this, tableView_);
    tableView_->setModel(model_);
    auto* header = new MDTableHeaderView(tableView_);
    header->setFixedHeight(HeaderHeight);
    // setUpAppearance() later fetches this header back from the table view, so it has to be
    // installed here.
    tableView_->setHorizontalHeader(header);
    tableView_->setUsesAlternatingRowBackgroundColors(true);
    tableView_->setItemDelegate(new ContentCell(tableView_));
    scrollView_->setWidget(tableView_);
    return root;
}

MDTableHeaderView* MDTableViewController::headerView() const {
    return defaultHeaderView_.data();
}

// Null when there is no text view or when it does not act as a host for inline widgets; callers
// test for that.
InlineWidgetHost* MDTableViewController::host() const {
    return dynamic_cast<InlineWidgetHost*>(textView.data());
}

bool MDTableViewController::isHostEditable() const {
    return host() && textView->isEditable();
}

bool MDTableViewController::canChangeStructure() const {
    return isHostEditable() && !header_.isEmpty();
}

void MDTableViewController::setUpAppearance() {
    auto* root = qobject_cast<LayerView*>(view());
    root->setCornerRadius(5);
    root->setBorderWidth(1);
    // Must be set before configureActions() and the tracking loop below, which both use it.
    defaultHeaderView_ = qobject_cast<MDTableHeaderView*>(tableView_->horizontalHeader());
    configureMenus();
    configureActions();
    for (QWidget* tracked : {static_cast<QWidget*>(root), scrollView_->viewport(),
                             tableView_->viewport(), defaultHeaderView_->viewport()})
        trackPointer(tracked);
    ViewController::setUpAppearance();
}

void MDTableViewController::applyTheme() {
    ViewController::applyTheme();
    // Before the view is loaded there is nothing to colour.
    if (!isViewLoaded())
        return;
    const ThemeService& theme = ThemeService::shared();
    auto* root = qobject_cast<LayerView*>(view());
    root->setAutoFillBackground(false);
    root->setBorderColor(theme.color(ThemeColorKey::controlBorderColor));
    root->setLayerBackgroundColor(theme.color(ThemeColorKey::commonBackground));
    tableView_->setGridColor(theme.color(ThemeColorKey::controlBorderColor));
    QPalette palette = scrollView_->viewport()->palette();
    palette.setColor(QPalette::Window, theme.color(ThemeColorKey::commonBackground));
    scrollView_->viewport()->setPalette(palette);
    scrollView_->viewport()->setAutoFillBackground(true);
    if (defaultHeaderView_)
        defaultHeaderView_->viewport()->update();
    tableView_->viewport()->update();
    if (columnMenuButton_)
        columnMenuButton_->updateAppearance();
    if (rowMenuButton_)
        rowMenuButton_->updateAppearance();
    refreshEditorColors();
}

void MDTableViewController::configureActions() {
    // The callbacks below are plain functions stored in other widgets, which Qt does not
    // disconnect when this object dies. The guarded pointer turns null then, and the callback does
    // nothing.
    const QPointer<MDTableViewController> weak(this);
    tableView_->onDoubleClick = [weak] {
        if (weak)
            weak->editClickedCell();
    };
    if (defaultHeaderView_) {
        defaultHeaderView_->onDoubleClickColumn = [weak](int column) {
            if (weak)
                weak->performDeferred(
                    [column](MDTableViewController& table) { table.beginEditing(0, column); });
        };
    }
    // Works only after loadView() has set the model, because setModel() gives the view a new
    // selection model and this connection would stay with the old one.
    connect(tableView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateMenuButtons(); });
    // A press on a button that takes no focus would hand the focus to the
    // note around the table, and the table would drop the row selection the
    // row button stands for before its menu could open. The buttons belong
    // to the table, so the focus stays with it.
    columnMenuButton_->setFocusProxy(tableView_);
    rowMenuButton_->setFocusProxy(tableView_);
    columnMenuButton_->actsOnMouseDown = true;
    columnMenuButton_->onClick = [weak] {
        if (weak)
            weak->showColumnMenu();
    };
    rowMenuButton_->actsOnMouseDown = true;
    rowMenuButton_->onClick = [weak] {
        if (weak)
            weak->showRowMenu();
    };
    topMarginView_->onMouseDown = [weak] {
        if (weak)
            weak->placeCaretBeforeTable();
    };
}

// Header first, then the body; the delimiter row is not among them, so from the second row on
// these indexes are one less than the source's.
QList<MDTableRow> MDTableViewController::allRows() const {
    if (header_.isEmpty())
        return rows_;
    QList<MDTableRow> all{header_};
    all.append(rows_);
    return all;
}

// The longest row decides: a header of two cells above a body row of three gives 3.
int MDTableViewController::columnCount() const {
    qsizetype count = header_.size();
    for (const MDTableRow& row : rows_)
        count = std::max(count, row.size());
    return int(count);
}

void MDTableViewController::updateColumns(const QList<MDTableRow>& table) {
    // Leaving early keeps the selection, the scroll position and an open cell editor when the
    // texts have not changed.
    if (renderedRows_ && sameContent(*renderedRows_, table))
        return;
    // Asks for the view so that loadView() has run and the model and header used below exist.
    view();
    renderedRows_ = table;
    // Five source rows with a delimiter second give a header and three body rows. Without a
    // delimiter there, every row is body and the table has no header.
    if (table.size() >= 2 && isDelimiterRow(table[1])) {
        header_ = table[0];
        rows_ = table.mid(2);
    } else {
        header_.clear();
        rows_ = table;
    }
    model_->removeAllColumns();
    QList<std::shared_ptr<TableHeaderCell>> cells;
    if (!header_.isEmpty()) {
        defaultHeaderView_->show();
        defaultHeaderView_->contextMenu = headerContextMenu_;
        for (qsizetype index = 0; index < header_.size(); ++index) {
            const QString& content = header_[index].content;
            model_->addColumn({QStringLiteral("column_%1").arg(index), content, content});
            auto cell = std::make_shared<TableHeaderCell>(content);
            cell->customizeFont = cellFont(true);
            cells.append(cell);
        }
    } else {
        defaultHeaderView_->hide();
        // A table without a header still needs model columns, so they are named by number while
        // the header stays hidden.
        for (int index = 0; index < columnCount(); ++index) {
            model_->addColumn(
                {QStringLiteral("column_%1").arg(index), QString::number(index), QString()});
            cells.append(std::make_shared<TableHeaderCell>(QString::number(index)));
        }
    }
    defaultHeaderView_->setHeaderCells(std::move(cells));
    model_->reload();
    // Row heights and column widths depend on the new rows, so the layout runs again even though
    // the widget's size is the same.
    viewDidLayout();
}

void MDTableViewController::viewDidLayout() {
    if (!scrollView_)
        return;
    // One pixel on each side stays free for the root's border.
    const QRect inside = view()->rect().adjusted(1, 1, -1, -1);
    scrollView_->setGeometry(inside);
    const int headerHeight =
        header_.isEmpty() ? 0 : (defaultHeaderView_ ? defaultHeaderView_->height() : HeaderHeight);
    // The viewport itself is sized only once the scroll view is shown.
    const int available = scrollView_->maximumViewportSize().height();
    // The body rows share the height under the header evenly, rounded down: 130 high with a header
    // of 30 and three rows gives 33 each and leaves one pixel over. The test for no rows also
    // avoids a division by zero.
    const int rowHeight =
        rows_.isEmpty() ? 0 : std::max(available - headerHeight, 0) / int(rows_.size());
    for (int row = 0; row < rows_.size(); ++row)
        tableView_->setRowHeight(row, rowHeight);
    tableView_->resize(tableView_->width(), available);
    // Columns come before the editor, which takes its place and width from them.
    layoutColumns();
    layoutCellEditor();
    updateMenuButtons();
}

// Ignores widths that are not finite or not positive, and differences of half a pixel or less, so
// that repeated layouts do not resize the table for nothing.
void MDTableViewController::setTableWidth(double width) {
    if (std::isfinite(width) && width > 0 && std::abs(width - tableView_->width()) > 0.5)
        tableView_->resize(int(std::lround(width)), tableView_->height());
}

// The width each column needs for its longest text plus padding, never under MinimumColumnWidth. A
// cell missing from a short row counts as empty text.
QList<int> MDTableViewController::naturalColumnWidths(int count) const {
    QList<int> widths(count, MinimumColumnWidth);
    const QList<MDTableRow> all = allRows();
    const QFontMetricsF regular(cellFont(false));
    const QFontMetricsF semibold(cellFont(true));
    for (int column = 0; column < count; ++column) {
        for (qsizetype row = 0; row < all.size(); ++row) {
            const QString text = column < all[row].size() ? all[row][column].content : QString();
            // The first row is measured in the heavier header font only if there is a header;
            // otherwise it is a body row like the rest.
            const QFontMetricsF& metrics = row == 0 && !header_.isEmpty() ? semibold : regular;
            const int candidate =
                int(std::ceil(metrics.horizontalAdvance(text) + ColumnContentPadding));
            widths[column] = std::max(widths[column], candidate);
        }
    }
    return widths;
}

void MDTableViewController::layoutColumns() {
    const int count = columnCount();
    // The counts differ when a body row has more cells than the header, since the model gets one
    // column per header cell. Column widths are then left as they are and the table just fills the
    // room.
    if (count == 0 || model_->columnCount() != count) {
        setTableWidth(scrollView_->maximumViewportSize().width());
        return;
    }
    QList<int> widths = naturalColumnWidths(count);
    const int available = scrollView_->maximumViewportSize().width();
    int total = 0;
    for (const int width : widths)
        total += width;
    if (total < available) {
        // Shares the room left over evenly; the last column takes the
        // rounding rest so the columns end exactly at the widget's edge.
        const int share = (available - total) / count;
        for (int& width : widths)
            width += share;
        // With widths of 100, 60 and 40 in 301 pixels, each share is 33 and the last column gets 2
        // more: 133, 93 and 75.
        widths.last() += available - total - share * count;
    }
    total = 0;
    for (int column = 0; column < widths.size(); ++column) {
        tableView_->setColumnWidth(column, widths[column]);
        total += widths[column];
    }
    // Columns that need more than the room make the table wider than its viewport, and the scroll
    // view around it scrolls.
    setTableWidth(std::max(available, total));
}

// Takes a body row, not a source row. Indexes outside the table, or past the end of a short row,
// give an empty string.
QString MDTableViewController::cellText(qsizetype row, qsizetype column) const {
    if (row < 0 || row >= rows_.size() || column < 0 || column >= rows_[row].size())
        return {};
    return rows_[row][column].content;
}

// --- Cell editing ---------------------------------------------------------------------

void MDTableViewController::beginEditing(int row, int column) {
    // Takes a source row. It does nothing while another editor is open, so that one must be ended
    // first; tables without a header are not editable here.
    if (!isHostEditable() || header_.isEmpty() || cellEditor_ || !isViewLoaded() ||
        !view()->isVisible() || column < 0 || column >= model_->columnCount())
        return;
    QString text;
    QWidget* superview = nullptr;
    if (row == 0) {
        if (defaultHeaderView_->isHidden() || column >= header_.size())
            return;
        text = header_[column].content;
        superview = defaultHeaderView_->viewport();
    } else if (row >= 2) {
        if (row - 2 >= rows_.size())
            return;
        text = cellText(row - 2, column);
        superview = tableView_->viewport();
    } else {
        return;
    }
    // Brings column positions up to date before they are used to scroll and to place the field.
    viewDidLayout();
    const int left = tableView_->columnViewportPosition(column);
    const int width = tableView_->columnWidth(column);
    // Aims at the column's middle with a margin of half its width, so the whole column comes into
    // view: at 300 and 100 wide, that is x 350 with 51 on each side.
    scrollView_->ensureVisible(left + width / 2, 0, width / 2 + 1, 0);

    auto* field = new NoFocusRingTextField(superview);
    field->setText(text);
    field->setFont(cellFont(row == 0));
    field->setFrame(false);
    field->setAutoFillBackground(true);
    field->setCursorPosition(int(text.size()));
    field->installEventFilter(this);
    // textEdited fires for typing but not for setText(), so filling the field from code is not
    // reported to the host as a change.
    connect(field, &QLineEdit::textEdited, this, [this] {
        if (InlineWidgetHost* editor = host())
            editor->cellEditDidChange();
    });
    // The starting text is kept as the original, against which later steps judge whether the cell
    // has changed. The field's address is kept as well, for the event filter to compare with.
    cellEditor_ = CellEditor{row, column, text, field, field};
    refreshEditorColors();
    layoutCellEditor();
    field->show();
    field->setFocus(Qt::OtherFocusReason);
}

QLineEdit* MDTableViewController::editorField() const {
    return cellEditor_ ? cellEditor_->field.data() : nullptr;
}

std::optional<std::pair<int, int>> MDTableViewController::editedCell() const {
    if (!cellEditor_)
        return std::nullopt;
    return std::pair(cellEditor_->row, cellEditor_->column);
}

// Closes the editor without saving. The record is cleared and the filter removed before the field
// is hidden, so the focus it loses then does not schedule another finish. Deletion is deferred
// because the field may still be handling an event.
void MDTableViewController::endCellEditing() {
    if (!cellEditor_)
        return;
    QPointer<QLineEdit> field = cellEditor_->field;
    cellEditor_.reset();
    if (field) {
        field->removeEventFilter(this);
        field->hide();
        field->deleteLater();
    }
}

// Saves typed text to the source while the edit goes on: finishEditing() opens the same cell again
// afterwards. Does nothing when no edit is open.
void MDTableViewController::writeBackCellEdit() {
    if (!cellEditor_ || !cellEditor_->field)
        return;
    QLineEdit* field = cellEditor_->field;
    // A finish that is already scheduled is carried out now instead of later, except a cancel,
    // which keeps waiting for its turn and saves nothing.
    if (const std::optional<CellEditAction> finishing = cellEditor_->finishing) {
        // Its deferred finish then finds the editor gone.
        if (*finishing != CellEditAction::cancel)
            finishEditing(field, *finishing, cellEditor_->reselect);
        return;
    }
    // Besides unchanged text, this stops when the table now shows something other than the
    // original in that cell, so a newer value is not overwritten.
    if (!host() || !view()->parentWidget() || field->text() == cellEditor_->original ||
        renderedCellText(cellEditor_->row, cellEditor_->column) != cellEditor_->original)
        return;
    finishEditing(field, CellEditAction::writeBack, false);
}

// Translates the field's cursor into a position in the note's source. Gives nothing unless the
// field is the focus widget of its window and the cell still exists in the parsed table.
std::optional<std::int64_t> MDTableViewController::cellEditCaretLocation() const {
    if (!cellEditor_ || !cellEditor_->field || !textView || !attachment ||
        cellEditor_->field->window()->focusWidget() != cellEditor_->field)
        return std::nullopt;
    // The token's table includes the delimiter row, so the editor's source row is used here
    // without shifting.
    const QList<MDTableRow>& rows = attachment->token().table();
    if (cellEditor_->row >= rows.size() || cellEditor_->column >= rows[cellEditor_->row].size())
        return std::nullopt;
    // The field shows the cell's text without the spaces around it.
    const Range cell = rows[cellEditor_->row][cellEditor_->column].range;
    const QString source = textView->textIn(cell);
    qsizetype start = 0;
    while (start < source.size() && source[start].isSpace())
        ++start;
    qsizetype end = source.size();
    while (end > start && source[end - 1].isSpace())
        --end;
    // For a cell " abc " at location 10, the text runs from 1 to 4, so cursor 3 gives 14. A cursor
    // past the stored text stops at its end, before the trailing space.
    return cell.location + std::min<qsizetype>(start + cellEditor_->field->cursorPosition(), end);
}

// Takes a source row; the delimiter row 1 becomes body row -1 and so gives an empty string.
QString MDTableViewController::renderedCellText(int row, int column) const {
    if (row == 0)
        return column >= 0 && column < header_.size() ? header_[column].content : QString();
    return cellText(row - 2, column);
}

void MDTableViewController::refreshEditorColors() {
    if (!cellEditor_ || !cellEditor_->field)
        return;
    const ThemeService& theme = ThemeService::shared();
    // Matches the stripe the table paints beneath: source row 3 is body row 1, an odd one. The
    // header counts as odd as well.
    const bool odd = cellEditor_->row == 0 || (tableView_->usesAlternatingRowBackgroundColors() &&
                                               (cellEditor_->row - 2) % 2 == 1);
    QPalette palette = cellEditor_->field->palette();
    palette.setColor(QPalette::Text, theme.color(ThemeColorKey::textColor));
    palette.setColor(QPalette::Base, theme.color(odd ? ThemeColorKey::codeBlockBackground
                                                     : ThemeColorKey::commonBackground));
    palette.setColor(QPalette::Window, palette.color(QPalette::Base));
    cellEditor_->field->setPalette(palette);
}

void MDTableViewController::layoutCellEditor() {
    if (!cellEditor_ || !cellEditor_->field)
        return;
    QRect frame;
    // Header cells lie in another widget than body cells, so their frame comes from the header's
    // sections instead of the table's cell rectangle.
    if (cellEditor_->row == 0) {
        if (!defaultHeaderView_ || defaultHeaderView_->isHidden())
            return;
        frame = QRect(defaultHeaderView_->sectionViewportPosition(cellEditor_->column), 0,
                      defaultHeaderView_->sectionSize(cellEditor_->column),
                      defaultHeaderView_->height());
    } else {
        frame = tableView_->visualRect(model_->index(cellEditor_->row - 2, cellEditor_->column));
    }
    QLineEdit* field = cellEditor_->field;
    const int height = std::min(field->sizeHint().height(), frame.height());
    // Centres the field and leaves a pixel at each side. In a cell 30 high starting at 0, the
    // centre is 14, so a field of 20 starts at 5.
    field->setGeometry(frame.x() + 1, frame.center().y() + 1 - height / 2,
                       std::max(frame.width() - 2, 0), height);
}

void MDTableViewController::editClickedCell() {
    const int row = tableView_->clickedRow();
    const int column = tableView_->clickedColumn();
    if (row < 0 || column < 0)
        return;
    // The clicked cell is copied into the deferred call, so a later click cannot change which cell
    // opens. Adding 2 steps over the header and the delimiter row.
    performDeferred(
        [row, column](MDTableViewController& table) { table.beginEditing(row + 2, column); });
}

bool MDTableViewController::handleEditorKey(QKeyEvent* event) {
    // Shift is let through because Shift+Tab moves backwards; other modifiers leave the key to the
    // field.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        scheduleFinish(CellEditAction::commit, true);
        return true;
    case Qt::Key_Escape:
        scheduleFinish(CellEditAction::cancel, true);
        return true;
    case Qt::Key_Tab:
        scheduleFinish(event->modifiers() & Qt::ShiftModifier ? CellEditAction::previous
                                                              : CellEditAction::next,
                       true);
        return true;
    // Shift+Tab can arrive as its own key, so it is handled here as well as under Tab.
    case Qt::Key_Backtab:
        scheduleFinish(CellEditAction::previous, true);
        return true;
    default:
        return false;
    }
}

void MDTableViewController::scheduleFinish(CellEditAction action, bool reselect) {
    // The first request wins. If Return is followed by a loss of focus, the second request is
    // dropped and the row is still reselected.
    if (!cellEditor_ || cellEditor_->finishing)
        return;
    cellEditor_->finishing = action;
    cellEditor_->reselect = reselect;
    QPointer<QLineEdit> field = cellEditor_->field;
    // The guarded field pointer lets finishEditing() recognise that this editor has gone or been
    // replaced by the time the call runs.
    performDeferred([field, action, reselect](MDTableViewController& table) {
        table.finishEditing(field, action, reselect);
    });
}

// Ends the edit and, unless it is cancelled, hands the text to the host. Then it reopens the same
// cell, moves to a neighbour or reselects the row. A field other than the current editor's is
// ignored, which makes late calls harmless.
void MDTableViewController::finishEditing(QLineEdit* field, CellEditAction action, bool reselect) {
    if (!cellEditor_ || !field || cellEditor_->field != field)
        return;
    // Everything needed later is copied first, since endCellEditing() drops the record and hides
    // the field.
    const QString text = field->text();
    const int row = cellEditor_->row;
    const int column = cellEditor_->column;
    const QString original = cellEditor_->original;
    const int cursor = field->cursorPosition();
    const int selectionStart = field->selectionStart();
    const int selectionLength = field->selectionLength();
    if (action == CellEditAction::writeBack && field->hasFocus()) {
        // The same cell opens again at once: the focus waits for it instead
        // of passing on to the next widget of the window.
        field->removeEventFilter(this);
        // With the filter removed, this loss of focus does not schedule a commit.
        field->clearFocus();
    }
    endCellEditing();

    QPointer<MDTableViewController> target(this);
    if (action != CellEditAction::cancel) {
        if (InlineWidgetHost* table = host(); table && view()->parentWidget()) {
            // The host answers with the controller that shows the table after the change, which
            // need not be this one. From here on only locals and target are used, because this
            // object may be gone; a null answer ends the work.
            target = qobject_cast<MDTableViewController*>(
                table->updateTableCell(attachment->range().location, row, column, original, text));
            if (!target)
                return;
        }
    }
    if (action == CellEditAction::writeBack) {
        target->beginEditing(row, column);
        // The field shows what was typed, which the source may hold trimmed
        // (a trailing space), so that typing goes on exactly where it was.
        if (QLineEdit* reopened = target->editorField()) {
            reopened->setText(text);
            // The start is -1 without a selection. A cursor at the start means it was made
            // backwards, so the anchor is its end: start 2, length 3 and cursor 2 give anchor 5
            // and length -3, which puts the cursor back at 2.
            if (selectionStart >= 0) {
                const int anchor =
                    cursor == selectionStart ? selectionStart + selectionLength : selectionStart;
                reopened->setSelection(anchor, cursor - anchor);
            } else {
                reopened->setCursorPosition(cursor);
            }
        }
        return;
    }
    if (action == CellEditAction::previous || action == CellEditAction::next) {
        // Before the first or after the last cell there is no neighbour, and the code falls
        // through to reselecting the row.
        if (const auto next = target->nextCell(row, column, action == CellEditAction::next)) {
            target->beginEditing(next->first, next->second);
            return;
        }
    }
    // For the header this passes -2, which gives the table the focus but selects no row.
    if (reselect)
        target->selectRow(row - 2);
}

// Lays the editable cells out in one line, row after row, and moves one step along it. With three
// columns, going forward from source row 2, column 2 gives 1 * 3 + 2 + 1 = 6, which is row 3,
// column 0. Going back from row 2, column 0 gives 2, the header's last cell.
std::optional<std::pair<int, int>> MDTableViewController::nextCell(int row, int column,
                                                                   bool forward) const {
    const int columns = model_ ? model_->columnCount() : 0;
    if (columns == 0)
        return std::nullopt;
    // The editable rows in order: the header, then every body row.
    const int editableRows = int(rows_.size()) + 1;
    int position = -1;
    if (row == 0)
        position = 0;
    else if (row >= 2 && row - 1 < editableRows)
        position = row - 1;
    // The delimiter row and rows past the end have no place in that line.
    if (position < 0)
        return std::nullopt;
    const int linear = position * columns + column + (forward ? 1 : -1);
    if (linear < 0 || linear >= editableRows * columns)
        return std::nullopt;
    const int nextPosition = linear / columns;
    return std::pair(nextPosition == 0 ? 0 : nextPosition + 1, linear % columns);
}

void MDTableViewController::deselectAll() {
    if (tableView_)
        tableView_->clearSelection();
}

void MDTableViewController::selectRow(int row) {
    if (!isViewLoaded() || !view()->isVisible())
        return;
    // The focus moves even if the row is out of range, so the keyboard does not stay with a closed
    // editor.
    tableView_->setFocus(Qt::OtherFocusReason);
    if (row >= 0 && row < rows_.size()) {
        tableView_->clearSelection();
        tableView_->selectRow(row);
    }
}

void MDTableViewController::performDeferred(std::function<void(MDTableViewController&)> operation) {
    // A menu runs its own event loop; work that may replace this widget
    // waits until the menu has closed and the event that opened it returned.
    const auto delay = QApplication::activePopupWidget() ? PopupRetryMilliseconds : 0;
    // Even a delay of 0 waits for the event loop, so the current handler returns first. With this
    // object as context, Qt drops the call if the controller is destroyed before it fires.
    QTimer::singleShot(delay, this, [this, operation = std::move(operation)]() mutable {
        // A menu may have opened since the timer was set, so the check is repeated and the work
        // put off again.
        if (QApplication::activePopupWidget()) {
            performDeferred(std::move(operation));
            return;
        }
        operation(*this);
    });
}

bool MDTableViewController::eventFilter(QObject* watched, QEvent* event) {
    if (cellEditor_ && watched == cellEditor_->fieldObject) {
        switch (event->type()) {
        // Accepting here claims the key for the field before a shortcut can take it; it then
        // arrives as a key press and reaches handleEditorKey().
        case QEvent::ShortcutOverride: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return ||
                key->key() == Qt::Key_Enter) {
                event->accept();
                return true;
            }
            break;
        }
        case QEvent::KeyPress:
            if (handleEditorKey(static_cast<QKeyEvent*>(event)))
                return true;
            break;
        case QEvent::FocusOut: {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // A menu or another window taking the focus for a while does not
            // end the edit; anything else in this window does.
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                scheduleFinish(CellEditAction::commit, false);
            break;
        }
        default:
            break;
        }
    }
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::Leave:
        // A leave event carries no position, so the cursor is asked for it. The events are only
        // observed here and go on to the base class.
        if (hoverTrackingView_ && watched->isWidgetType())
            pointerMoved(event->type() == QEvent::Leave
                             ? QCursor::pos()
                             : static_cast<QSinglePointEvent*>(event)->globalPosition().toPoint());
        break;
    default:
        break;
    }
    return ViewController::eventFilter(watched, event);
}

} // namespace quillmar
