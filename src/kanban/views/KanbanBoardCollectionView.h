#pragma once

#include "kanban/KanbanBoardDragPayload.h"
#include "kanban/KanbanBoardModel.h"

#include <QList>
#include <QScrollArea>
#include <QSizeF>
#include <QUrl>
#include <QWidget>

class QMimeData;

namespace quillmar {

class KanbanAddPlaceholderView;
class KanbanBoardView;
class KanbanBoardViewDelegate;

// What the board strip asks of the board controller: the board it shows,
// where its package is, and what to do with a dropped column or a press on
// the add-column tile.
class KanbanBoardCollectionViewDelegate {
public:
    virtual ~KanbanBoardCollectionViewDelegate() = default;
    // The package URL; empty without a package.
    virtual QUrl packageURL() const = 0;
    virtual const KanbanBoardModel& board() const = 0;
    virtual bool showsAddColumnItem() const = 0;
    virtual KanbanBoardViewDelegate* columnDelegate() = 0;
    virtual void moveContainer(const QString& containerID, qsizetype dropIndex) = 0;
    virtual void addContainerFromPlaceholder() = 0;
};

// The horizontal strip of a board's columns, each item 280 points wide with
// 15 between them inside insets of 30, 18, 40 and 18, and the add-column
// tile last. It keeps a column's view across reloads while the package and
// the column stay the same. It is the drop target of column drags of its
// own package.
class KanbanBoardCollectionView : public QWidget {
    Q_OBJECT

public:
    static constexpr double itemWidth = 280;
    static constexpr double itemSpacing = 15;
    static constexpr double topInset = 30;
    static constexpr double leftInset = 18;
    static constexpr double bottomInset = 40;
    static constexpr double rightInset = 18;

    explicit KanbanBoardCollectionView(QWidget* parent = nullptr);
    ~KanbanBoardCollectionView() override;

    KanbanBoardCollectionViewDelegate* boardDropDelegate() const { return delegate_; }
    void setBoardDropDelegate(KanbanBoardCollectionViewDelegate* delegate) { delegate_ = delegate; }

    // Makes the items again from the delegate's board.
    void reloadData();
    QSizeF itemSize() const { return itemSize_; }
    void setItemSize(QSizeF size);
    // The item count: the columns and, when shown, the add-column tile.
    qsizetype numberOfItems() const;
    QRectF itemFrame(qsizetype index) const;
    const QList<KanbanBoardView*>& columnViews() const { return columnViews_; }
    KanbanAddPlaceholderView* addColumnView() const { return addColumnView_; }

    // The drop position between columns for a pointer at x: the first
    // column whose middle lies right of x, else the end.
    qsizetype dropIndex(double x) const;
    std::optional<KanbanBoardDragPayload> acceptedPayload(const QMimeData* data) const;
    // Reports a column drop at x; false when the drag is refused.
    bool dropped(const QMimeData* data, double x);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void layoutItems();

    KanbanBoardCollectionViewDelegate* delegate_ = nullptr;
    QList<KanbanBoardView*> columnViews_;
    KanbanAddPlaceholderView* addColumnView_;
    QUrl shownURL_;
    QSizeF itemSize_{itemWidth, 0};
};

// The scroll view of the strip: no scroll bars ever, no frame, no
// background of its own.
class KanbanBoardCollectionScrollView : public QScrollArea {
    Q_OBJECT

public:
    explicit KanbanBoardCollectionScrollView(QWidget* parent = nullptr);
};

} // namespace quillmar
