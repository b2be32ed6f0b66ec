/*
 * Shows one card as a tinted tile with a markdown editor on top, and turns typing, colour picks
 * and drags into card models or a drag payload. The current model is the shared state: typing and
 * colour picks replace it first and then tell the delegate, while a model handed in by the owner
 * is applied without telling the delegate. The editor may not exist yet, so sizing and measuring
 * have a path without it, where the height is estimated from the plain text. The last measured
 * height is cached and has to be dropped whenever the body changes or the editor appears.
 */
#include "kanban/views/KanbanCardView.h"

#include "kanban/views/KanbanAnimation.h"
#include "kanban/views/KanbanCardTextView.h"
#include "kanban/views/KanbanCardViewDelegate.h"
#include "kanban/views/KanbanTileAppearance.h"
#include "kanban/views/KanbanTileDrag.h"
#include "platform/core/NotificationCenter.h"
#include "platform/text/LayoutManager.h"
#include "platform/text/TextContainer.h"
#include "storage/ItemNames.h"
#include "storage/Notifications.h"
#include "theme/DynamicThemeColor.h"

#include <QActionGroup>
#include <QApplication>
#include <QDrag>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <limits>

namespace quillmar {

namespace {

// Empty text measures this much, and so does a card without width.
constexpr double minimumContentHeight = 18;

// The 10 by 10 square sits one pixel inside the 12 by 12 pixmap, which leaves room for its
// outline. The tint fits the light or dark appearance at the time of the call, so a swatch kept
// across a theme change would be out of date.
QIcon colorSwatch(KanbanCardSystemColor color) {
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(1, 1, 10, 10), 3, 3);
    painter.fillPath(path, kanbantile::tint(color, kanbantile::isDarkAppearance()));
    painter.setPen(QPen(QColor(0, 0, 0, 40), 1));
    painter.drawPath(path);
    return QIcon(pixmap);
}

} // namespace

KanbanCardView::KanbanCardView(const QUrl& boardURL, const QString& containerID,
                               const KanbanCardModel& card, QWidget* parent)
    : QWidget(parent)
    , dragHandleView_(new QWidget(this))
    , menuButton_(new QToolButton(this))
    , boardURL_(boardURL)
    , containerID_(containerID)
    , card_(card) {
    // The handler holds a bare pointer to this card, so the destructor has to remove the observer.
    // QWidget::update is spelled out because the update() that takes a card hides the inherited
    // one.
    NotificationCenter::defaultCenter().addObserver(
        this, notifications::systemThemeUpdated,
        [this](const Notification&) { QWidget::update(); });
    // The strip takes no presses itself: they reach the card, which starts
    // the drag. It only shows the open hand.
    dragHandleView_->setCursor(Qt::OpenHandCursor);
    dragHandleView_->hide();

    //: Kanban card menu
    const QString actionsTitle = tr("Card Actions");
    menuButton_->setAutoRaise(true);
    menuButton_->setIcon(QIcon::fromTheme(QStringLiteral("view-more-horizontal-symbolic"),
                                          QIcon::fromTheme(QStringLiteral("view-more"))));
    // An icon theme may have neither of the two names; the button then shows an ellipsis instead
    // of nothing.
    if (menuButton_->icon().isNull()) {
        menuButton_->setText(QStringLiteral("…"));
    }
    menuButton_->setToolTip(actionsTitle);
    menuButton_->setAccessibleName(actionsTitle);
    menuButton_->setFocusPolicy(Qt::NoFocus);
    setThemeColor(menuButton_, DynamicThemeColor::themeSecondaryText);
    menuButton_->hide();
    connect(menuButton_, &QToolButton::clicked, this, &KanbanCardView::showCardMenu);

    menuButton_->raise();
}

// Calls after the first change nothing and return false. The content goes in before the delegate
// is set, so a callback during that load cannot reach this card and be taken for an edit.
bool KanbanCardView::ensureEditor() {
    if (contentTextView_) {
        return false;
    }
    contentTextView_ = new KanbanCardTextView(this);
    contentTextView_->configureCardEditor();
    contentTextView_->setContent(card_.body.value_or(QString()));
    contentTextView_->setDelegate(this);
    contentTextView_->installEventFilter(this);
    // A height cached so far came from the plain-text estimate; the next measurement must ask the
    // real layout.
    measuredContentHeightCache_.reset();
    placeEditor();
    contentTextView_->show();
    // A new child widget is stacked above its older siblings, so the menu button has to be lifted
    // over the editor again.
    menuButton_->raise();
    return true;
}

// The editor is a child widget and is deleted by the QWidget destructor, after this class's own
// part is gone. Clearing its delegate here keeps late callbacks from reaching a half-destroyed
// card.
KanbanCardView::~KanbanCardView() {
    NotificationCenter::defaultCenter().removeObserver(this);
    if (contentTextView_) {
        contentTextView_->setDelegate(nullptr);
    }
}

// A missing body and an empty one count as equal, so going from one to the other reloads nothing.
// The result is true for a changed body even when there is no editor to load it into.
bool KanbanCardView::update(const KanbanCardModel& card) {
    const QString oldBody = card_.body.value_or(QString());
    const auto oldColor = card_.colorName;
    card_ = card;
    bool reloaded = false;
    if (const QString body = card.body.value_or(QString()); body != oldBody) {
        // Someone else changed the card: whoever types in it goes on where
        // they were.
        if (contentTextView_) {
            contentTextView_->showChangedText(body);
        }
        measuredContentHeightCache_.reset();
        reloaded = true;
    }
    if (card.colorName != oldColor) {
        QWidget::update();
    }
    return reloaded;
}

void KanbanCardView::focusEditor(bool selectingAll) {
    ensureEditor();
    if (window()) {
        contentTextView_->setFocus(Qt::OtherFocusReason);
    }
    if (selectingAll) {
        contentTextView_->setSelectedRange(Range{0, contentTextView_->string().size()});
    }
}

void KanbanCardView::prepareTextContainer(double width) {
    const double w = std::max(width, 1.0);
    TextContainer* container = contentTextView_ ? contentTextView_->textContainer() : nullptr;
    if (!container) {
        return;
    }
    // The width is set by hand here, so the container must stop following the view; otherwise the
    // view could overwrite the width that is being measured.
    container->setWidthTracksTextView(false);
    // A new width invalidates the whole layout; the same width keeps it.
    if (std::abs(container->size().width() - w) > 0.5) {
        // The height is unbounded so that the whole body is laid out, not just the part that fits
        // the card.
        container->setSize(QSizeF(w, std::numeric_limits<double>::max()));
    }
}

// The test is written as a negation so that a NaN width is also caught and gets the minimum
// height.
double KanbanCardView::measuredContentHeight(double width) {
    if (!(width > 0)) {
        return minimumContentHeight;
    }
    const double w = std::max(width, 1.0);
    // The comparison is with the width that was measured, not the one last asked for, so small
    // steps cannot add up. After measuring at 200, a request for 200.4 gets the cached height and
    // one for 200.6 measures again.
    if (measuredContentHeightCache_ && std::abs(measuredContentHeightCache_->first - w) <= 0.5) {
        return measuredContentHeightCache_->second;
    }
    if (!contentTextView_) {
        const double height = estimatedContentHeight(w);
        measuredContentHeightCache_ = std::pair(w, height);
        return height;
    }
    prepareTextContainer(w);
    LayoutManager* manager = contentTextView_->layoutManager();
    TextContainer* container = contentTextView_->textContainer();
    double used = 0;
    double line = minimumContentHeight;
    if (manager && container) {
        manager->ensureLayoutForTextContainer(container);
        used = manager->usedRectForTextContainer(container).height();
        line = manager->defaultLineHeightForFont(contentTextView_->baseFont);
    }
    // An empty body still gets one line of height. With 37.2 used and a line of 18 the result is
    // 38; rounding up keeps the last line from being cut.
    const double height = std::ceil(std::max(used, line));
    measuredContentHeightCache_ = std::pair(w, height);
    return height;
}

// Built anew for each use, so the check mark and the swatches match the card's colour and the
// appearance at that moment. The actions look up the delegate when they are triggered, not when
// the menu is made.
std::unique_ptr<QMenu> KanbanCardView::makeCardMenu() {
    auto menu = std::make_unique<QMenu>(this);
    //: Kanban card menu
    QAction* remove =
        menu->addAction(QIcon::fromTheme(QStringLiteral("edit-delete")), tr("Delete"));
    connect(remove, &QAction::triggered, this, [this] {
        if (delegate_) {
            delegate_->cardViewDidRequestDelete(this);
        }
    });
    menu->addSeparator();
    //: Kanban card menu
    QMenu* colors = menu->addMenu(tr("Set Color"));
    auto* group = new QActionGroup(colors);
    group->setExclusive(true);
    // The inner handler copies the colour because it runs after this function has returned. An
    // empty colour stands for none and equals the value of an uncoloured card, which is how No
    // Color gets its check mark.
    const auto addColorItem = [&](QAction* item, std::optional<KanbanCardSystemColor> color) {
        item->setCheckable(true);
        item->setChecked(card_.colorName == color);
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, color] { setCardColor(color); });
    };
    //: Kanban card color menu
    addColorItem(
        colors->addAction(QIcon::fromTheme(QStringLiteral("action-unavailable")), tr("No Color")),
        std::nullopt);
    colors->addSeparator();
    for (KanbanCardSystemColor color : kanbancolor::allCases) {
        QAction* item = colors->addAction(colorSwatch(color), kanbancolor::displayName(color));
        // The raw value identifies the item independently of its translated title.
        item->setData(QString(kanbancolor::rawValue(color)));
        addColorItem(item, color);
    }
    return menu;
}

void KanbanCardView::showCardMenu() {
    std::unique_ptr<QMenu> menu = makeCardMenu();
    // QRect::bottom() is the last row inside the rectangle: for a button 16 high it is 15, so the
    // menu opens at 17, just below the button.
    const QPoint below(menuButton_->rect().left(), menuButton_->rect().bottom() + 2);
    menu->exec(menuButton_->mapToGlobal(below));
}

void KanbanCardView::setCardColor(std::optional<KanbanCardSystemColor> color) {
    if (color == card_.colorName) {
        return;
    }
    // The model changes before the delegate is told, because the delegate receives just the view
    // and reads the new colour from its card.
    card_.colorName = color;
    QWidget::update();
    if (delegate_) {
        delegate_->cardViewDidUpdateCard(this);
    }
}

KanbanCardDragPayload KanbanCardView::dragPayload() const {
    return {standardizedPath(boardURL_),
            containerID_,
            card_.id,
            double(height()),
            card_.colorName,
            card_.body};
}

double KanbanCardView::estimatedContentHeight(double width) const {
    // The plain text wrapped in the editor's font, each line as high as one
    // line of the editor with its line spacing between lines.
    static const QFont font = KanbanCardTextView::cardFont();
    const QFontMetricsF metrics(font);
    const double lineHeight = metrics.ascent() + metrics.descent();
    int lines = 0;
    // Empty paragraphs are kept by the split, and each yields one line. For "a", a blank line and
    // "b" at a line height of 16 that makes 3 lines and 3 * 16 + 2 * 5 = 58.
    for (const QString& paragraph : card_.body.value_or(QString()).split(u'\n')) {
        QTextLayout layout(paragraph, font);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width decides where this line breaks, and so where the next createLine() starts;
            // it has to be set before the loop goes on.
            line.setLineWidth(width);
            ++lines;
        }
        layout.endLayout();
    }
    lines = std::max(lines, 1);
    return std::ceil(lines * lineHeight + (lines - 1) * KanbanCardTextView::lineSpacing);
}

// Loading content and painting attachments can also raise this callback; they are not edits and
// must not be reported as such.
void KanbanCardView::textDidChange(TextView*) {
    if (contentTextView_->isUpdatingContent() || contentTextView_->isPaintingAttachments()) {
        return;
    }
    contentTextView_->updateAttachmentLayout();
    contentTextView_->viewport()->update();
    // The id and colour are carried over from the old card, since the text is all the editor
    // supplies. The model and the cache are brought up to date before the delegate is called, so
    // it can measure the card right away.
    card_ = KanbanCardModel::fromText(contentTextView_->string(), card_.id, card_.colorName);
    measuredContentHeightCache_.reset();
    if (delegate_) {
        delegate_->cardViewDidUpdateCard(this);
    }
}

// While a character edit is still being processed the layout is left alone; textDidChange()
// updates it for typed text.
void KanbanCardView::textViewDidChangeSelection(TextView*) {
    if (contentTextView_->isUpdatingContent() || contentTextView_->isPaintingAttachments() ||
        contentTextView_->textStorage()->editedMask().testFlag(TextStorage::EditedCharacters)) {
        return;
    }
    contentTextView_->updateAttachmentLayout();
}

bool KanbanCardView::eventFilter(QObject* watched, QEvent* event) {
    // Markup shows around the carets while the card is edited and hides
    // when editing ends.
    if (watched == contentTextView_ &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const bool editing = event->type() == QEvent::FocusIn;
        // Rendering waits until the focus event has been delivered to the editor. Passing this
        // card as the context drops the call if the card is destroyed first.
        QTimer::singleShot(0, this, [this, editing] {
            contentTextView_->rerenderDocument(editing);
            contentTextView_->viewport()->update();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void KanbanCardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    kanbantile::paint(painter, rect(), kanbantile::cardColors(card_.colorName));
}

void KanbanCardView::resizeEvent(QResizeEvent*) {
    const int w = width();
    dragHandleView_->setGeometry(0, 0, w, dragStripHeight);
    // The button ends 10 pixels before the right edge: in a card 250 wide it covers x from 224 up
    // to 240.
    menuButton_->setGeometry(w - 26, 1, 16, 16);
    placeEditor();
}

void KanbanCardView::placeEditor() {
    if (!contentTextView_) {
        return;
    }
    const int inset = static_cast<int>(kanbantile::textInset);
    const int textWidth = std::max(width() - 2 * inset, 0);
    const int textHeight = std::max(height() - 2 * inset, 0);
    if (contentTextView_->geometry() != QRect(inset, inset, textWidth, textHeight)) {
        // The container gets its width before the editor is resized, so the resize finds the
        // layout width already in place.
        prepareTextContainer(textWidth);
        contentTextView_->setGeometry(inset, inset, textWidth, textHeight);
        contentTextView_->paintVisibleAttachments();
    }
}

void KanbanCardView::setHoverControlsVisible(bool visible) {
    dragHandleView_->setVisible(visible);
    menuButton_->setVisible(visible);
    if (visible) {
        menuButton_->raise();
    }
}

void KanbanCardView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    isMouseInside_ = true;
    setHoverControlsVisible(true);
}

void KanbanCardView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    isMouseInside_ = false;
    setHoverControlsVisible(false);
}

// The strip counts only while hovering has shown it. A press on it is accepted here, because the
// base class would ignore it and pass it to the parent.
void KanbanCardView::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    isDraggingFromHandle_ = event->button() == Qt::LeftButton && !dragHandleView_->isHidden() &&
                            dragHandleView_->geometry().contains(point);
    pressPosition_ = point;
    if (isDraggingFromHandle_) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void KanbanCardView::mouseMoveEvent(QMouseEvent* event) {
    if (!isDraggingFromHandle_ || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Shorter moves still count as a click. With a start distance of 10, a move of 6 across and 3
    // down adds up to 9 and starts nothing.
    if ((event->position().toPoint() - pressPosition_).manhattanLength() <
        QApplication::startDragDistance()) {
        return;
    }
    startDrag();
}

void KanbanCardView::mouseReleaseEvent(QMouseEvent* event) {
    isDraggingFromHandle_ = false;
    QWidget::mouseReleaseEvent(event);
}

void KanbanCardView::startDrag() {
    // Only one session per press.
    isDraggingFromHandle_ = false;
    // The payload is taken at this moment, so it holds the latest text, colour and height.
    startKanbanTileDrag(this, QString(KanbanCardDragPayload::pasteboardType),
                        dragPayload().pasteboardString().toUtf8(), pressPosition_);
}

} // namespace quillmar
