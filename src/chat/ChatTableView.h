#pragma once

#include <QAbstractScrollArea>
#include <QTimer>
#include <functional>
#include <utility>
#include <vector>

namespace quillmar {

class RowChatCell;

// The message rows, one column, each row as tall as its cell asks for its
// width. The table is virtual, so that a chat of thousands of long messages
// opens and scrolls as fast as a short one: only the rows on screen and a
// margin around them have cells; the other rows are known by their height
// alone, measured when their cell last showed or estimated by the data
// source. The rows on screen are built before the table paints; the margin
// is built one row per turn of the event loop. A cell whose row leaves the
// margin goes, unless it holds something of the person's own (focus, edits;
// RowChatCell::keepsItsState()).
//
// When a row's height turns out other than estimated, the row at the top of
// the view stays where it is, and a table scrolled to its end stays at its
// end. A streamed answer reloads only the last row, and only the rows below
// a row that changed height move. A width change (the window's edge or a
// sidebar dragged) measures the rows on screen again; the other rows keep
// the height last found for them, scaled to the new width, until they come
// near the view, so a step costs the same in a chat of any length. Main
// thread.
class ChatTableView : public QAbstractScrollArea {
    Q_OBJECT

public:
    struct DataSource {
        std::function<int()> numberOfRows;
        // The configured cell of a row; none leaves the row empty. reusable
        // is the cell that showed the row so far, if any.
        std::function<RowChatCell*(int row, RowChatCell* reusable)> cellForRow;
        // A height for a row without a cell, at the table's width.
        std::function<int(int row, int width)> estimatedHeightForRow;
        // What the row shows (its message): a row whose key changed shows
        // another item, and its cell and height are made again.
        std::function<const void*(int row)> rowKey;
    };

    explicit ChatTableView(QWidget* parent = nullptr);
    ~ChatTableView() override;

    void setDataSource(DataSource source) { source_ = std::move(source); }
    const DataSource& dataSource() const { return source_; }

    int numberOfRows() const { return static_cast<int>(rows_.size()); }
    // The row's cell; none outside the rows, for an empty row, or for a row
    // that has no cell now (far from the view).
    RowChatCell* cellAt(int row) const;
    // The rows that have cells now, in order, with their cells.
    std::vector<std::pair<int, RowChatCell*>> builtCells() const;
    // Asks the data source for every row again; the view goes to the top.
    void reloadData();
    // The number of rows changed: rows past the new end go, new rows are
    // added, and a row that shows another item now is made again.
    void noteNumberOfRowsChanged();
    // Configures the row's cell again, or estimates the row again when it
    // has none.
    void reloadRow(int row);
    // Configures every cell again and measures or estimates every row again.
    void reloadAllRows();
    // Scrolls the least so that the row shows whole, or its top when it is
    // taller than the view; the end of the table for the last row, which the
    // table then follows as it grows.
    void scrollRowToVisible(int row);
    // Runs reload (which may replace every row) and scrolls so that the row
    // at the top of the view stays there as mapRow maps it into the new rows.
    void keepingTopRow(const std::function<void()>& reload, const std::function<int(int)>& mapRow);
    // The first row on screen and the row after the last one; both 0 when
    // no row shows.
    std::pair<int, int> visibleRowRange() const;
    // Scrolls so that rect, in the coordinates of a row's widget, shows.
    void scrollRectToVisible(const QWidget* rowWidget, const QRect& rect);
    // The top of the row in the table's content, and its height.
    int rowTop(int row) const;
    int rowHeight(int row) const;

    // How far above and below the view rows keep cells, in view heights.
    static constexpr double BuildMargin = 1.0;

protected:
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    struct Row {
        const void* key = nullptr;
        RowChatCell* cell = nullptr;
        int height = 0;
        // The height is the cell's own at the current width, not an estimate.
        bool measured = false;
        // The height last estimated or measured for the row and the width it
        // was found at. Width changes scale it from there, so that a width
        // dragged back and forth does not drift from it.
        int foundHeight = 0;
        int foundWidth = 0;
    };

    // Builds and measures the rows on screen, keeps the view where it is
    // (or at its end, or on the row to reveal), releases the cells far away
    // and places the others. The margin is built later, a row at a time.
    void updateRows();
    void buildMarginRow();
    void setCell(int row, RowChatCell* cell);
    void releaseCell(int row);
    void configureRow(int row);
    void estimateRow(int row);
    // After a width change: the rows with cells are measured again as they
    // show; the others take their found height scaled to the new width.
    void fitRowsToWidth();
    static void setFoundHeight(Row& entry, int height, int width);
    // Measures the row's cell; true when its height changed.
    bool measureRow(int row);
    void recomputeTops();
    void updateScrollRange();
    void setScrollValue(int value);
    int rowAtContentY(int y) const;
    // The rows within the view and within the view and its margin.
    std::pair<int, int> rowsBetween(int top, int bottom) const;
    int contentHeight() const;
    void rowHeightChanged(RowChatCell* cell);

    DataSource source_;
    std::vector<Row> rows_;
    // tops_[row] is the row's top; tops_[rows] the content's height.
    std::vector<int> tops_;
    int width_ = 0;
    bool isLayingOut_ = false;
    bool needsUpdate_ = false;
    // The times the layout under way had the scroll bar placed at once.
    int barPlacements_ = 0;
    // The view stays at the end of the table as rows grow or come.
    bool followsEnd_ = false;
    // The row scrollRowToVisible() asked for, kept in view while rows are
    // measured.
    int revealedRow_ = -1;
    QTimer marginTimer_;
};

} // namespace quillmar
