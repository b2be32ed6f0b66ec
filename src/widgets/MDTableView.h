#pragma once

#include <QColor>
#include <QMenu>
#include <QPointer>
#include <QTableView>
#include <functional>

namespace quillmar {

// The table of a table widget. It paints its rows in theme colours (odd
// rows in the code-block background when rows alternate) and selected rows
// in the theme's selection colour, never the system highlight; it draws its
// grid in one colour, drops its selection when it loses the focus, and
// never scrolls by itself: the scroll view around it does. While it has the
// focus every key ends here: it moves the row selection or does nothing, and
// never reaches the note around the table, whose caret lies elsewhere.
class MDTableView : public QTableView {
    Q_OBJECT
public:
    explicit MDTableView(QWidget* parent = nullptr);

    // Odd rows in the code-block background. Kept apart from Qt's own
    // alternating rows, which the style would paint in its own colours.
    bool usesAlternatingRowBackgroundColors() const { return alternatesRows_; }
    void setUsesAlternatingRowBackgroundColors(bool alternates);
    QColor gridColor() const { return gridColor_; }
    void setGridColor(const QColor& color);
    // Opened on a right-click (its owner fills it when it is about to show).
    QPointer<QMenu> contextMenu;
    // The double action: runs on a double-click anywhere in the table.
    std::function<void()> onDoubleClick;

    // The row and column of the last click or right-click, -1 outside the
    // cells.
    int clickedRow() const { return clickedRow_; }
    int clickedColumn() const { return clickedColumn_; }

    // Where the cells would lie if the table showed them all at once.
    QRect columnRect(int column) const;
    QRect rowRect(int row) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void recordClick(const QPoint& position);

    QColor gridColor_;
    bool alternatesRows_ = false;
    int clickedRow_ = -1;
    int clickedColumn_ = -1;
};

} // namespace quillmar
