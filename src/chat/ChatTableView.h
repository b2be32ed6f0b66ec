#pragma once

#include <QScrollArea>
#include <functional>
#include <utility>
#include <vector>

namespace quillmar {

class RowChatCell;

// The message rows, one column, each row as tall as its cell asks for its
// width. Rows are made by the data source on demand and kept while their
// index still shows the same cell; a streamed answer reloads only the last
// row, and only the rows below a row that changed height move. Main thread.
class ChatTableView : public QScrollArea {
    Q_OBJECT

public:
    struct DataSource {
        std::function<int()> numberOfRows;
        // The configured cell of a row; none leaves the row empty.
        std::function<RowChatCell*(int row, RowChatCell* reusable)> cellForRow;
    };

    explicit ChatTableView(QWidget* parent = nullptr);
    ~ChatTableView() override;

    void setDataSource(DataSource source) { source_ = std::move(source); }

    int numberOfRows() const { return static_cast<int>(rows_.size()); }
    // The row's cell; none outside the rows or for an empty row.
    RowChatCell* cellAt(int row) const;
    // Asks the data source for every row again.
    void reloadData();
    // The number of rows changed: rows past the new end go, new rows are made.
    void noteNumberOfRowsChanged();
    // Configures the row's cell again.
    void reloadRow(int row);
    // Configures every row's cell again, then places all rows at their new heights.
    void reloadAllRows();
    void scrollRowToVisible(int row);
    // Runs reload (which may replace every row) and scrolls so that the row
    // at the top of the view stays there as mapRow maps it into the new rows.
    void keepingTopRow(const std::function<void()>& reload, const std::function<int(int)>& mapRow);
    // The first row on screen and the row after the last one; both 0 when
    // no row shows.
    std::pair<int, int> visibleRowRange() const;
    // Scrolls so that rect, in the coordinates of a row's widget, shows.
    void scrollRectToVisible(const QWidget* rowWidget, const QRect& rect);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Sets the heights and places the rows from row on.
    void layoutRows(int from);
    void reconfigureRow(int row);
    void watchHeight(RowChatCell* cell);

    DataSource source_;
    QWidget* content_;
    std::vector<RowChatCell*> rows_;
    bool isLayingOut_ = false;
};

} // namespace quillmar
