/*
 * Scrolls a list of equal rows while keeping widgets for those in view. The scroll bar's value is
 * the one source of position: documentVisibleRect() derives the visible part from it, and
 * layoutRows() places the widgets accordingly. Changes to row height, row count, insets or size
 * call updateScrollRange() before layoutRows(), because a shorter range can move the value.
 * Widgets go back and forth between visibleViews_, keyed by row, and reusable_, from which the
 * view maker takes them. A press selects a row, and a release on the same row sends clicked().
 */
#include "hub/views/HubFeedTableView.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <cmath>

namespace quillmar {

HubFeedTableView::HubFeedTableView(QWidget* parent)
    : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(20);
}

HubFeedTableView::~HubFeedTableView() = default;

void HubFeedTableView::setRowHeight(int height, int spacing) {
    rowHeight_ = height;
    spacing_ = spacing;
    updateScrollRange();
    layoutRows();
}

// The shown views go to the reuse pool first, so the layout at the end can fill them with new
// content. The selection is kept by row number, not by content, and is dropped without a signal if
// that row is gone; the caller has to select again after rows have shifted.
void HubFeedTableView::reloadData() {
    for (const QPointer<QWidget>& view : std::as_const(visibleViews_)) {
        if (view) {
            view->hide();
            reusable_.append(view);
        }
    }
    visibleViews_.clear();
    rows_ = numberOfRows ? std::max(numberOfRows(), 0) : 0;
    if (selectedRow_ >= rows_)
        selectedRow_ = -1;
    updateScrollRange();
    layoutRows();
}

QWidget* HubFeedTableView::takeReusableView() {
    // The pool holds QPointers, so a widget destroyed meanwhile reads as null and is skipped.
    while (!reusable_.isEmpty()) {
        if (QWidget* view = reusable_.takeLast())
            return view;
    }
    return nullptr;
}

QWidget* HubFeedTableView::viewAtRow(int row, bool makeIfNecessary) {
    if (const QPointer<QWidget> view = visibleViews_.value(row))
        return view;
    if (!makeIfNecessary || row < 0 || row >= rows_ || !viewForRow)
        return nullptr;
    QWidget* view = viewForRow(row);
    if (!view)
        return nullptr;
    // The view is entered under its row before it is placed, so rowForView() finds it from here
    // on. Half the gap goes above the widget: with height 80 and gap 2, row 2 starts at 164, and
    // at a visible top of 100 its widget sits at 164 + 1 - 100 = 65.
    visibleViews_.insert(row, view);
    view->setParent(viewport());
    const QRectF rect = rectOfRow(row);
    view->setGeometry(
        0, static_cast<int>(std::lround(rect.top() + spacing_ / 2.0 - documentVisibleRect().top())),
        viewport()->width(), rowHeight_);
    // Needed for new and reused views alike: pooled ones were hidden, and a change of parent hides
    // a widget too.
    view->show();
    return view;
}

int HubFeedTableView::rowForView(const QWidget* view) const {
    for (auto it = visibleViews_.constBegin(); it != visibleViews_.constEnd(); ++it) {
        if (it.value() == view)
            return it.key();
    }
    return -1;
}

QRectF HubFeedTableView::rectOfRow(int row) const {
    if (row < 0 || row >= rows_)
        return {};
    const qreal pitch = rowHeight_ + spacing_;
    return {0, row * pitch, static_cast<qreal>(viewport()->width()), pitch};
}

int HubFeedTableView::rowAtDocumentY(qreal y) const {
    if (y < 0 || rows_ == 0)
        return -1;
    // The gap belongs to the row, so there are no dead strips between rows. With a pitch of 82, y
    // = 163 is row 1 and y = 164 is row 2; a y past the last row gives -1.
    const int row = static_cast<int>(std::floor(y / (rowHeight_ + spacing_)));
    return row < rows_ ? row : -1;
}

qreal HubFeedTableView::documentHeight() const {
    return static_cast<qreal>(rows_) * (rowHeight_ + spacing_);
}

void HubFeedTableView::setContentInsets(qreal top, qreal bottom) {
    insetTop_ = top;
    insetBottom_ = bottom;
    updateScrollRange();
    layoutRows();
}

QRectF HubFeedTableView::documentVisibleRect() const {
    // At scroll value 0 the top is minus the top inset, which puts the first row just below the
    // inset.
    return {0, verticalScrollBar()->value() - insetTop_, static_cast<qreal>(viewport()->width()),
            static_cast<qreal>(viewport()->height())};
}

qreal HubFeedTableView::clipOriginY() const {
    return documentVisibleRect().top();
}

void HubFeedTableView::scrollToDocumentY(qreal y) {
    verticalScrollBar()->setValue(static_cast<int>(std::lround(y + insetTop_)));
}

void HubFeedTableView::scrollRowToVisible(int row) {
    const QRectF rect = rectOfRow(row);
    // A row out of range has an empty rectangle and leaves the scroll position alone.
    if (rect.isNull())
        return;
    const QRectF visible = documentVisibleRect();
    if (rect.top() < visible.top())
        scrollToDocumentY(rect.top());
    else if (rect.bottom() > visible.bottom())
        scrollToDocumentY(rect.bottom() - visible.height());
}

void HubFeedTableView::selectRow(int row) {
    const int wanted = row >= 0 && row < rows_ ? row : -1;
    if (wanted == selectedRow_)
        return;
    selectedRow_ = wanted;
    emit selectionDidChange();
}

void HubFeedTableView::updateScrollRange() {
    // Ten rows of 82 with insets of 64 and 12 make 896; in a viewport 600 high the maximum is 296.
    // The visible part then ends at 296 - 64 + 600 = 832, the rows' 820 plus the lower inset.
    // Rounding up keeps the last fraction reachable.
    const qreal content = insetTop_ + documentHeight() + insetBottom_;
    const int maximum = std::max(0, static_cast<int>(std::ceil(content - viewport()->height())));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, maximum);
}

// Views follow the visible rows: rows that scrolled out give their views up
// for reuse, rows that came in get one.
void HubFeedTableView::layoutRows() {
    const QRectF visible = documentVisibleRect();
    const int first = rows_ == 0 ? 0 : std::max(rowAtDocumentY(std::max(visible.top(), 0.0)), 0);
    // -1 here means that the view reaches past the last row, so the last row is taken. With no
    // rows this becomes -1, and the loop below puts every view aside.
    int last = rowAtDocumentY(visible.bottom());
    if (last < 0)
        last = rows_ - 1;
    // Views are given up before new rows ask for theirs, so a row scrolling in can take the widget
    // of one that just left. Entries whose widget was destroyed are dropped as well, and get a new
    // view if still visible.
    for (auto it = visibleViews_.begin(); it != visibleViews_.end();) {
        if (it.key() < first || it.key() > last || !it.value()) {
            if (it.value()) {
                it.value()->hide();
                reusable_.append(it.value());
            }
            it = visibleViews_.erase(it);
        } else {
            ++it;
        }
    }
    if (visible.bottom() < 0 || visible.top() > documentHeight())
        return;
    for (int row = first; row <= last && row < rows_; ++row) {
        QWidget* view = viewAtRow(row, true);
        if (!view)
            continue;
        // viewAtRow() returns an existing view where it stood, so views that stay visible are
        // moved to the new scroll position here.
        const QRectF rect = rectOfRow(row);
        view->setGeometry(
            0, static_cast<int>(std::lround(rect.top() + spacing_ / 2.0 - visible.top())),
            viewport()->width(), rowHeight_);
    }
}

int HubFeedTableView::rowAtViewportPoint(const QPoint& point) const {
    return rowAtDocumentY(point.y() + documentVisibleRect().top());
}

void HubFeedTableView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    layoutRows();
    emit boundsDidChange();
}

void HubFeedTableView::scrollContentsBy(int, int) {
    // The deltas are not needed, since layoutRows() computes positions from the scroll bar's new
    // value.
    layoutRows();
    emit boundsDidChange();
}

void HubFeedTableView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    // A left press below the last row gives -1 and so clears the selection. Other buttons leave
    // the selection but reset pressedRow_, so their release is no click.
    pressedRow_ =
        event->button() == Qt::LeftButton ? rowAtViewportPoint(event->position().toPoint()) : -1;
    if (event->button() == Qt::LeftButton)
        selectRow(pressedRow_);
    event->accept();
}

void HubFeedTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends the second press of a double click as this event. Handling it as a press sets
    // pressedRow_ again, so the second release counts as a click too.
    mousePressEvent(event);
}

void HubFeedTableView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    const int pressed = std::exchange(pressedRow_, -1);
    if (pressed < 0 || event->button() != Qt::LeftButton)
        return;
    // Pressing on one row and releasing on another is not a click.
    const int row = rowAtViewportPoint(event->position().toPoint());
    if (row != pressed)
        return;
    // clickedRow_ is set just while the signal is sent, so a slot has to read it during a direct
    // call.
    clickedRow_ = row;
    emit clicked(event);
    clickedRow_ = -1;
}

} // namespace quillmar
