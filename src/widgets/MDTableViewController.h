#pragma once

#include "markdown/MDTableCell.h"
#include "markdown/MessageAttachment.h"
#include "widgets/MDTableHeaderView.h"
#include "widgets/MDTableMarginView.h"
#include "widgets/MDTableOverlayButton.h"
#include "widgets/MDTableView.h"
#include "widgets/PassThroughScrollView.h"
#include "widgets/TableWidgetController.h"

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QLineEdit;

namespace quillmar {

class InlineWidgetHost;
class MDTableModel;

// The inline widget that stands in a note in place of a pipe table: the
// header and body rows in a table view whose columns fit their text and
// share out the widget's width, one cell editable at a time in a field laid
// over it, hover buttons with the column and row menus, context menus that
// copy cells, rows and columns as plain text, and a strip above the table
// that puts the caret before it.
//
// Rows are numbered as the markdown lays them out: 0 the header line, 1 the
// delimiter line (never edited), 2 and on the body lines; rows() holds the
// body rows, so body row r is markdown row r + 2.
//
// The widget never edits the note: every change goes to the host (an
// InlineWidgetHost, found on textView) as a request to rewrite the table's
// source, after which the host re-renders the note and hands back the
// controller now standing at the table, on which the follow-up (the next
// cell's editor, a row selection) runs. Since that re-render replaces this
// very widget, every such request runs deferred, after the current event or
// menu, and not at all once the controller is gone. Without a host (the
// chat's messages) the table is read-only and only copying works.
class MDTableViewController : public TableWidgetController {
    Q_OBJECT
public:
    static constexpr int MinimumColumnWidth = 72;
    static constexpr int ColumnContentPadding = 18;
    static constexpr int HeaderHeight = 28;
    // Hover controls, in the host's coordinates.
    static constexpr int TopMargin = 20;
    static constexpr QSize ColumnButtonSize{26, 14};
    static constexpr QSize RowButtonSize{14, 26};
    static constexpr int RowButtonGap = 4;

    explicit MDTableViewController(QObject* parent = nullptr);
    ~MDTableViewController() override;

    MDTableView* tableView() const { return tableView_.data(); }
    MDTableHeaderView* headerView() const;
    PassThroughScrollView* scrollView() const { return scrollView_.data(); }
    MDTableModel* model() const { return model_; }
    QMenu* tableContextMenu() const { return tableContextMenu_.data(); }
    QMenu* headerContextMenu() const { return headerContextMenu_.data(); }
    MDTableOverlayButton* columnMenuButton() const { return columnMenuButton_.data(); }
    MDTableOverlayButton* rowMenuButton() const { return rowMenuButton_.data(); }
    MDTableMarginView* topMarginView() const { return topMarginView_.data(); }
    std::optional<int> hoveredColumn() const { return hoveredColumn_; }
    bool isPointerInside() const { return isPointerInside_; }

    const QList<MDTableCell>& header() const { return header_; }
    const QList<MDTableRow>& rows() const { return rows_; }
    // The header (when there is one) followed by the body rows.
    QList<MDTableRow> allRows() const;
    // The widest of the header and the body rows.
    int columnCount() const;

    // Shows the table token's rows (header, delimiter, body). Rows whose cell
    // texts did not change leave the table, its widths and an open editor
    // untouched. The second line makes the first a header only when each of
    // its cells holds "-" or ":"; otherwise every line is a body row and the
    // table cannot be edited.
    void updateColumns(const QList<MDTableRow>& table) override;
    // Column widths from the cell texts, then widened to fill the widget.
    void layoutColumns();
    // At least MinimumColumnWidth, else the widest text plus the padding.
    QList<int> naturalColumnWidths(int count) const;
    // A body row's cell text; empty when the row or the cell does not exist.
    QString cellText(qsizetype row, qsizetype column) const;

    // --- Cell editing -----------------------------------------------------------
    // Opens the editor on a cell (markdown row 0 or >= 2) when the host is
    // editable, the table has a header, no editor is open and the view is in
    // a window; otherwise does nothing.
    void beginEditing(int row, int column);
    bool isEditing() const { return cellEditor_.has_value(); }
    QLineEdit* editorField() const;
    std::optional<std::pair<int, int>> editedCell() const;
    // Ends an open editor without writing it: the host calls it before it
    // throws the widget away.
    void endCellEditing() override;
    void writeBackCellEdit() override;
    std::optional<std::int64_t> cellEditCaretLocation() const override;
    // The next cell in reading order (markdown row, column), header first;
    // none past either end.
    std::optional<std::pair<int, int>> nextCell(int row, int column, bool forward) const;
    // Focuses the table and selects that body row alone, when it exists.
    void selectRow(int row);
    void layoutCellEditor();
    void refreshEditorColors();
    // Runs operation after the current event and any open menu, only while
    // the controller lives.
    void performDeferred(std::function<void(MDTableViewController&)> operation);

    // --- Hover controls and menus -----------------------------------------------
    void updateHoverControls() override;
    void removeHoverControls() override;
    void deselectAll() override;
    void updateMenuButtons();
    void updateHoveredColumn(const QPoint& globalPosition, bool reset);
    void showColumnMenu();
    void showRowMenu();
    // The structure menus, made anew each time (the caller owns them).
    std::unique_ptr<QMenu> columnMenu(int column);
    std::unique_ptr<QMenu> rowMenu(int row);
    void placeCaretBeforeTable();

    void insertColumnAfter(int column);
    void insertColumnBefore(int column);
    void deleteColumn(int column);
    void insertRowAbove(int row);
    void insertRowBelow(int row);
    void deleteRow(int row);
    void deleteTableNow();

    // Context menus: rebuilt just before they open.
    void rebuildTableMenu();
    void rebuildHeaderMenu();
    std::pair<int, int> clickedCell() const;
    int clickedHeaderColumn() const;
    QList<int> rowsToCopy() const;
    int contextRow() const { return contextRow_; }
    int contextColumn() const { return contextColumn_; }
    void copyContextCell();
    void copyContextRows();
    void copyContextColumnName();
    void copyContextColumnValues();

    void setUpAppearance() override;
    void applyTheme() override;

protected:
    QWidget* loadView() override;
    void viewDidLayout() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // writeBack writes the cell and opens the same cell again, caret and
    // selection kept, so that the person goes on typing.
    enum class CellEditAction { previous, next, cancel, commit, writeBack };
    struct CellEditor {
        int row;
        int column;
        QString original;
        QPointer<QLineEdit> field;
        // The field as the event filter tells it apart: a field being
        // destroyed still sends focus events when it is no longer a QLineEdit.
        QPointer<QObject> fieldObject;
        // How the editor finishes, once it is finishing (it finishes exactly
        // once, deferred).
        std::optional<CellEditAction> finishing;
        bool reselect = false;
    };

    InlineWidgetHost* host() const;
    bool isHostEditable() const;
    bool canChangeStructure() const;
    void configureMenus();
    void configureActions();
    void editClickedCell();
    void finishEditing(QLineEdit* field, CellEditAction action, bool reselect);
    // The cell's text in the source as last rendered (markdown row).
    QString renderedCellText(int row, int column) const;
    void scheduleFinish(CellEditAction action, bool reselect);
    bool handleEditorKey(QKeyEvent* event);
    void setTableWidth(double width);
    int topMarginHeight() const;
    void trackPointer(QWidget* widget);
    void pointerMoved(const QPoint& globalPosition);
    void updateColumnMenuButton(bool visible);
    void updateRowMenuButton(bool visible);

    QPointer<PassThroughScrollView> scrollView_;
    QPointer<MDTableView> tableView_;
    MDTableModel* model_ = nullptr;
    // Owned by the view.
    QPointer<QMenu> tableContextMenu_;
    QPointer<QMenu> headerContextMenu_;
    QPointer<MDTableHeaderView> defaultHeaderView_;
    int contextRow_ = -1;
    int contextColumn_ = -1;
    QList<MDTableCell> header_;
    QList<MDTableRow> rows_;
    std::optional<QList<MDTableRow>> renderedRows_;
    // Owned by the controller, laid into the host while the hover controls
    // are installed (the host deletes them when it goes first).
    QPointer<MDTableOverlayButton> columnMenuButton_;
    QPointer<MDTableOverlayButton> rowMenuButton_;
    QPointer<MDTableMarginView> topMarginView_;
    QPointer<QWidget> hoverTrackingView_;
    std::optional<QRect> overlayTableFrame_;
    bool isPointerInside_ = false;
    std::optional<int> hoveredColumn_;
    bool isShowingColumnMenu_ = false;
    std::optional<CellEditor> cellEditor_;
};

} // namespace quillmar
