#pragma once

#include "kanban/KanbanBoardDragPayload.h"
#include "kanban/KanbanContainerModel.h"
#include "kanban/views/KanbanCardListView.h"
#include "kanban/views/KanbanCardViewDelegate.h"

#include <QUrl>
#include <QWidget>
#include <memory>

class QLineEdit;
class QMenu;
class QToolButton;

namespace quillmar {

class EdgeBottomFadeContainerView;
class EdgeTopFadeContainerView;
class KanbanAddPlaceholderView;
class KanbanBoardViewDelegate;
class KanbanCardListScrollView;
class KanbanCardView;

// One column of a board: its name in an editable title, a plus button and a
// menu button in the header, and its cards in a vertical list with soft
// fades at the edges. While the pointer is over the column, a drag strip
// along its top edge (which starts a column drag), the menu button and an
// add-card tile under the last card show. It changes nothing on disk: every
// edit goes to its delegate, the board controller, which hands it a new model.
class KanbanBoardView : public QWidget,
                        public KanbanCardViewDelegate,
                        public KanbanCardListViewDelegate {
    Q_OBJECT

public:
    KanbanBoardView(const QUrl& boardURL, const KanbanContainerModel& board,
                    QWidget* parent = nullptr);
    ~KanbanBoardView() override;

    KanbanBoardViewDelegate* delegate() const { return delegate_; }
    void setDelegate(KanbanBoardViewDelegate* delegate) { delegate_ = delegate; }

    const KanbanContainerModel& board() const { return board_; }
    QUrl boardURL() const override { return boardURL_; }
    const QList<KanbanCardView*>& cardViews() const { return cardViews_; }
    KanbanCardListView* cardListView() const { return cardListView_; }
    KanbanCardListScrollView* scrollView() const { return scrollView_; }
    QLineEdit* titleLabel() const { return titleLabel_; }
    QToolButton* addButton() const { return addButton_; }
    QToolButton* menuButton() const { return menuButton_; }
    QWidget* dragHandleView() const { return dragHandleView_; }
    KanbanAddPlaceholderView* addCardPlaceholderView() const { return emptyCardPlaceholderView_; }
    EdgeTopFadeContainerView* topCardFadeView() const { return topCardFadeView_; }
    EdgeBottomFadeContainerView* bottomCardFadeView() const { return bottomCardFadeView_; }
    bool isMouseInside() const { return isMouseInside_; }

    // Builds every card view anew.
    void configure(const KanbanContainerModel& board);
    // Shows a new model of the same column, keeping the card views of cards
    // that stay (a model of another column is configured afresh).
    void update(const KanbanContainerModel& board);
    // Places the subviews and the cards now.
    void layoutColumn();

    // The pointer entered or left the column.
    void setMouseInside(bool inside);
    // Ends the title edit: the trimmed text (or "Untitled") becomes the name
    // and a different name is reported.
    void commitTitle();
    std::unique_ptr<QMenu> makeBoardMenu();
    KanbanBoardDragPayload dragPayload() const;

    // KanbanCardViewDelegate
    void cardViewDidUpdateCard(KanbanCardView* cardView) override;
    void cardViewDidRequestDelete(KanbanCardView* cardView) override;
    // KanbanCardListViewDelegate
    void cardListDidDropCard(const KanbanCardDragPayload& payload, qsizetype index) override;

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
    KanbanCardView* makeCardView(const KanbanCardModel& card);
    void setCardViews(QList<KanbanCardView*> cardViews);
    void removeCardView(KanbanCardView* cardView);
    void updateEdgeFades();
    void showBoardMenu();
    void requestAddCard();
    void startDrag();

    KanbanBoardViewDelegate* delegate_ = nullptr;
    KanbanCardListScrollView* scrollView_;
    KanbanCardListView* cardListView_;
    EdgeTopFadeContainerView* topCardFadeView_;
    EdgeBottomFadeContainerView* bottomCardFadeView_;
    KanbanAddPlaceholderView* emptyCardPlaceholderView_;
    QWidget* dragHandleView_;
    QToolButton* menuButton_;
    QLineEdit* titleLabel_;
    QToolButton* addButton_;
    QList<KanbanCardView*> cardViews_;
    KanbanContainerModel board_;
    QUrl boardURL_;
    bool isDraggingFromHandle_ = false;
    bool isMouseInside_ = false;
    QPoint pressPosition_;
};

} // namespace quillmar
