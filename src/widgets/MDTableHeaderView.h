#pragma once

#include "widgets/TableHeaderCell.h"

#include <QHeaderView>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

namespace quillmar {

// The header of a table widget. It paints each column's TableHeaderCell in
// the theme's colours and the interface font, fills the strip right of the
// last column the same way, follows theme and settings changes, gives the
// scroll view around its table a themed corner view, and reports
// double-clicks on a column header instead of passing them on.
class MDTableHeaderView : public QHeaderView {
    Q_OBJECT
public:
    explicit MDTableHeaderView(QWidget* parent = nullptr);
    ~MDTableHeaderView() override;

    // Called with the column of a double-clicked header; unset passes
    // double-clicks on to the base class.
    std::function<void(int column)> onDoubleClickColumn;
    // Opened on a right-click (its owner fills it when it is about to show).
    QPointer<QMenu> contextMenu;
    // Where the last context menu was asked for, in viewport coordinates.
    std::optional<QPoint> menuPosition;

    // One cell per column, in column order.
    void setHeaderCells(QList<std::shared_ptr<TableHeaderCell>> cells);
    const QList<std::shared_ptr<TableHeaderCell>>& headerCells() const { return cells_; }

    void observeTheme();
    void applyTheme();
    // Repaints, and replaces the corner view of the enclosing scroll view
    // with a themed one.
    void refreshAppearance();

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QList<std::shared_ptr<TableHeaderCell>> cells_;
    bool observesTheme_ = false;
};

} // namespace quillmar
