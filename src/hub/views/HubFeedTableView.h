#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPointer>
#include <functional>

namespace quillmar {

// The list of the Hub feed: rows of one height with a gap between them,
// each shown by a real widget that is made only while its row is visible
// and reused for other rows (as a table view reuses its cell views). Rows
// live in document coordinates (y downward from the first row); content
// insets add room above and below them. One row at most is selected, and
// the table draws no selection of its own.
class HubFeedTableView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit HubFeedTableView(QWidget* parent = nullptr);
    ~HubFeedTableView() override;

    // Supplies the row count and the view of a row; the view maker takes a
    // reusable view with takeReusableView() or makes a new one, and may
    // return none.
    std::function<int()> numberOfRows;
    std::function<QWidget*(int row)> viewForRow;

    void setRowHeight(int height, int spacing);
    int rowHeight() const { return rowHeight_; }
    int intercellSpacing() const { return spacing_; }
    int numberOfRowsNow() const { return rows_; }

    // Re-reads the row count and makes the visible rows' views again.
    void reloadData();
    // A view that no row shows now, to be configured for another row.
    QWidget* takeReusableView();
    // The view of a row: made when asked to and the row is valid.
    QWidget* viewAtRow(int row, bool makeIfNecessary);
    // The row a view shows; -1 for none.
    int rowForView(const QWidget* view) const;

    // Row geometry in document coordinates (the gap included).
    QRectF rectOfRow(int row) const;
    int rowAtDocumentY(qreal y) const;
    qreal documentHeight() const;

    // The content insets above the first and below the last row.
    void setContentInsets(qreal top, qreal bottom);
    qreal contentInsetTop() const { return insetTop_; }
    // The part of the document in view: its top is the scroll offset minus
    // the top inset (negative while the inset shows).
    QRectF documentVisibleRect() const;
    // The clip's bounds origin: documentVisibleRect().top().
    qreal clipOriginY() const;
    // Scrolls so that the document's y is at the top of the view, within
    // the scrollable range.
    void scrollToDocumentY(qreal y);
    void scrollRowToVisible(int row);

    int selectedRow() const { return selectedRow_; }
    // Selects one row (or none with -1); reports selectionDidChange when it
    // changed.
    void selectRow(int row);
    void deselectAll() { selectRow(-1); }
    // The row of the click that is being handled; -1 outside a click.
    int clickedRow() const { return clickedRow_; }

signals:
    void selectionDidChange();
    // A click on a row ended (the release); clickedRow() names it and event
    // is the release.
    void clicked(QMouseEvent* event);
    // The visible part moved or changed size.
    void boundsDidChange();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateScrollRange();
    void layoutRows();
    int rowAtViewportPoint(const QPoint& point) const;

    int rows_ = 0;
    int rowHeight_ = 80;
    int spacing_ = 2;
    qreal insetTop_ = 0;
    qreal insetBottom_ = 0;
    QHash<int, QPointer<QWidget>> visibleViews_;
    QList<QPointer<QWidget>> reusable_;
    int selectedRow_ = -1;
    int pressedRow_ = -1;
    int clickedRow_ = -1;
};

} // namespace quillmar
