#pragma once

#include "kanban/KanbanCardDragPayload.h"
#include "kanban/KanbanCardModel.h"
#include "platform/text/TextViewDelegate.h"

#include <QUrl>
#include <QWidget>
#include <memory>
#include <optional>
#include <utility>

class QMenu;
class QToolButton;

namespace quillmar {

class KanbanCardTextView;
class KanbanCardViewDelegate;

// The view of one card: its markdown body in an always-live editor over a
// tile tinted with the card's colour. While the pointer is over the card, a
// drag strip along its top edge and a menu button (Delete, Set Color) show;
// the strip starts a drag that carries the card to another place. The view
// writes nothing: every change becomes a new card model for its delegate.
class KanbanCardView : public QWidget, public TextViewDelegate {
    Q_OBJECT

public:
    // Height of the drag strip along the top edge.
    static constexpr int dragStripHeight = 15;

    KanbanCardView(const QUrl& boardURL, const QString& containerID, const KanbanCardModel& card,
                   QWidget* parent = nullptr);
    ~KanbanCardView() override;

    KanbanCardViewDelegate* delegate() const { return delegate_; }
    void setDelegate(KanbanCardViewDelegate* delegate) { delegate_ = delegate; }

    const KanbanCardModel& card() const { return card_; }
    const QString& containerID() const { return containerID_; }
    // The editor, made when the card first comes near the visible part of
    // its column (or is focused), so that a long board opens quickly; none
    // before.
    KanbanCardTextView* contentTextView() const { return contentTextView_; }
    // Makes the editor; true when it was made now.
    bool ensureEditor();
    QWidget* dragHandleView() const { return dragHandleView_; }
    QToolButton* menuButton() const { return menuButton_; }

    // Applies a card; true when the body differed and the editor was loaded
    // again. A new colour alone re-colours the card.
    bool update(const KanbanCardModel& card);
    // Gives the editor the keyboard focus, selecting all of its text when asked.
    void focusEditor(bool selectingAll);

    // The laid-out height of the body at that text width, at least one line
    // and rounded up; 18 for no width. Answers from the cache while the width
    // stays within half a point; a body change clears it. Without an editor
    // it is an estimate from the plain text.
    double measuredContentHeight(double width);
    const std::optional<std::pair<double, double>>& measuredContentHeightCache() const {
        return measuredContentHeightCache_;
    }

    // The card menu as it pops up: Delete, then Set Color with No Color and
    // one item per colour, the card's own checked.
    std::unique_ptr<QMenu> makeCardMenu();
    // Sets or clears the colour; the colour the card has already sends nothing.
    void setCardColor(std::optional<KanbanCardSystemColor> color);
    // What a drag of this card carries now.
    KanbanCardDragPayload dragPayload() const;
    bool isDraggingFromHandle() const { return isDraggingFromHandle_; }
    bool isMouseInside() const { return isMouseInside_; }

    // TextViewDelegate
    void textDidChange(TextView* textView) override;
    void textViewDidChangeSelection(TextView* textView) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showCardMenu();
    void setHoverControlsVisible(bool visible);
    void prepareTextContainer(double width);
    double estimatedContentHeight(double width) const;
    void placeEditor();
    void startDrag();

    KanbanCardViewDelegate* delegate_ = nullptr;
    KanbanCardTextView* contentTextView_ = nullptr;
    QWidget* dragHandleView_;
    QToolButton* menuButton_;
    QUrl boardURL_;
    QString containerID_;
    KanbanCardModel card_;
    bool isDraggingFromHandle_ = false;
    bool isMouseInside_ = false;
    QPoint pressPosition_;
    std::optional<std::pair<double, double>> measuredContentHeightCache_;
};

} // namespace quillmar
