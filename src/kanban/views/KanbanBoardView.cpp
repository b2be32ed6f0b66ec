/*
 * Shows one column: a header with title, buttons and drag handle over a scrolling list of cards. A
 * new model comes in through configure() or update(), which build or reuse the card views and end
 * in layoutColumn() when sizes may have changed. User actions go the other way: title edits, add,
 * delete and card drops are reported to the delegate, if one is set. board_ holds the model last
 * shown, and cardViews_ mirrors the list view's cards in the same order. Hovering shows the
 * handle, the menu button and the add tile.
 */
#include "kanban/views/KanbanBoardView.h"

#include "kanban/views/KanbanAddPlaceholderView.h"
#include "kanban/views/KanbanAnimation.h"
#include "kanban/views/KanbanBoardViewDelegate.h"
#include "kanban/views/KanbanCardListScrollView.h"
#include "kanban/views/KanbanCardView.h"
#include "kanban/views/KanbanTileAppearance.h"
#include "kanban/views/KanbanTileDrag.h"
#include "platform/core/NotificationCenter.h"
#include "storage/ItemNames.h"
#include "storage/Notifications.h"
#include "storage/Settings.h"
#include "theme/DynamicThemeColor.h"
#include "theme/EdgeFadeContainerView.h"
#include "theme/InterfaceFonts.h"
#include "theme/ThemeService.h"

#include <QApplication>
#include <QDrag>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace quillmar {

namespace {

constexpr int dragHandleHeight = 16;
// The column's header: the title, the buttons and where the cards begin.
constexpr int cardListTop = 56;
// Also the space left below the card list.
constexpr int sideInset = 10;
constexpr double maximumFade = 30;

QString untitledName() {
    //: Kanban default board name
    return QCoreApplication::translate("KanbanBoardView", "Untitled");
}

// Without an icon of that name in the theme, the button shows the fallback text. It takes no
// focus, so pressing it does not by itself end a title edit.
QToolButton* makeHeaderButton(QWidget* parent, const QString& themeIcon, const QString& fallback,
                              const QString& title) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(QIcon::fromTheme(themeIcon));
    if (button->icon().isNull()) {
        button->setText(fallback);
    }
    button->setToolTip(title);
    button->setAccessibleName(title);
    button->setFocusPolicy(Qt::NoFocus);
    setThemeColor(button, DynamicThemeColor::themeSecondaryText);
    return button;
}

} // namespace

KanbanBoardView::KanbanBoardView(const QUrl& boardURL, const KanbanContainerModel& board,
                                 QWidget* parent)
    : QWidget(parent)
    , scrollView_(new KanbanCardListScrollView(this))
    , cardListView_(new KanbanCardListView)
    , topCardFadeView_(new EdgeTopFadeContainerView(this))
    , bottomCardFadeView_(new EdgeBottomFadeContainerView(this))
    //: Kanban board
    , emptyCardPlaceholderView_(new KanbanAddPlaceholderView(20, 0, tr("Add Card")))
    , dragHandleView_(new QWidget(this))
    //: Kanban board menu
    , menuButton_(makeHeaderButton(this, QStringLiteral("view-more-horizontal-symbolic"),
                                   QStringLiteral("…"), tr("Board Actions")))
    , titleLabel_(new QLineEdit(this))
    //: Kanban board
    , addButton_(
          makeHeaderButton(this, QStringLiteral("list-add"), QStringLiteral("+"), tr("Add Card")))
    , board_(board)
    , boardURL_(boardURL) {
    // The column can hold the focus itself, so that a click on it, Return or Escape has somewhere
    // to move the focus from the title.
    setFocusPolicy(Qt::ClickFocus);
    NotificationCenter::defaultCenter().addObserver(
        this, notifications::systemThemeUpdated, [this](const Notification&) {
            const QColor color = ThemeService::shared().color(ThemeColorKey::boardColor);
            topCardFadeView_->setBackgroundColor(color);
            bottomCardFadeView_->setBackgroundColor(color);
            // Qualified because update(const KanbanContainerModel&) of this class hides the
            // repaint call of QWidget.
            QWidget::update();
        });
    dragHandleView_->setCursor(Qt::OpenHandCursor);
    dragHandleView_->hide();
    menuButton_->hide();
    connect(menuButton_, &QToolButton::clicked, this, &KanbanBoardView::showBoardMenu);

    scrollView_->setWidget(cardListView_);
    cardListView_->setDelegate(this);
    cardListView_->setAddPlaceholderHeight(48);
    cardListView_->setAddPlaceholderView(emptyCardPlaceholderView_);
    connect(emptyCardPlaceholderView_, &KanbanAddPlaceholderView::triggered, this,
            &KanbanBoardView::requestAddCard);
    connect(scrollView_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // Scrolling can make the list build more editors; the column is then laid out again, so
        // that the fades below are judged by the new list height.
        if (cardListView_->buildEditorsNearView()) {
            layoutColumn();
        }
        updateEdgeFades();
    });

    const QColor boardColor = ThemeService::shared().color(ThemeColorKey::boardColor);
    for (EdgeFadeContainerView* fade :
         std::initializer_list<EdgeFadeContainerView*>{topCardFadeView_, bottomCardFadeView_}) {
        fade->setTopFade(maximumFade);
        fade->setBackgroundColor(boardColor);
        fade->hide();
    }

    titleLabel_->setFont(interfaceFont(Settings::interfaceFontOption(), 14, QFont::DemiBold));
    titleLabel_->setAlignment(Qt::AlignCenter);
    titleLabel_->setFrame(false);
    titleLabel_->setAttribute(Qt::WA_MacShowFocusRect, false);
    titleLabel_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    setThemeColor(titleLabel_, DynamicThemeColor::themeText);
    // Lets eventFilter() see Escape before the line edit does.
    titleLabel_->installEventFilter(this);
    connect(titleLabel_, &QLineEdit::editingFinished, this, &KanbanBoardView::commitTitle);
    connect(titleLabel_, &QLineEdit::returnPressed, this, [this] {
        // Moving the focus away already fires editingFinished, so one Return can run commitTitle()
        // more than once. Only a run that finds a changed name reports it.
        setFocus(Qt::OtherFocusReason);
        commitTitle();
    });
    connect(addButton_, &QToolButton::clicked, this, &KanbanBoardView::requestAddCard);

    configure(board);
}

KanbanBoardView::~KanbanBoardView() {
    NotificationCenter::defaultCenter().removeObserver(this);
}

KanbanCardView* KanbanBoardView::makeCardView(const KanbanCardModel& card) {
    auto* cardView = new KanbanCardView(boardURL_, board_.id, card, cardListView_);
    cardView->setDelegate(this);
    cardView->show();
    return cardView;
}

// Cuts the view off from the column but leaves it in cardViews_, so the caller has to follow with
// setCardViews().
void KanbanBoardView::removeCardView(KanbanCardView* cardView) {
    // A drag of this very card may still be under way: the view goes once
    // the event loop is back.
    cardView->setDelegate(nullptr);
    cardView->hide();
    cardView->deleteLater();
}

// The column and the list view each hold the cards in order; both are set here so that they cannot
// drift apart.
void KanbanBoardView::setCardViews(QList<KanbanCardView*> cardViews) {
    cardViews_ = cardViews;
    cardListView_->setCardViews(std::move(cardViews));
}

void KanbanBoardView::configure(const KanbanContainerModel& board) {
    // Set before any card is made, because makeCardView() passes board_.id on to the card.
    board_ = board;
    titleLabel_->setText(board.name);
    cardListView_->clearDropPreview(false);
    for (KanbanCardView* cardView : cardViews_) {
        removeCardView(cardView);
    }
    QList<KanbanCardView*> made;
    made.reserve(board.cards.size());
    for (const KanbanCardModel& card : board.cards) {
        made.append(makeCardView(card));
    }
    setCardViews(std::move(made));
    layoutColumn();
}

// Takes one of three ways: another column identifier rebuilds everything, the same cards in the
// same order are updated in place, and any other change reuses views by card identifier. Reuse
// keeps the state that a card's view holds.
void KanbanBoardView::update(const KanbanContainerModel& board) {
    if (board.id != board_.id) {
        configure(board);
        return;
    }
    QStringList oldIDs;
    for (const KanbanCardModel& card : board_.cards) {
        oldIDs.append(card.id);
    }
    QStringList viewIDs;
    for (KanbanCardView* cardView : cardViews_) {
        viewIDs.append(cardView->card().id);
    }
    QStringList newIDs;
    for (const KanbanCardModel& card : board.cards) {
        newIDs.append(card.id);
    }
    board_ = board;
    // setText() would move the cursor and drop the selection and undo history, so an equal title
    // is left alone.
    if (titleLabel_->text() != board.name) {
        titleLabel_->setText(board.name);
    }
    // The loop below pairs views and cards by position, so the views must already stand in the new
    // order.
    if (oldIDs == newIDs && viewIDs == newIDs) {
        bool bodyChanged = false;
        for (qsizetype i = 0; i < cardViews_.size(); ++i) {
            // The call stands left of the || on purpose: the other way round, the first changed
            // body would keep the later cards from being updated.
            bodyChanged = cardViews_[i]->update(board.cards[i]) || bodyChanged;
        }
        if (bodyChanged) {
            layoutColumn();
        }
        return;
    }
    cardListView_->clearDropPreview(false);
    QHash<QString, KanbanCardView*> existing;
    for (KanbanCardView* cardView : cardViews_) {
        existing.insert(cardView->card().id, cardView);
    }
    QList<KanbanCardView*> reconciled;
    // With views A, B, C and new cards C, D, A, the views C and A are reused in the new order, D
    // is made, and B stays in existing to be removed.
    for (const KanbanCardModel& card : board.cards) {
        if (KanbanCardView* reused = existing.take(card.id)) {
            reused->update(card);
            reconciled.append(reused);
        } else {
            reconciled.append(makeCardView(card));
        }
    }
    for (KanbanCardView* gone : std::as_const(existing)) {
        removeCardView(gone);
    }
    setCardViews(std::move(reconciled));
    layoutColumn();
}

// Places everything from the current size. A column of 280 by 600 gives cw = 260, a title 192 wide
// and a card area 534 high. The std::max() calls keep sizes from going negative while the column
// is still tiny.
void KanbanBoardView::layoutColumn() {
    const int w = width();
    const int h = height();
    const int cw = std::max(w - 2 * sideInset, 0);
    dragHandleView_->setGeometry(0, 0, w, dragHandleHeight);
    menuButton_->setGeometry(w - 36, 0, 26, 16);
    titleLabel_->setGeometry(44, 22, std::max(cw - 68, 0), 22);
    addButton_->setGeometry(w - 36, 20, 26, 26);
    const QRect scroll(sideInset, cardListTop, cw, std::max(h - cardListTop - sideInset, 0));
    scrollView_->setGeometry(scroll);
    // Half the card area at most, so the two fades never overlap: an area 40 high gets fades of
    // 20, one of 534 the full 30.
    const int fade = int(std::clamp(scroll.height() * 0.5, 0.0, maximumFade));
    topCardFadeView_->setTopFade(fade);
    bottomCardFadeView_->setTopFade(fade);
    topCardFadeView_->setGeometry(scroll.x(), scroll.y(), scroll.width(), fade);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: an area from 56 with
    // height 534 has bottom 589, and a fade of 30 starts at 560.
    bottomCardFadeView_->setGeometry(scroll.x(), scroll.bottom() + 1 - fade, scroll.width(), fade);
    // Needs the scroll view's new geometry for the viewport height, and must come before the
    // fades, which read the list's height.
    cardListView_->layoutPass(cw, scrollView_->viewport()->height());
    updateEdgeFades();
}

void KanbanBoardView::updateEdgeFades() {
    const double visible = scrollView_->viewport()->height();
    const double offset = scrollView_->verticalScrollBar()->value();
    const double listHeight = cardListView_->height();
    bool hideTop = true;
    bool hideBottom = true;
    // Half a pixel of tolerance. A list of 800 in a view of 534 shows just the bottom fade at
    // offset 0, both in between, and just the top one at 266. A list that fits shows neither.
    if (listHeight - visible > 0.5) {
        hideTop = offset <= 0.5;
        hideBottom = listHeight - (offset + visible) <= 0.5;
    }
    if (topCardFadeView_->isHidden() != hideTop) {
        topCardFadeView_->setHidden(hideTop);
    }
    if (bottomCardFadeView_->isHidden() != hideBottom) {
        bottomCardFadeView_->setHidden(hideBottom);
    }
    // Keeps the fades above the scroll view that they cover.
    topCardFadeView_->raise();
    bottomCardFadeView_->raise();
}

void KanbanBoardView::resizeEvent(QResizeEvent*) {
    layoutColumn();
}

void KanbanBoardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Inset by half the pen's width of 0.5, so that the border is not cut off at the widget's
    // edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), kanbantile::cornerRadius,
                        kanbantile::cornerRadius);
    const ThemeService& themes = ThemeService::shared();
    painter.fillPath(path, themes.color(ThemeColorKey::boardColor));
    painter.setPen(QPen(themes.color(ThemeColorKey::boardBorderColor), 0.5));
    painter.drawPath(path);
}

// Does nothing when the state is unchanged, which spares a layout on repeated enter or leave
// events.
void KanbanBoardView::setMouseInside(bool inside) {
    if (inside == isMouseInside_) {
        return;
    }
    isMouseInside_ = inside;
    dragHandleView_->setVisible(inside);
    menuButton_->setVisible(inside);
    if (inside) {
        // The button overlaps the drag handle in the top 16 rows and has to lie above it to get
        // its clicks.
        menuButton_->raise();
    }
    // Switches the add tile in the list, so the layout has to follow.
    cardListView_->setShowsAddPlaceholder(inside);
    layoutColumn();
}

void KanbanBoardView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setMouseInside(true);
}

void KanbanBoardView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // A menu of the column taking the pointer leaves it still inside.
    setMouseInside(rect().contains(mapFromGlobal(QCursor::pos())));
}

// Outer white space is cut, and a blank title becomes the default name: "  Ideas " is stored as
// "Ideas". The field is rewritten even when the name stays, so that it shows the trimmed text.
void KanbanBoardView::commitTitle() {
    QString name = titleLabel_->text().trimmed();
    if (name.isEmpty()) {
        name = untitledName();
    }
    titleLabel_->setText(name);
    if (name == board_.name) {
        return;
    }
    // Stored before the delegate is told, so that a second commit of the same text stops at the
    // comparison above.
    board_.name = name;
    if (delegate_) {
        delegate_->renameContainer(this, name);
    }
}

bool KanbanBoardView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == titleLabel_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // The old name goes back before the focus moves: losing focus fires editingFinished, and
        // commitTitle() would otherwise store the text being abandoned.
        titleLabel_->setText(board_.name);
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The caller owns the menu. Its Delete action only reports the column to the delegate; the view is
// not removed here.
std::unique_ptr<QMenu> KanbanBoardView::makeBoardMenu() {
    auto menu = std::make_unique<QMenu>(this);
    //: Kanban board menu
    QAction* remove =
        menu->addAction(QIcon::fromTheme(QStringLiteral("edit-delete")), tr("Delete"));
    connect(remove, &QAction::triggered, this, [this] {
        if (delegate_) {
            delegate_->deleteContainer(this);
        }
    });
    return menu;
}

void KanbanBoardView::showBoardMenu() {
    std::unique_ptr<QMenu> menu = makeBoardMenu();
    const QPoint below(menuButton_->rect().left(), menuButton_->rect().bottom() + 2);
    menu->exec(menuButton_->mapToGlobal(below));
}

void KanbanBoardView::requestAddCard() {
    if (delegate_) {
        delegate_->addCard(this);
    }
}

void KanbanBoardView::cardViewDidUpdateCard(KanbanCardView* cardView) {
    // The card's height may have changed, so the column is laid out before the change is passed
    // on.
    layoutColumn();
    if (delegate_) {
        delegate_->updateCard(cardView->card(), this);
    }
}

void KanbanBoardView::cardViewDidRequestDelete(KanbanCardView* cardView) {
    // A card view that this column has already dropped from its list can no longer ask for a
    // deletion.
    if (delegate_ && cardViews_.contains(cardView)) {
        delegate_->deleteCard(cardView->card().id, this);
    }
}

void KanbanBoardView::cardListDidDropCard(const KanbanCardDragPayload& payload, qsizetype index) {
    if (delegate_) {
        delegate_->moveCard(payload, this, index);
    }
}

KanbanBoardDragPayload KanbanBoardView::dragPayload() const {
    return {standardizedPath(boardURL_), board_.id, double(width()), double(height())};
}

void KanbanBoardView::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    // The handle is a plain child widget that ignores the press, so it arrives here in the
    // column's coordinates. It counts only while hovering shows the handle.
    isDraggingFromHandle_ = event->button() == Qt::LeftButton && !dragHandleView_->isHidden() &&
                            dragHandleView_->geometry().contains(point);
    pressPosition_ = point;
    QWidget::mousePressEvent(event);
    if (isDraggingFromHandle_) {
        // The base class marks the press as ignored, so it is accepted after that call.
        event->accept();
    }
}

void KanbanBoardView::mouseMoveEvent(QMouseEvent* event) {
    if (!isDraggingFromHandle_ || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // The distance is the sum of both axes: with a start distance of 10, moving 6 across and 4
    // down begins the drag.
    if ((event->position().toPoint() - pressPosition_).manhattanLength() >=
        QApplication::startDragDistance()) {
        startDrag();
    }
}

void KanbanBoardView::mouseReleaseEvent(QMouseEvent* event) {
    isDraggingFromHandle_ = false;
    QWidget::mouseReleaseEvent(event);
}

void KanbanBoardView::startDrag() {
    // Cleared first, so that further moves with the button held do not start a second drag.
    isDraggingFromHandle_ = false;
    startKanbanTileDrag(this, QString(KanbanBoardDragPayload::pasteboardType),
                        dragPayload().pasteboardString().toUtf8(), pressPosition_);
}

} // namespace quillmar
