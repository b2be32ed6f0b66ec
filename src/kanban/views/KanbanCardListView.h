#pragma once

#include "kanban/KanbanCardDragPayload.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QUrl>
#include <QWidget>
#include <optional>

class QMimeData;
class QParallelAnimationGroup;

namespace quillmar {

class KanbanCardView;
class KanbanDropPlacementView;

// What the card list asks of its column.
class KanbanCardListViewDelegate {
public:
    virtual ~KanbanCardListViewDelegate() = default;
    virtual QUrl boardURL() const = 0;
    // An accepted card drop at a position between the column's cards.
    virtual void cardListDidDropCard(const KanbanCardDragPayload& payload, qsizetype index) = 0;
};

// The cards of one column, stacked top to bottom at the column's content
// width, each as tall as its text (within limits), with the add-card tile
// under the last card while the pointer is over the column. It is also the
// column's drop target for cards: while a card of the same board is dragged
// over it, the other cards slide apart to open a gap where it would land and
// a preview tile fills the gap; a drop reports the position to the column.
class KanbanCardListView : public QWidget {
    Q_OBJECT

public:
    struct LayoutMetrics {
        double contentWidth = 0;
        double topPadding = 10;
        double bottomPadding = 10;
        double gap = 8;
    };
    struct CardLayout {
        QHash<QString, QRectF> frames;
        std::optional<QRectF> placeholderFrame;
        double contentHeight = 0;
    };

    // A card's height: its text between 18 and 180 points plus 15 above and
    // below; 48 for anything shorter than 18.
    static constexpr double minimumCardHeight = 48;
    static constexpr double maximumTextHeight = 180;
    // The gap a dragged card opens when its height is unknown.
    static constexpr double defaultDropGapHeight = 82;

    explicit KanbanCardListView(QWidget* parent = nullptr);
    ~KanbanCardListView() override;

    KanbanCardListViewDelegate* delegate() const { return delegate_; }
    void setDelegate(KanbanCardListViewDelegate* delegate) { delegate_ = delegate; }

    const QList<KanbanCardView*>& cardViews() const { return cardViews_; }
    void setCardViews(QList<KanbanCardView*> cardViews) { cardViews_ = std::move(cardViews); }

    QWidget* addPlaceholderView() const { return addPlaceholderView_; }
    // Takes the add tile as a hidden child.
    void setAddPlaceholderView(QWidget* view);
    double addPlaceholderHeight() const { return addPlaceholderHeight_; }
    void setAddPlaceholderHeight(double height) { addPlaceholderHeight_ = height; }
    bool showsAddPlaceholder() const { return showsAddPlaceholder_; }
    void setShowsAddPlaceholder(bool shows);

    const LayoutMetrics& layoutMetrics() const { return layoutMetrics_; }
    double cardHeight(KanbanCardView& cardView, double contentWidth) const;
    // The height of the stack without a drop preview.
    double contentHeight(const LayoutMetrics& metrics) const;
    CardLayout cardLayout(const std::optional<QString>& excludingCardID,
                          std::optional<qsizetype> placeholderIndex,
                          std::optional<double> placeholderHeight) const;
    QRectF addPlaceholderFrame(double contentHeight) const;
    // The column's layout: sizes the list for the content width and the
    // visible height and places the cards (or the preview while a drag runs).
    void layoutPass(double contentWidth, double visibleHeight);

    // Makes the editors of the cards within the visible part of the list and
    // a margin around it; true when it made any (their heights may change).
    bool buildEditorsNearView();

    // The position between cards for a pointer at y: the first card whose
    // middle lies below y, else the end. The dragged card counts.
    qsizetype dropIndex(double y) const;
    // The payload of a card drag that this list takes; none for another
    // board's card or a foreign drag.
    std::optional<KanbanCardDragPayload> acceptedPayload(const QMimeData* data) const;
    // Updates the preview for a drag at y; false when the drag is refused.
    bool dragMoved(const QMimeData* data, double y);
    // Reports a drop at y; false when the drag is refused.
    bool dropped(const QMimeData* data, double y);
    // A drag left this list or one of its cards: the preview ends unless the
    // pointer is still over the list (moving onto a card's editor makes the
    // editor the drag's target for a while).
    void dragLeftIfPointerOutside();
    void showDropPreview(const KanbanCardDragPayload& payload, qsizetype index, bool animated);
    void clearDropPreview(bool animated);
    const std::optional<KanbanCardDragPayload>& dropPreviewPayload() const {
        return dropPreviewPayload_;
    }
    std::optional<qsizetype> dropPreviewIndex() const { return dropPreviewIndex_; }
    KanbanDropPlacementView* dropPlacementView() const { return dropPlacementView_; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool addPlaceholderCounts() const;
    void updateAddPlaceholder(std::optional<double> contentHeight);
    double enclosingClipHeight() const;
    // Moves each view to its frame, at once or in one animation.
    void moveViews(const QList<std::pair<QWidget*, QRectF>>& frames, bool animated);

    KanbanCardListViewDelegate* delegate_ = nullptr;
    QList<KanbanCardView*> cardViews_;
    QPointer<QWidget> addPlaceholderView_;
    double addPlaceholderHeight_ = 48;
    bool showsAddPlaceholder_ = false;
    KanbanDropPlacementView* dropPlacementView_;
    std::optional<KanbanCardDragPayload> dropPreviewPayload_;
    std::optional<qsizetype> dropPreviewIndex_;
    QHash<QString, QRectF> baseCardFrames_;
    double baseFrameHeight_ = 0;
    LayoutMetrics layoutMetrics_;
    QPointer<QParallelAnimationGroup> animation_;
};

} // namespace quillmar
