/*
 * Stacks a column's card views and turns card drags into a moving gap and a reported drop
 * position. layoutPass stores the metrics that the later frame calculations read, so it has to run
 * before a preview can use the column's real width. A drag passes through acceptedPayload and
 * dropIndex to showDropPreview, which asks cardLayout for frames and hands them to moveViews. The
 * preview payload marks a running drag: while it is set, layoutPass lays out the gap again and the
 * add tile stays away, until clearDropPreview puts back the saved frames.
 */
#include "kanban/views/KanbanCardListView.h"

#include "kanban/views/KanbanAnimation.h"
#include "kanban/views/KanbanCardView.h"
#include "kanban/views/KanbanDropPlacementView.h"
#include "kanban/views/KanbanTileAppearance.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <algorithm>

namespace quillmar {

namespace {

// Both sides together; cardHeight takes it off the width before measuring and adds it to the
// measured height.
constexpr double textInsets = 2 * kanbantile::textInset;

} // namespace

KanbanCardListView::KanbanCardListView(QWidget* parent)
    : QWidget(parent)
    , dropPlacementView_(new KanbanDropPlacementView(this)) {
    dropPlacementView_->hide();
    setAcceptDrops(true);
}

KanbanCardListView::~KanbanCardListView() {
    // The animations target this list's children, so they stop before the base class destroys
    // those children.
    if (animation_) {
        animation_->stop();
    }
}

void KanbanCardListView::setAddPlaceholderView(QWidget* view) {
    // A replaced tile is left without a parent, so this list no longer deletes it; the new one
    // becomes a child and is deleted with the list.
    if (addPlaceholderView_ && addPlaceholderView_ != view) {
        addPlaceholderView_->hide();
        addPlaceholderView_->setParent(nullptr);
    }
    addPlaceholderView_ = view;
    if (view) {
        view->setParent(this);
        view->hide();
    }
}

// Only records the wish and announces a changed geometry. The tile itself appears or goes when
// updateAddPlaceholder next runs, normally at the end of layoutPass.
void KanbanCardListView::setShowsAddPlaceholder(bool shows) {
    if (shows == showsAddPlaceholder_) {
        return;
    }
    showsAddPlaceholder_ = shows;
    updateGeometry();
}

bool KanbanCardListView::addPlaceholderCounts() const {
    // A running drop preview takes the tile out of both the height and the display, because the
    // gap takes over the space.
    return showsAddPlaceholder_ && !dropPreviewPayload_;
}

double KanbanCardListView::cardHeight(KanbanCardView& cardView, double contentWidth) const {
    const double measuringWidth = std::max(contentWidth - textInsets, 0.0);
    const double content = cardView.measuredContentHeight(measuringWidth);
    // With 15 points of inset on each side, a text height of 17 gives 48, 40 gives 70 and 500
    // gives 180 + 30 = 210. The step at 18 is seamless, since 18 + 30 is also 48.
    if (content < 18) {
        return minimumCardHeight;
    }
    return std::min(content, maximumTextHeight) + textInsets;
}

// Takes the metrics as an argument because layoutPass calls it before storing them. Cards of 48
// and 70 give 10 + 118 + 8 + 10 = 146; a 48 point tile adds its height and one more gap, 202 in
// all.
double KanbanCardListView::contentHeight(const LayoutMetrics& metrics) const {
    qsizetype count = cardViews_.size();
    double sum = 0;
    for (KanbanCardView* cardView : cardViews_) {
        sum += cardHeight(*cardView, metrics.contentWidth);
    }
    if (addPlaceholderCounts()) {
        ++count;
        sum += addPlaceholderHeight_;
    }
    return metrics.topPadding + sum + metrics.gap * double(std::max<qsizetype>(count - 1, 0)) +
           metrics.bottomPadding;
}

// Computes frames without moving a view, from the metrics of the last layoutPass. A gap opens only
// when both its index and its height are given, and a left-out card gets no frame at all.
KanbanCardListView::CardLayout
KanbanCardListView::cardLayout(const std::optional<QString>& excludingCardID,
                               std::optional<qsizetype> placeholderIndex,
                               std::optional<double> placeholderHeight) const {
    // A card is an item with its view; the gap is an item without one.
    QList<KanbanCardView*> items;
    for (KanbanCardView* cardView : cardViews_) {
        if (!excludingCardID || cardView->card().id != *excludingCardID) {
            items.append(cardView);
        }
    }
    if (placeholderIndex && placeholderHeight) {
        // The index counts positions after the exclusion, so callers have to correct it for the
        // card they leave out.
        items.insert(std::clamp<qsizetype>(*placeholderIndex, 0, items.size()), nullptr);
    }
    const LayoutMetrics& metrics = layoutMetrics_;
    CardLayout result;
    double y = metrics.topPadding;
    for (qsizetype i = 0; i < items.size(); ++i) {
        KanbanCardView* cardView = items[i];
        double height = 0;
        if (cardView) {
            height = cardHeight(*cardView, metrics.contentWidth);
            result.frames.insert(cardView->card().id, QRectF(0, y, metrics.contentWidth, height));
        } else {
            // A null item is inserted only when a height was given, so the optional holds a value
            // here.
            height = *placeholderHeight;
            result.placeholderFrame = QRectF(0, y, metrics.contentWidth, height);
        }
        y += height;
        // The gap goes between items only; the last one is followed by the bottom padding alone.
        if (i + 1 < items.size()) {
            y += metrics.gap;
        }
    }
    result.contentHeight =
        std::max(y + metrics.bottomPadding, metrics.topPadding + metrics.bottomPadding);
    return result;
}

QRectF KanbanCardListView::addPlaceholderFrame(double contentHeight) const {
    const LayoutMetrics& metrics = layoutMetrics_;
    // With a content height of 146 the last card ends at 136 and the tile starts at 146 - 10 + 8 =
    // 144. An empty list has a content height of 20, which would put the tile at 18 instead of at
    // the top padding.
    const double y = cardViews_.isEmpty() ? metrics.topPadding
                                          : contentHeight - metrics.bottomPadding + metrics.gap;
    return {0, y, metrics.contentWidth, addPlaceholderHeight_};
}

double KanbanCardListView::enclosingClipHeight() const {
    return parentWidget() ? parentWidget()->height() : 0;
}

void KanbanCardListView::layoutPass(double contentWidth, double visibleHeight) {
    const LayoutMetrics metrics{contentWidth, 10, 10, 8};
    resize(int(contentWidth), int(std::max(visibleHeight, contentHeight(metrics))));
    // cardLayout and addPlaceholderFrame read the stored metrics, so they have to be in place
    // before either branch below.
    layoutMetrics_ = metrics;
    // A layout during a drag keeps the gap open and places everything at once, instead of stacking
    // the cards as if no drag were running.
    if (dropPreviewPayload_ && dropPreviewIndex_) {
        showDropPreview(*dropPreviewPayload_, *dropPreviewIndex_, false);
        return;
    }
    // Cards that get their editor now may change height: stack again until
    // every card near the visible part has one.
    CardLayout layout;
    do {
        layout = cardLayout(std::nullopt, std::nullopt, std::nullopt);
        double needed = layout.contentHeight;
        if (addPlaceholderCounts()) {
            needed = std::max(needed, addPlaceholderFrame(layout.contentHeight).bottom() +
                                          metrics.bottomPadding);
        }
        // Filling at least the visible height keeps the empty area under the last card part of the
        // drop target.
        resize(int(contentWidth), int(std::ceil(std::max(needed, enclosingClipHeight()))));
        for (KanbanCardView* cardView : cardViews_) {
            if (const auto frame = layout.frames.find(cardView->card().id);
                frame != layout.frames.end()) {
                cardView->setGeometry(frame->toRect());
            }
        }
    } while (buildEditorsNearView());
    dropPlacementView_->hide();
    updateAddPlaceholder(layout.contentHeight);
}

bool KanbanCardListView::buildEditorsNearView() {
    // Half a screen above and below, at least 200 points: what a quick
    // scroll reaches before the next layout.
    const double visibleHeight = enclosingClipHeight();
    const double margin = std::max(200.0, visibleHeight / 2);
    // The list's y turns negative as it scrolls. At y = -500 with 600 visible, the margin is 300
    // and cards between 200 and 1400 are reached.
    const double top = -y() - margin;
    const double bottom = -y() + visibleHeight + margin;
    bool built = false;
    for (KanbanCardView* cardView : cardViews_) {
        const QRect frame = cardView->geometry();
        if (frame.bottom() >= top && frame.top() <= bottom) {
            // ensureEditor stands first so that it runs for each card in range; the other order
            // would stop after the first editor made.
            built = cardView->ensureEditor() || built;
        }
    }
    return built;
}

void KanbanCardListView::updateAddPlaceholder(std::optional<double> contentHeight) {
    if (!addPlaceholderView_) {
        return;
    }
    if (!addPlaceholderCounts()) {
        addPlaceholderView_->hide();
        return;
    }
    // Callers without a fresh layout pass nothing, and the stack is computed here. The result does
    // not depend on where an animation has the cards at that moment.
    const double height = contentHeight
                              ? *contentHeight
                              : cardLayout(std::nullopt, std::nullopt, std::nullopt).contentHeight;
    addPlaceholderView_->setGeometry(addPlaceholderFrame(height).toRect());
    addPlaceholderView_->show();
    addPlaceholderView_->raise();
}

qsizetype KanbanCardListView::dropIndex(double y) const {
    for (qsizetype i = 0; i < cardViews_.size(); ++i) {
        KanbanCardView* cardView = cardViews_[i];
        // Uses the frames saved when the drag began, because the live ones slide as the gap moves
        // and would make the index jump back and forth. Cards at 10 to 58 and 66 to 114 have their
        // middles at 34 and 90, so y = 60 gives 1 and y = 100 gives 2.
        const QRectF frame =
            baseCardFrames_.value(cardView->card().id, QRectF(cardView->geometry()));
        if (frame.center().y() > y) {
            return i;
        }
    }
    return cardViews_.size();
}

std::optional<KanbanCardDragPayload>
KanbanCardListView::acceptedPayload(const QMimeData* data) const {
    const QString type(KanbanCardDragPayload::pasteboardType);
    // Without a delegate there is no board to compare the payload with, so the drag is refused.
    if (!delegate_ || !data || !data->hasFormat(type)) {
        return std::nullopt;
    }
    auto payload = KanbanCardDragPayload::fromPasteboardString(QString::fromUtf8(data->data(type)));
    if (!payload || !payload->isFromBoard(delegate_->boardURL())) {
        return std::nullopt;
    }
    return payload;
}

bool KanbanCardListView::dragMoved(const QMimeData* data, double y) {
    const auto payload = acceptedPayload(data);
    if (!payload) {
        return false;
    }
    const qsizetype index = dropIndex(y);
    // A different card or source column counts as a new drag, even if the previous preview was not
    // cleared.
    const bool begins = !dropPreviewPayload_ || dropPreviewPayload_->cardID != payload->cardID ||
                        dropPreviewPayload_->containerID != payload->containerID;
    if (begins) {
        baseCardFrames_.clear();
        // The frames have to be saved before showDropPreview moves the first card; dropIndex and
        // clearDropPreview depend on them.
        for (KanbanCardView* cardView : cardViews_) {
            baseCardFrames_.insert(cardView->card().id, QRectF(cardView->geometry()));
        }
        baseFrameHeight_ = height();
        dropPreviewPayload_ = payload;
        dropPreviewIndex_.reset();
        dropPlacementView_->hide();
    }
    // Move events that stay at the same position change nothing, so a running slide is not
    // restarted by each of them.
    if (begins || dropPreviewIndex_ != index) {
        dropPreviewIndex_ = index;
        showDropPreview(*payload, index, true);
    }
    return true;
}

void KanbanCardListView::showDropPreview(const KanbanCardDragPayload& payload, qsizetype index,
                                         bool animated) {
    if (addPlaceholderView_) {
        addPlaceholderView_->hide();
    }
    KanbanCardView* source = nullptr;
    qsizetype sourceIndex = -1;
    for (qsizetype i = 0; i < cardViews_.size(); ++i) {
        // No match means that the card comes from another column, and the gap then relies on the
        // height carried in the payload.
        if (cardViews_[i]->card().id == payload.cardID) {
            source = cardViews_[i];
            sourceIndex = i;
            break;
        }
    }
    double gapHeight = payload.cardHeight.value_or(defaultDropGapHeight);
    if (source) {
        gapHeight = baseCardFrames_.value(source->card().id, QRectF(source->geometry())).height();
    }
    const qsizetype others = cardViews_.size() - (source ? 1 : 0);
    qsizetype gapIndex = std::clamp<qsizetype>(index, 0, cardViews_.size());
    // The index still counts the dragged card, while the layout leaves it out. Dragging the first
    // of three cards to index 2 gives gap index 1, between the other two; indexes 0 and 1 both
    // give 0.
    if (source && sourceIndex < gapIndex) {
        --gapIndex;
    }
    gapIndex = std::clamp<qsizetype>(gapIndex, 0, others);
    // The dragged card gets no frame here, so its view keeps its geometry while the others move.
    const CardLayout layout = cardLayout(payload.cardID, gapIndex, gapHeight);

    if (source) {
        dropPlacementView_->configure(
            source->card().colorName ? source->card().colorName : payload.colorName, std::nullopt);
    } else {
        dropPlacementView_->configure(payload.colorName, payload.cardBody.value_or(QString()));
    }
    const QRectF target = layout.placeholderFrame.value_or(QRectF());
    const bool appearing = dropPlacementView_->isHidden();
    // A target of 240 by 82 is inset by 12 and 10 on each side, so the tile starts at 216 by 62
    // and grows to full size.
    if (appearing) {
        // It grows from the middle of the gap.
        const double dx = std::min(target.width() * 0.08, 12.0);
        const double dy = std::min(target.height() * 0.18, 10.0);
        dropPlacementView_->setGeometry(target.adjusted(dx, dy, -dx, -dy).toRect());
        dropPlacementView_->show();
        if (source) {
            dropPlacementView_->stackUnder(source);
        } else {
            dropPlacementView_->raise();
        }
    }
    // The list does not get shorter than it was when the drag began, even if the previewed stack
    // needs less room.
    resize(
        int(layoutMetrics_.contentWidth),
        int(std::ceil(std::max({baseFrameHeight_, enclosingClipHeight(), layout.contentHeight}))));
    QList<std::pair<QWidget*, QRectF>> frames{{dropPlacementView_, target}};
    for (KanbanCardView* cardView : cardViews_) {
        if (const auto frame = layout.frames.find(cardView->card().id);
            frame != layout.frames.end()) {
            frames.append({cardView, *frame});
        }
    }
    moveViews(frames, animated);
}

void KanbanCardListView::clearDropPreview(bool animated) {
    if (!dropPreviewPayload_) {
        return;
    }
    const QHash<QString, QRectF> frames = std::exchange(baseCardFrames_, {});
    const double baseHeight = std::exchange(baseFrameHeight_, 0);
    // The payload has to be gone before updateAddPlaceholder below, which keeps the tile hidden as
    // long as a preview is set.
    dropPreviewPayload_.reset();
    dropPreviewIndex_.reset();
    if (baseHeight > 0) {
        resize(width(), int(baseHeight));
    }
    QList<std::pair<QWidget*, QRectF>> restored;
    for (KanbanCardView* cardView : cardViews_) {
        // Cards without a saved frame, such as ones added during the drag, stay where they are
        // until the next layout.
        if (const auto frame = frames.find(cardView->card().id); frame != frames.end()) {
            restored.append({cardView, *frame});
        }
    }
    moveViews(restored, animated);
    dropPlacementView_->hide();
    updateAddPlaceholder(std::nullopt);
}

void KanbanCardListView::moveViews(const QList<std::pair<QWidget*, QRectF>>& frames,
                                   bool animated) {
    if (animation_) {
        // Stopping leaves the views where they are, so the next slide continues from there.
        animation_->stop();
        animation_->deleteLater();
    }
    const auto duration = kanbananimation::scaled(kanbananimation::fadeDuration);
    // A duration scaled down to zero places the views directly, just like an unanimated call.
    if (!animated || duration.count() <= 0) {
        for (const auto& [view, frame] : frames) {
            view->setGeometry(frame.toRect());
        }
        return;
    }
    auto* group = new QParallelAnimationGroup(this);
    for (const auto& [view, frame] : frames) {
        auto* move = new QPropertyAnimation(view, "geometry", group);
        move->setDuration(int(duration.count()));
        // Without a start value the animation begins at the view's current geometry.
        move->setEndValue(frame.toRect());
        move->setEasingCurve(QEasingCurve::OutCubic);
        group->addAnimation(move);
    }
    animation_ = group;
    // The group deletes itself when it ends, and the QPointer in animation_ then becomes null.
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

bool KanbanCardListView::dropped(const QMimeData* data, double y) {
    const auto payload = acceptedPayload(data);
    if (!payload) {
        return false;
    }
    // The previewed position wins over the pointer, so the card lands where the gap was shown.
    const qsizetype index = dropPreviewIndex_.value_or(dropIndex(y));
    // The preview ends before the column hears of the drop, so that a layout set off by the report
    // stacks the cards normally. Payload and index are local copies and outlive the reset.
    clearDropPreview(false);
    if (delegate_) {
        delegate_->cardListDidDropCard(*payload, index);
    }
    return true;
}

void KanbanCardListView::dragEnterEvent(QDragEnterEvent* event) {
    if (dragMoved(event->mimeData(), event->position().y())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void KanbanCardListView::dragMoveEvent(QDragMoveEvent* event) {
    if (dragMoved(event->mimeData(), event->position().y())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void KanbanCardListView::dragLeaveEvent(QDragLeaveEvent*) {
    dragLeftIfPointerOutside();
}

void KanbanCardListView::dragLeftIfPointerOutside() {
    // A leave event carries no position, so the cursor is asked; visibleRegion leaves out parts of
    // the list that are scrolled out of sight.
    const QPoint pointer = mapFromGlobal(QCursor::pos());
    if (!visibleRegion().contains(pointer)) {
        clearDropPreview(true);
    }
}

void KanbanCardListView::dropEvent(QDropEvent* event) {
    if (dropped(event->mimeData(), event->position().y())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace quillmar
