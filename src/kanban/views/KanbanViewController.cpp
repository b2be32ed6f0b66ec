/*
 * Joins the board controller to the widgets that show its board. Edits arrive from the column
 * views and the strip as delegate calls, are translated from views to ids and go to the
 * controller; the controller answers through the view interface, asking for reloads, overlays,
 * alerts or a card to be revealed. The board itself is held by the controller, so the layout and
 * the card search read it afresh on each call. The controller exists from construction but the
 * widgets only from loadView, which is why many methods first test whether the view is loaded.
 */
#include "kanban/views/KanbanViewController.h"

#include "kanban/views/KanbanBoardView.h"
#include "kanban/views/KanbanCardListScrollView.h"
#include "kanban/views/KanbanCardView.h"
#include "kanban/views/KanbanLockScreenAdapter.h"
#include "secret/views/SecretContentViewController.h"
#include "storage/FileModel.h"
#include "storage/Settings.h"
#include "theme/Alert.h"
#include "theme/DynamicThemeColor.h"
#include "theme/InterfaceFonts.h"
#include "theme/ThemeService.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace quillmar {

namespace {

using Collection = KanbanBoardCollectionView;

// The insets above and below the columns.
constexpr double verticalInsets = Collection::topInset + Collection::bottomInset;

void runKanbanAlert(const QString& message) {
    //: Secret content alert
    showAlert(QCoreApplication::translate("KanbanViewController", "Kanban"), message);
}

bool runDeleteContainerConfirmation(const QString& name) {
    QMessageBox alert;
    alert.setIcon(QMessageBox::Warning);
    //: Kanban delete board alert
    alert.setText(QCoreApplication::translate("KanbanViewController", "Delete Board?"));
    //: Kanban delete board alert
    alert.setInformativeText(
        QCoreApplication::translate("KanbanViewController",
                                    "\"%1\" contains cards. Delete it and all cards inside?")
            .arg(name));
    //: Alert button
    QPushButton* remove = alert.addButton(
        QCoreApplication::translate("KanbanViewController", "Delete"), QMessageBox::AcceptRole);
    //: Alert button
    alert.addButton(QCoreApplication::translate("KanbanViewController", "Cancel"),
                    QMessageBox::RejectRole);
    alert.exec();
    // The clicked button is compared because exec has no standard button to return for custom
    // ones. Closing the box with Escape counts as Cancel and gives false.
    return alert.clickedButton() == remove;
}

} // namespace

KanbanViewController::KanbanViewController(QObject* parent)
    : KanbanViewController(Environment(), parent) {}

// The controller is made from the member environment_, which is declared before controller_ and so
// is initialised first. The parameter has already been moved from at that point, and swapping the
// two members' declarations would break this.
KanbanViewController::KanbanViewController(Environment environment, QObject* parent)
    : ViewController(parent)
    , environment_(std::move(environment))
    , controller_(std::make_unique<KanbanBoardController>(environment_.board)) {
    // Callbacks the caller left empty get the built-in dialogs. The methods that call them later
    // do not test for an empty function, which would throw.
    if (!environment_.showKanbanAlert) {
        environment_.showKanbanAlert = runKanbanAlert;
    }
    if (!environment_.confirmDeleteContainer) {
        environment_.confirmDeleteContainer = runDeleteContainerConfirmation;
    }
    auto lockScreen = std::make_unique<SecretContentViewController>(
        SecretContentViewController::Environment{environment_.board.secrets.passwordMemory(), {}});
    // The plain pointer is taken before ownership moves to addChild; afterwards the local
    // unique_ptr is empty.
    lockScreen_ = lockScreen.get();
    addChild(std::move(lockScreen));
    controller_->setView(this);
}

KanbanViewController::~KanbanViewController() {
    // The controller is still alive during this body, so it loses its view first and cannot call
    // back into an object that is being torn down.
    controller_->setView(nullptr);
    // The adapter was built on the lock screen and the controller, so it goes while both still
    // exist.
    lockScreenAdapter_.reset();
    if (collectionView_) {
        // The strip is held here only by a plain pointer and is not destroyed by this body, so its
        // pointer back to this object has to be cleared.
        collectionView_->setBoardDropDelegate(nullptr);
    }
}

QWidget* KanbanViewController::loadView() {
    auto* root = new QWidget;
    root->resize(800, 600);
    // The strip, the status overlay and the lock screen all go into cell 0, 0, so they cover one
    // another at full size instead of sharing the space.
    auto* layout = new QGridLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);

    collectionScrollView_ = new KanbanBoardCollectionScrollView(root);
    collectionView_ = new KanbanBoardCollectionView;
    collectionView_->setBoardDropDelegate(this);
    collectionScrollView_->setWidget(collectionView_);
    // The viewport is watched rather than the scroll view because its size also changes when a
    // scroll bar appears or goes, and that is the area the columns have to fit.
    collectionScrollView_->viewport()->installEventFilter(this);
    layout->addWidget(collectionScrollView_, 0, 0);

    loadingOverlayView_ = new QWidget(root);
    loadingOverlayView_->setAutoFillBackground(true);
    auto* stack = new QVBoxLayout(loadingOverlayView_);
    stack->setSpacing(12);
    stack->setContentsMargins(24, 0, 24, 0);
    stack->addStretch();
    loadingIndicator_ = new QProgressBar;
    // An empty range turns the bar into a busy indicator without a percentage.
    loadingIndicator_->setRange(0, 0);
    loadingIndicator_->setTextVisible(false);
    loadingIndicator_->setMaximumWidth(120);
    stack->addWidget(loadingIndicator_, 0, Qt::AlignHCenter);
    loadingLabel_ = new QLabel;
    loadingLabel_->setAlignment(Qt::AlignCenter);
    loadingLabel_->setWordWrap(true);
    loadingLabel_->setFont(interfaceFont(Settings::interfaceFontOption(), 13, QFont::Normal));
    setThemeColor(loadingLabel_, DynamicThemeColor::themeSecondaryText);
    stack->addWidget(loadingLabel_);
    stack->addStretch();
    loadingOverlayView_->hide();
    layout->addWidget(loadingOverlayView_, 0, 0);

    // Added last, so the lock screen starts out above the strip and the overlay. showStatusOverlay
    // can still raise the overlay over it.
    layout->addWidget(lockScreen_->view(), 0, 0);
    return root;
}

void KanbanViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    lockScreenAdapter_ = std::make_unique<KanbanLockScreenAdapter>(*lockScreen_, *controller_);
    controller_->updateSecretContentView();
    // Reloads requested before the view existed returned without effect, so the columns are filled
    // here from what the controller already holds.
    reloadColumns();
}

void KanbanViewController::applyTheme() {
    ViewController::applyTheme();
    if (!isViewLoaded()) {
        return;
    }
    // The Window colour shows only on widgets that fill their own background. The overlay had this
    // switched on in loadView, the root gets it below.
    QPalette palette = loadingOverlayView_->palette();
    palette.setColor(QPalette::Window,
                     ThemeService::shared().color(ThemeColorKey::commonBackground));
    loadingOverlayView_->setPalette(palette);
    view()->setAutoFillBackground(true);
    QPalette rootPalette = view()->palette();
    rootPalette.setColor(QPalette::Window,
                         ThemeService::shared().color(ThemeColorKey::commonBackground));
    view()->setPalette(rootPalette);
    lockScreen_->applyTheme();
}

bool KanbanViewController::eventFilter(QObject* watched, QEvent* event) {
    if (collectionScrollView_ && watched == collectionScrollView_->viewport() &&
        event->type() == QEvent::Resize) {
        // The event is only observed: it still goes to the base class, and the viewport handles
        // its resize as usual.
        updateCollectionLayout();
    }
    return ViewController::eventFilter(watched, event);
}

// Gives the strip its total size and the columns their common item size. It has to run after
// anything that changes the visible area or the number of items; repeated calls with nothing
// changed do no work on the widgets.
void KanbanViewController::updateCollectionLayout() {
    if (!isViewLoaded() || !collectionView_) {
        return;
    }
    QSizeF visible = collectionScrollView_->viewport()->size();
    // A viewport without a size yet borrows the root view's, so the columns can be laid out before
    // the first resize arrives.
    if (visible.height() <= 0) {
        visible.setHeight(std::max(0, view()->height()));
    }
    if (visible.width() <= 0) {
        visible.setWidth(std::max(0, view()->width()));
    }
    const double itemHeight = visible.height() - verticalInsets;
    // A pane no taller than the two insets leaves no room for a column, so the previous sizes
    // stay.
    if (itemHeight <= 0) {
        return;
    }
    const qsizetype count = controller_->board().containers.size() + (showsAddColumnItem() ? 1 : 0);
    // The add item counts as a column here. Three columns plus that item make count 4: four
    // widths, three gaps and the left and right insets. With no items only the insets remain, as
    // the gap term would otherwise be negative.
    const double columns = double(count) * Collection::itemWidth + addedWidth +
                           (count > 0 ? double(count - 1) * Collection::itemSpacing : 0);
    // The strip is never narrower than the visible area, even when its columns would fit in less.
    const double contentWidth = std::max(visible.width(), columns);
    if (std::abs(collectionView_->width() - contentWidth) > sizeTolerance ||
        std::abs(collectionView_->height() - visible.height()) > sizeTolerance) {
        collectionView_->setGeometry(0, 0, int(std::ceil(contentWidth)), int(visible.height()));
    }
    const QSizeF itemSize(Collection::itemWidth, itemHeight);
    // The item size depends only on the visible height. Adding a column or widening the pane
    // therefore stops here and leaves the vertical scroll position alone, while a new height goes
    // on and returns it to the top.
    if (collectionView_->itemSize() == itemSize) {
        return;
    }
    collectionView_->setItemSize(itemSize);
    collectionScrollView_->verticalScrollBar()->setValue(0);
}

// --- Hosting ------------------------------------------------------------------------

const std::shared_ptr<FileModel>& KanbanViewController::fileModel() const {
    return controller_->fileModel();
}

void KanbanViewController::setFileModel(std::shared_ptr<FileModel> fileModel) {
    controller_->setFileModel(std::move(fileModel));
}

void KanbanViewController::setModifiedDate(std::optional<FileTime> date) {
    controller_->setModifiedDate(date);
}

void KanbanViewController::reloadBoard(bool force) {
    controller_->reloadBoard(force);
}

void KanbanViewController::open(std::shared_ptr<FileModel> fileModel,
                                std::optional<FileTime> date) {
    controller_->open(std::move(fileModel), date);
}

bool KanbanViewController::flushPendingCardSaves() {
    return controller_->flushPendingCardSaves();
}

QList<UnwrittenEdit> KanbanViewController::flushPendingCardSavesAtTermination() {
    return controller_->flushPendingCardSavesAtTermination();
}

bool KanbanViewController::hasPendingCardSaves() const {
    return controller_->hasPendingCardSaves();
}

bool KanbanViewController::isLoadingBoard() const {
    return controller_->isLoadingBoard();
}

bool KanbanViewController::packageChangedOnDisk() const {
    return controller_->packageChangedOnDisk();
}

// Takes the first target it finds: the visible widget that last had the keys, the first card of
// the first column with cards, or the first column itself. If the first column is empty and the
// second has two cards, the upper one of those is chosen.
void KanbanViewController::focusBoard() {
    if (!isViewLoaded() || !collectionView_) {
        return;
    }
    // The root remembers the last of its widgets that had the keys, even
    // after they went elsewhere in the window, until that widget is gone.
    if (QWidget* left = view()->focusWidget(); left && left->isVisible()) {
        left->setFocus(Qt::OtherFocusReason);
        return;
    }
    for (const KanbanContainerModel& container : controller_->board().containers) {
        if (!container.cards.isEmpty()) {
            revealCard(container.cards.front().id, false);
            return;
        }
    }
    // value(0) gives null for an empty list, so a board without columns leaves the focus where it
    // is.
    if (KanbanBoardView* column = collectionView_->columnViews().value(0)) {
        column->setFocus(Qt::OtherFocusReason);
    }
}

// --- Secret content -----------------------------------------------------------------

bool KanbanViewController::canToggleSecretContent() const {
    return controller_->canToggleSecretContent();
}

bool KanbanViewController::isSecretContent() const {
    return controller_->isSecretContent();
}

bool KanbanViewController::isSecretContentUnlocked() const {
    return controller_->isSecretContentUnlocked();
}

void KanbanViewController::setSecretContentEnabled(bool enabled) {
    controller_->setSecretContentEnabled(enabled);
}

bool KanbanViewController::lockSecretContent() {
    return controller_->lockSecretContent();
}

// --- What the controller asks of the views ------------------------------------------

void KanbanViewController::reloadColumns() {
    if (!isViewLoaded() || !collectionView_) {
        return;
    }
    collectionView_->reloadData();
    // Comes after the reload because a different number of columns changes the width of the strip.
    updateCollectionLayout();
}

// Scrolls a card into view and focuses it. True means the matter is settled: the card has the
// focus, or the board no longer holds it. False means that it could not be shown now, because the
// view is not loaded or the card is in the model but has no view yet.
bool KanbanViewController::revealCard(const QString& cardID, bool beginEditing) {
    if (!isViewLoaded() || !collectionView_) {
        return false;
    }
    const auto& containers = controller_->board().containers;
    qsizetype containerIndex = -1;
    // The break leaves only the inner loop; the test of containerIndex is what ends the outer one
    // after a match.
    for (qsizetype i = 0; i < containers.size() && containerIndex < 0; ++i) {
        for (const KanbanCardModel& card : containers[i].cards) {
            if (card.id == cardID) {
                containerIndex = i;
                break;
            }
        }
    }
    if (containerIndex < 0) {
        return true;
    }
    // The column comes to the middle of the strip.
    const QRectF frame = collectionView_->itemFrame(containerIndex);
    QScrollBar* horizontal = collectionScrollView_->horizontalScrollBar();
    // The scroll bar limits the value to its range, so columns near either end come only as close
    // to the middle as the strip allows. A column centred at 1000 in a viewport 600 wide asks for
    // 700.
    horizontal->setValue(
        int(frame.center().x() - collectionScrollView_->viewport()->width() / 2.0));
    // The index was found in the model, so it is checked against the column views, which may lag
    // behind.
    if (containerIndex >= collectionView_->columnViews().size()) {
        return false;
    }
    KanbanBoardView* column = collectionView_->columnViews()[containerIndex];
    for (KanbanCardView* cardView : column->cardViews()) {
        if (cardView->card().id == cardID) {
            // The column is laid out first because ensureWidgetVisible goes by the card's current
            // geometry, which is out of date for a card that was just added.
            column->layoutColumn();
            column->scrollView()->ensureWidgetVisible(cardView, 0, 0);
            cardView->focusEditor(beginEditing);
            return true;
        }
    }
    return false;
}

void KanbanViewController::showStatusOverlay(const QString& text, bool busy) {
    if (!isViewLoaded()) {
        return;
    }
    loadingLabel_->setText(text);
    // With busy false the overlay shows its text alone, for a state that is not progress.
    loadingIndicator_->setVisible(busy);
    loadingOverlayView_->show();
    // Raised on each call, since the lock screen was added after the overlay and would otherwise
    // cover it.
    loadingOverlayView_->raise();
}

void KanbanViewController::hideStatusOverlay() {
    if (isViewLoaded()) {
        loadingOverlayView_->hide();
    }
}

void KanbanViewController::secretContentStateChanged() {
    emit commandsChanged();
}

void KanbanViewController::showKanbanAlert(const QString& message) {
    environment_.showKanbanAlert(message);
}

bool KanbanViewController::confirmDeleteContainer(const QString& name) {
    return environment_.confirmDeleteContainer(name);
}

std::optional<KanbanBoardControllerView::PasswordEntry>
KanbanViewController::askForSecretContentPassword() {
    // Without a loaded view the dialog gets no parent window. Password and confirmation are handed
    // on as entered; they are not compared here.
    const auto entered =
        environment_.dialogs.askSecretContentPasswords(isViewLoaded() ? view()->window() : nullptr);
    if (!entered) {
        return std::nullopt;
    }
    return PasswordEntry{entered->password, entered->confirmation};
}

bool KanbanViewController::confirmTurnOffSecretContent() {
    return environment_.dialogs.confirmTurnOffSecretContent(isViewLoaded() ? view()->window()
                                                                           : nullptr);
}

// --- Edits of the columns and cards -------------------------------------------------

void KanbanViewController::deleteContainer(KanbanBoardView* column) {
    // The controller knows columns by id and not by view, so this and the edits below read the id
    // from the column at the moment of the call.
    controller_->deleteContainer(column->board().id);
}

void KanbanViewController::addCard(KanbanBoardView* column) {
    controller_->addCard(column->board().id);
}

void KanbanViewController::renameContainer(KanbanBoardView* column, const QString& name) {
    controller_->renameContainer(column->board().id, name);
}

void KanbanViewController::updateCard(const KanbanCardModel& card, KanbanBoardView* column) {
    controller_->updateCard(card, column->board().id);
}

void KanbanViewController::moveCard(const KanbanCardDragPayload& payload, KanbanBoardView* column,
                                    qsizetype index) {
    controller_->moveCard(payload, column->board().id, index);
}

void KanbanViewController::deleteCard(const QString& cardID, KanbanBoardView* column) {
    controller_->deleteCard(cardID, column->board().id);
}

// --- The strip ----------------------------------------------------------------------

QUrl KanbanViewController::packageURL() const {
    const auto& model = controller_->fileModel();
    // A board without a file model gives an empty URL, so callers have to expect one.
    return model ? model->url() : QUrl();
}

const KanbanBoardModel& KanbanViewController::board() const {
    return controller_->board();
}

bool KanbanViewController::showsAddColumnItem() const {
    return controller_->showsAddColumnItem();
}

void KanbanViewController::moveContainer(const QString& containerID, qsizetype dropIndex) {
    controller_->moveContainer(containerID, dropIndex);
}

void KanbanViewController::addContainerFromPlaceholder() {
    controller_->addContainer();
}

} // namespace quillmar
