/*
 * Runs a search panel laid over a window. Typing goes from the search field to reloadResults(),
 * which fills the model, selects the first row and lays the cards out; key presses are caught by
 * eventFilter() and turned into selection moves, opening or closing by handleKey(). The view is
 * built on the first show() and kept: dismiss() merely takes the overlay off its window. Whether
 * the overlay has a parent is therefore the state that isShowing() reads. Most methods use the
 * widgets directly, so the view has to be loaded before they are called.
 */
#include "app/shell/OpenAnythingController.h"

#include "app/shell/OpenAnythingCell.h"
#include "app/shell/OpenAnythingDelegate.h"
#include "app/shell/OpenAnythingGlassCard.h"
#include "app/shell/OpenAnythingLayout.h"
#include "app/shell/OpenAnythingOverlayView.h"
#include "app/shell/OpenAnythingResultModel.h"
#include "app/shell/OpenAnythingResults.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NotificationCenter.h"
#include "storage/FileModel.h"
#include "storage/ItemNames.h"
#include "storage/Notifications.h"
#include "storage/Settings.h"
#include "storage/SourceService.h"
#include "theme/DynamicThemeColor.h"
#include "theme/FileViewerReveal.h"
#include "theme/InterfaceFonts.h"
#include "theme/NoFocusRingTextField.h"
#include "theme/TemplateImageView.h"
#include "theme/ThemeService.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

namespace quillmar {

namespace {

// The font setting is read on each call, so running applyFonts() again is enough to pick up a
// changed setting.
QFont panelFont(double size, QFont::Weight weight) {
    return interfaceFont(Settings::interfaceFontOption(), size, weight);
}

// The return glyph "↵" as a template image the size of its ink, the ink
// centred. Drawn at twice the resolution for sharp edges.
TemplateImage returnHintImage(const QFont& font) {
    const QString glyph(QChar(0x21B5));
    // The ink rectangle is relative to the baseline origin, so its top is usually negative.
    // Subtracting left and top below puts the ink itself in the middle: ink at (1.5, -9) sized
    // 12.4 by 8 gives an image of 13 by 8 and a drawing point of (-1.2, 9).
    const QRectF ink = QFontMetricsF(font).tightBoundingRect(glyph);
    const QSizeF size(std::ceil(ink.width()), std::ceil(ink.height()));
    // A glyph without ink would need an image of no size, which cannot be painted on.
    if (size.isEmpty()) {
        return {};
    }
    constexpr qreal scale = 2;
    QImage image((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is created, so that drawing uses logical units while the image holds
    // twice as many pixels each way.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF((size.width() - ink.width()) * 0.5 - ink.left(),
                             (size.height() - ink.height()) * 0.5 - ink.top()),
                     glyph);
    // The painter has to let go of the image before the image is moved out.
    painter.end();
    return TemplateImage(std::move(image));
}

} // namespace

OpenAnythingController::OpenAnythingController(QObject* parent)
    : ViewController(parent)
    , revealFile_(revealInFileViewer) {}

// The observers added in viewDidLoad() are registered under this pointer, and one of them captures
// it, so they must be gone before the object is.
OpenAnythingController::~OpenAnythingController() {
    NotificationCenter::defaultCenter().removeObserver(this);
}

void OpenAnythingController::setFileRevealer(std::function<void(const QUrl&)> revealer) {
    revealFile_ = std::move(revealer);
}

// Before the view is loaded there is no model; a shared empty list lets callers ask for the size
// at any time and keeps the returned reference valid.
const QList<OpenAnythingItem>& OpenAnythingController::source() const {
    static const QList<OpenAnythingItem> none;
    return model_ ? model_->items() : none;
}

QWidget* OpenAnythingController::loadView() {
    overlay_ = new OpenAnythingOverlayView;
    // The overlay's callbacks hold a guarded pointer, so a resize or a dismissal that comes after
    // the controller is destroyed does nothing.
    QPointer<OpenAnythingController> self(this);
    overlay_->onResize = [self] {
        if (self) {
            self->layoutPanel();
        }
    };
    overlay_->onDismiss = [self] {
        if (self) {
            self->dismiss(true);
        }
    };
    searchCard_ = new OpenAnythingGlassCard(std::nullopt, overlay_);
    resultsCard_ = new OpenAnythingGlassCard(22, overlay_);
    setUpSearchCard();
    setUpResultsCard();
    return overlay_;
}

void OpenAnythingController::setUpSearchCard() {
    QWidget* content = searchCard_->content();
    searchIcon_ = new TemplateImageView(content);
    searchIcon_->setScalesImage(true);
    searchField_ = new NoFocusRingTextField(content);
    returnHint_ = new TemplateImageView(content);

    //: Open Anything search field placeholder
    const QString title = tr("Open Anything");
    searchField_->setPlaceholderText(title);
    searchField_->setAccessibleName(title);
    searchField_->setFrame(false);
    QPalette palette = searchField_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    searchField_->setPalette(palette);
    searchField_->installEventFilter(this);
    // textEdited reports typing by the user but not setText() or clear(). That is why show()
    // reloads the list itself, and why completing a name with Tab leaves the list and its
    // selection as they are.
    connect(searchField_, &QLineEdit::textEdited, this, [this] { reloadResults(); });
}

void OpenAnythingController::setUpResultsCard() {
    QWidget* content = resultsCard_->content();
    sectionLabel_ = new QLabel(content);
    //: Open Anything keyboard hint
    keyboardHint_ = new QLabel(tr("↑↓ Navigate     ⇥ Complete     ↵ Open"), content);
    emptyLabel_ = new QLabel(content);
    emptyLabel_->setAlignment(Qt::AlignCenter);
    emptyLabel_->setWordWrap(true);

    resultTable_ = new QListView(content);
    model_ = new OpenAnythingResultModel(this);
    cell_ = new OpenAnythingCell(this);
    resultTable_->setModel(model_);
    resultTable_->setItemDelegate(cell_);
    resultTable_->setFrameShape(QFrame::NoFrame);
    resultTable_->setSelectionMode(QAbstractItemView::SingleSelection);
    resultTable_->setSpacing(0);
    resultTable_->setUniformItemSizes(true);
    resultTable_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    resultTable_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    resultTable_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The keyboard stays in the search field; the controller moves the selection.
    resultTable_->setFocusPolicy(Qt::NoFocus);
    resultTable_->setAutoFillBackground(false);
    resultTable_->viewport()->setAutoFillBackground(false);
    resultTable_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    connect(resultTable_, &QListView::doubleClicked, this,
            [this](const QModelIndex& index) { openClickedResult(index.row()); });

    resultMenu_ = new QMenu(resultTable_);
    resultTable_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(resultTable_, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        const QModelIndex index = resultTable_->indexAt(point);
        // A click below the last row finds no valid index and is passed on as no row, so that the
        // menu can fall back to the selected one.
        menuNeedsUpdate(index.isValid() ? std::optional(index.row()) : std::nullopt);
        // The menu stays empty when there is no row to act on, and is then not opened.
        if (!resultMenu_->isEmpty()) {
            resultMenu_->popup(resultTable_->viewport()->mapToGlobal(point));
        }
    });
}

void OpenAnythingController::viewDidLoad() {
    applyFonts();
    NotificationCenter::defaultCenter().addObserver(
        this, notifications::settingsChanged, [this](const Notification&) { settingsDidChange(); });
    // The search lists what the sidebar lists: after each change the sidebar
    // follows, the next search lists the folders afresh.
    NotificationCenter::defaultCenter().addObserver(
        this, notifications::sourceListUpdated,
        [](const Notification&) { SourceService::shared().forgetFolderContents(); });
    ViewController::viewDidLoad();
}

bool OpenAnythingController::isShowing() const {
    return isViewLoaded() && overlay_ && overlay_->parentWidget() != nullptr;
}

// The order matters. view() creates the overlay on first use, and the focused widget is noted
// before the search field takes over. Changing the parent hides a widget, so overlay_->show() has
// to follow setParent(). The list is rebuilt once the overlay has its final size, because
// reloadResults() ends with a layout.
void OpenAnythingController::show(QWidget* window) {
    if (isShowing() || window == nullptr) {
        return;
    }
    view();
    previousFirstResponder_ = window->focusWidget();
    overlay_->setParent(window);
    overlay_->setGeometry(window->rect());
    overlay_->show();
    overlay_->raise();

    searchField_->clear();
    reloadResults();
    searchField_->setFocus(Qt::OtherFocusReason);
    applyFieldEditorColors();
}

void OpenAnythingController::dismiss(bool restoringFocus) {
    if (!isShowing()) {
        return;
    }
    // Read before the overlay loses its parent; afterwards window() would return the overlay
    // itself.
    QWidget* window = overlay_->window();
    bool focusWasInPanel = false;
    QWidget* focused = window->focusWidget();
    if (focused && (focused == overlay_ || overlay_->isAncestorOf(focused))) {
        // Cleared before hiding, since Qt hands the focus of a widget being hidden on to the next
        // one in the chain.
        focused->clearFocus();
        focusWasInPanel = true;
    }
    overlay_->hide();
    overlay_->setParent(nullptr);
    // The member is emptied whether or not the focus goes back, so a later dismissal cannot use a
    // widget remembered from this one. The guarded pointer turns null if that widget has been
    // deleted.
    const QPointer<QWidget> previous = previousFirstResponder_;
    previousFirstResponder_.clear();

    if (focusWasInPanel && restoringFocus && previous && previous->window() == window &&
        previous->isVisibleTo(window)) {
        previous->setFocus(Qt::OtherFocusReason);
    }
}

void OpenAnythingController::reloadResults() {
    if (!isViewLoaded()) {
        return;
    }
    // Text of spaces alone trims to nothing and so lists the recent items.
    const QString text = searchField_->text().trimmed();
    isShowingRecents_ = text.isEmpty();
    model_->setItems(OpenAnythingResults::rows(text));
    if (isShowingRecents_) {
        //: Open Anything section title
        sectionLabel_->setText(tr("Recent notes"));
        //: Open Anything empty state
        emptyLabel_->setText(tr("Your recently opened notes will appear here."));
    } else {
        //: Open Anything section title
        sectionLabel_->setText(tr("Suggestions"));
        //: Open Anything empty state: search found nothing
        emptyLabel_->setText(tr("No matching notes"));
    }
    const bool empty = source().isEmpty();
    emptyLabel_->setVisible(empty);
    resultTable_->setVisible(!empty);
    keyboardHint_->setVisible(!empty);
    resultTable_->setAccessibleName(sectionLabel_->text());
    if (empty) {
        deselectAll();
    } else {
        selectRow(0);
    }
    // Comes last, because the layout depends on the number of rows and on the label texts set
    // above.
    layoutPanel();
}

// The row must exist in the model. One call sets both the current index and the selection, so the
// two stay on the same row.
void OpenAnythingController::selectRow(int row) {
    const QModelIndex index = model_->index(row);
    resultTable_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    resultTable_->scrollTo(index);
}

void OpenAnythingController::deselectAll() {
    resultTable_->selectionModel()->clearSelection();
    // Clearing the selection leaves the current index in place, so it is reset separately;
    // NoUpdate keeps this from selecting anything.
    resultTable_->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

// The table allows a single selection, so the first index is the whole of it. Gives -1 before the
// table exists, too.
int OpenAnythingController::selectedRow() const {
    if (!resultTable_) {
        return -1;
    }
    const QModelIndexList selected = resultTable_->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

// A panel key passes here twice. Accepting the ShortcutOverride makes Qt deliver it as a normal
// KeyPress instead of firing a shortcut, and that KeyPress then reaches handleKey(). Returning
// true there keeps it from the field, so Tab does not move the focus away.
bool OpenAnythingController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == searchField_) {
        const auto* key =
            event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress
                ? static_cast<QKeyEvent*>(event)
                : nullptr;
        if (key && event->type() == QEvent::ShortcutOverride && isPanelKey(key->key())) {
            // These keys belong to the panel, not to window shortcuts.
            event->accept();
            return true;
        }
        if (key && event->type() == QEvent::KeyPress && handleKey(key->key())) {
            return true;
        }
        if (event->type() == QEvent::FocusIn) {
            applyFieldEditorColors();
        }
    }
    return ViewController::eventFilter(watched, event);
}

// Has to list the same keys as the switch in handleKey(). A key handled there but missing here
// could be taken by a window shortcut first.
bool OpenAnythingController::isPanelKey(int key) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

bool OpenAnythingController::handleKey(int key) {
    const int rows = static_cast<int>(source().size());
    const int selected = selectedRow();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (selected >= 0 && selected < rows) {
            open(source().at(selected));
        } else {
            QApplication::beep();
        }
        return true;
    case Qt::Key_Up: {
        // Stops at the top without wrapping: row 0 stays at 0, and no selection goes to row 0.
        const int row = selected < 0 ? 0 : std::max(selected - 1, 0);
        if (row < rows) {
            selectRow(row);
        } else {
            deselectAll();
        }
        return true;
    }
    case Qt::Key_Down:
        if (rows == 0) {
            deselectAll();
        } else {
            // No selection is -1, so the first Down lands on row 0. With 5 rows, row 4 gives
            // min(5, 4) and stays at 4.
            selectRow(std::min(selected + 1, rows - 1));
        }
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (selected >= 0 && selected < rows) {
            searchField_->setText(source().at(selected).name);
            searchField_->setFocus(Qt::OtherFocusReason);
            searchField_->setCursorPosition(static_cast<int>(searchField_->text().size()));
        }
        // Counts as handled even with nothing to complete, so the focus remains in the field.
        return true;
    case Qt::Key_Escape:
        dismiss(true);
        return true;
    default:
        return false;
    }
}

// The item may be a reference into the model's list or to contextItem_, so nothing before the
// delegate call may change either; dismiss() touches neither. The panel closes without giving the
// focus back, which leaves the delegate free to place it. An item that holds no file just closes
// the panel.
void OpenAnythingController::open(const OpenAnythingItem& item) {
    dismiss(false);
    const auto* file = std::get_if<std::shared_ptr<FileModel>>(&item.item);
    if (delegate_ && file) {
        delegate_->openAnythingDidChoose(*file);
    }
}

void OpenAnythingController::openClickedResult(int row) {
    if (row >= 0 && row < source().size()) {
        open(source().at(row));
    }
}

void OpenAnythingController::menuNeedsUpdate(std::optional<int> clickedRow) {
    resultMenu_->clear();
    // With no clicked row and no selection this is -1, which leaves the menu empty and forgets the
    // earlier context item.
    const int row = clickedRow.value_or(selectedRow());
    if (row < 0 || row >= source().size()) {
        contextItem_.reset();
        return;
    }
    // A copy, so the actions still act on the item that was clicked if the list is rebuilt while
    // the menu is open.
    contextItem_ = source().at(row);
    //: Opens a note
    connect(resultMenu_->addAction(tr("Open")), &QAction::triggered, this, [this] {
        if (contextItem_) {
            open(*contextItem_);
        }
    });
    //: Open Anything result menu
    connect(resultMenu_->addAction(tr("Show in File Manager")), &QAction::triggered, this, [this] {
        if (!contextItem_) {
            return;
        }
        if (const auto* file = std::get_if<std::shared_ptr<FileModel>>(&contextItem_->item)) {
            revealFile_((*file)->url());
        }
    });
    // Search results are not drawn from the recent list, so the removal is offered for recents
    // alone.
    if (isShowingRecents_) {
        resultMenu_->addSeparator();
        //: Open Anything result menu
        connect(resultMenu_->addAction(tr("Remove from Recents")), &QAction::triggered, this,
                [this] { removeContextItemFromRecents(); });
    }
}

void OpenAnythingController::removeContextItemFromRecents() {
    if (!contextItem_) {
        return;
    }
    const auto* file = std::get_if<std::shared_ptr<FileModel>>(&contextItem_->item);
    if (!file) {
        return;
    }
    // Noted before the reload, which selects row 0. The selection returns to the same position
    // rather than the same item: with row 4 of 5 selected, one row fewer gives min(4, 3) = 3. When
    // the last remaining item goes, min(0, -1) = -1 and nothing is selected.
    const int remembered = selectedRow();
    // The recent list is addressed by standardized path, so the file's URL is converted first.
    Settings::removeRecentlyOpenedItem(standardizedPath((*file)->url()));
    reloadResults();
    const int row = std::min(remembered, static_cast<int>(source().size()) - 1);
    if (row >= 0) {
        selectRow(row);
    } else {
        deselectAll();
    }
}

// The work is handed to the main thread, as widgets may be used nowhere else. The controller may
// be gone by the time it runs, hence the guarded pointer and the check inside.
void OpenAnythingController::settingsDidChange() {
    QPointer<OpenAnythingController> self(this);
    dispatch::runOnMainThread([self] {
        if (!self || !self->isViewLoaded()) {
            return;
        }
        self->applyFonts();
        // Read before the model reloads, so that the row can be selected again if the list still
        // reaches that far.
        const int selected = self->selectedRow();
        self->model_->reload();
        if (selected >= 0 && selected < self->source().size()) {
            self->selectRow(selected);
        } else {
            self->deselectAll();
        }
        self->layoutPanel();
    });
}

// Uses the same title and location fonts that applyFonts() gives the cell. The two places have to
// change together, or the row height no longer fits the text.
qreal OpenAnythingController::resultRowHeight() const {
    return OpenAnythingLayout::resultRowHeight(panelFont(14, QFont::Medium),
                                               panelFont(11, QFont::Normal));
}

// Needs a loaded view. It changes sizes that layoutPanel() reads, such as the cell's row height
// and the icon side, but does not lay out itself, so a visible panel needs layoutPanel()
// afterwards.
void OpenAnythingController::applyFonts() {
    searchField_->setFont(panelFont(23, QFont::Normal));
    returnHint_->setImage(returnHintImage(panelFont(19, QFont::Normal)));
    sectionLabel_->setFont(panelFont(11, QFont::DemiBold));
    keyboardHint_->setFont(panelFont(10, QFont::Medium));
    emptyLabel_->setFont(panelFont(13, QFont::Normal));

    // The icon takes its size from the resolved font, so it follows the interface font. A font of
    // 24 points gives an icon box of 26.
    const qreal iconPoints = panelFont(24, QFont::Normal).pointSizeF();
    searchIconSide_ = std::ceil(iconPoints + 2);
    searchIcon_->setImage(TemplateImage::fromSvg(QStringLiteral(":/icons/magnifyingglass.svg"),
                                                 QSizeF(iconPoints, iconPoints)));

    cell_->setFonts(panelFont(14, QFont::Medium), panelFont(11, QFont::Normal), resultRowHeight());
    restylePlaceholder();
}

void OpenAnythingController::restylePlaceholder() {
    // The placeholder is drawn in the field's own font.
    QPalette palette = searchField_->palette();
    // Changes one role of the current palette, which keeps the transparent base from
    // setUpSearchCard(). The palette stores a fixed colour, so applyTheme() has to call this again
    // after a theme change.
    palette.setColor(QPalette::PlaceholderText,
                     resolvedColor(DynamicThemeColor::themeTertiaryText));
    searchField_->setPalette(palette);
}

void OpenAnythingController::layoutPanel() {
    if (!isViewLoaded() || !overlay_) {
        return;
    }
    QRectF bounds(overlay_->rect());
    // Keep the cards clear of the tool bar: only the central area counts.
    if (const auto* window = qobject_cast<QMainWindow*>(overlay_->parentWidget());
        window && window->centralWidget()) {
        const QWidget* central = window->centralWidget();
        // Both rectangles are in window coordinates, as the overlay fills the window from its
        // corner. In a window of 1000 by 700 whose central widget starts at y = 50 and reaches the
        // bottom, the cards get 1000 by 650 from y = 50, while overlayHeight stays 700.
        bounds &= QRectF(QRect(central->mapTo(window, QPoint(0, 0)), central->size()));
    }
    OpenAnythingLayout::PanelInput input;
    input.overlayHeight = overlay_->height();
    input.bounds = bounds;
    input.searchFieldHeight = searchField_->sizeHint().height();
    input.sectionLabelHeight = sectionLabel_->sizeHint().height();
    input.keyboardHintHeight = keyboardHint_->sizeHint().height();
    input.rowHeight = cell_->rowHeight();
    input.rowCount = source().size();
    input.searchIconSide = searchIconSide_;
    input.returnHintImageSize = returnHint_->image().size();
    // At most two lines.
    input.emptyLabelHeight = [label = emptyLabel_](qreal width) {
        const qreal twoLines = 2 * QFontMetricsF(label->font()).lineSpacing();
        // Passed as a function because the label's width is decided inside the layout. With a line
        // spacing of 16.4, two lines make 32.8 and the height is capped at 33.
        return std::min<qreal>(label->heightForWidth(static_cast<int>(width)), std::ceil(twoLines));
    };
    const auto frames = OpenAnythingLayout::panel(input);

    // Widget geometry is relative to the parent: the two cards are placed within the overlay, the
    // other widgets within the content of their card.
    searchCard_->setGeometry(frames.searchCard.toRect());
    resultsCard_->setGeometry(frames.resultsCard.toRect());
    resultsCard_->setVisible(!frames.resultsCardHidden);
    searchIcon_->setGeometry(frames.searchIcon.toRect());
    returnHint_->setGeometry(frames.returnHint.toRect());
    searchField_->setGeometry(frames.searchField.toRect());
    sectionLabel_->setGeometry(frames.sectionLabel.toRect());
    keyboardHint_->setGeometry(frames.keyboardHint.toRect());
    resultTable_->setGeometry(frames.scrollView.toRect());
    emptyLabel_->setGeometry(frames.emptyLabel.toRect());
}

// Does nothing of its own until the view is loaded, since the widgets coloured here do not exist
// earlier.
void OpenAnythingController::applyTheme() {
    ViewController::applyTheme();
    if (!isViewLoaded() || !overlay_) {
        return;
    }
    overlay_->setAutoFillBackground(false);
    // The dimming layer is black at 18 percent opacity in a dark theme and 8 percent in a light
    // one.
    overlay_->setDimColor(QColor::fromRgbF(0, 0, 0, isDarkThemeActive() ? 0.18 : 0.08));
    searchCard_->applyColors();
    resultsCard_->applyColors();
    searchIcon_->setContentTintColor(resolvedColor(DynamicThemeColor::themeSecondaryText));
    returnHint_->setContentTintColor(resolvedColor(DynamicThemeColor::themeTertiaryText));
    setThemeColor(keyboardHint_, DynamicThemeColor::themeTertiaryText);
    setThemeColor(sectionLabel_, DynamicThemeColor::themeSecondaryText);
    setThemeColor(emptyLabel_, DynamicThemeColor::themeSecondaryText);
    restylePlaceholder();
    applyFieldEditorColors();
    // The rows look up their colours while painting, so a repaint recolours them without touching
    // the model or the selection.
    resultTable_->viewport()->update();
}

void OpenAnythingController::applyFieldEditorColors() {
    // The caret is drawn in the text colour.
    setThemeColor(searchField_, DynamicThemeColor::themeText);
}

} // namespace quillmar
