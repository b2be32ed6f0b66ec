/*
 * Runs a find and replace bar against whichever ContentFinder the target provider currently
 * returns. Buttons, menu items and keys become action tags; a tag either changes what the bar
 * shows or is passed to the finder, and the finder's match count and current match flow back
 * through updateStatus. updateTarget has to run before actions have an effect, since they do
 * nothing or beep without a target. The find view and the replace row are separate widgets that
 * start out owned here and pass to the toolbar item and to the finder's host view once placed, so
 * the controller keeps following them through event filters and plain references.
 */
#include "sidebar/views/ContentFindController.h"

#include "sidebar/views/FindIcons.h"
#include "sidebar/views/FindPasteboard.h"
#include "sidebar/views/FindStatus.h"
#include "sidebar/views/FindToolbarItem.h"
#include "sidebar/views/SidebarSearchControlsView.h"
#include "storage/Settings.h"
#include "theme/DynamicThemeColor.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <cmath>

namespace quillmar {
namespace {

// The desktop's "system red" of error texts.
const QColor ErrorRed(255, 59, 48);

} // namespace

ContentFindController::ContentFindController(QObject* parent)
    : QObject(parent)
    , ownedFindView_(std::make_unique<FindToolbarView>())
    , findView_(ownedFindView_.get()) {
    connect(findView_->searchButton(), &QToolButton::clicked, this,
            [this] { performFindAction(ShowFindInterface); });
    connect(findView_->closeButton(), &QToolButton::clicked, this,
            [this] { performFindAction(HideFindInterface); });
    connect(findView_->menuButton(), &QToolButton::clicked, this, [this] { showMenu(); });
    FindField* field = findView_->field();
    findFieldObject_ = field;
    field->installEventFilter(this);
    // textEdited fires for typing but not for setText, so filling the field from code neither
    // writes the pasteboard nor starts a search by itself.
    connect(field, &QLineEdit::textEdited, this, [this](const QString& text) {
        FindPasteboard::setText(text);
        performSearch(true);
    });
    findView_->installEventFilter(this);

    // The bar starts from the sidebar's stored options and never writes them
    // back: a change here lasts as long as this bar.
    SidebarSearchControlsView* options = findView_->optionsView();
    options->setOptions(Settings::sidebarSearchOptions());
    options->onChange = [this](NoteSearchOptions) { performSearch(true); };

    buildReplaceRow();
}

ContentFindController::~ContentFindController() {
    // The filters are removed by hand because the watched widgets belong to others.
    if (contentView_)
        contentView_->removeEventFilter(this);
    if (replaceHost_)
        replaceHost_->removeEventFilter(this);
    // A placed row may live in a host that outlives us.
    if (!unplacedReplaceRow_)
        delete replaceRow_;
}

void ContentFindController::buildReplaceRow() {
    // The row is built without a parent, so this pointer owns it until setReplaceVisible places it
    // in a host.
    unplacedReplaceRow_ = std::make_unique<SidebarSearchView>();
    replaceRow_ = unplacedReplaceRow_.get();
    QWidget* content = replaceRow_->content();

    auto* icon = new QLabel(content);
    icon->setPixmap(find_icons::tinted(QStringLiteral("arrow.2.squarepath"), 12,
                                       resolvedColor(DynamicThemeColor::themeSecondaryText))
                        .pixmap(12, 12));
    //: Find field placeholder
    replaceField_ = new FindField(tr("Replace"), content);
    replaceFieldObject_ = replaceField_.data();
    replaceField_->installEventFilter(this);

    const auto makeButton = [this](const QString& title, const QString& label, int tag) {
        auto* button = new SidebarSearchOptionButton;
        button->setToggleTitle(title);
        button->setToolTip(label);
        button->setAccessibleName(label);
        button->updateAppearance();
        const QFontMetrics metrics(button->font());
        // The button is 12 pixels wider than its title: a title 23 pixels wide gives a button of
        // 35.
        button->setFixedSize(int(std::ceil(metrics.horizontalAdvance(title) + 12)), 20);
        connect(button, &QAbstractButton::clicked, this, [this, tag] { performFindAction(tag); });
        return button;
    };
    //: Find field button
    replaceButton_ = makeButton(tr("Replace"), tr("Replace"), ReplaceAndFind);
    //: Find field button: replace all matches
    const QString all = tr("All");
    //: Find field button
    replaceAllButton_ = makeButton(all, tr("Replace All"), ReplaceAll);

    auto* accessory = new QWidget;
    auto* layout = new QHBoxLayout(accessory);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(replaceButton_);
    layout->addWidget(replaceAllButton_);
    replaceRow_->setAccessoryView(accessory);
    replaceRow_->setFixedHeight(ReplaceRowHeight);
    replaceRow_->hide();
    replaceRow_->applyTheme();
    // Brings the new buttons in line with the current match count; with no matches they start
    // disabled.
    updateStatus();
}

void ContentFindController::setContentView(QWidget* view) {
    // Dropping the old view also ends frame observation, so observeContentFrame has to be called
    // again for the new one.
    if (contentView_ && observesContentFrame_)
        contentView_->removeEventFilter(this);
    observesContentFrame_ = false;
    contentView_ = view;
}

void ContentFindController::observeContentFrame() {
    if (!contentView_)
        return;
    // The flag keeps repeated calls from installing the filter again, while the width is still
    // refreshed on each call.
    if (!observesContentFrame_)
        contentView_->installEventFilter(this);
    observesContentFrame_ = true;
    updateFieldWidth();
}

void ContentFindController::updateFieldWidth() {
    if (!contentView_)
        return;
    const int width = findFieldAreaWidth(contentView_->width());
    if (findView_->fieldAreaWidth() != width)
        findView_->setFieldAreaWidth(width);
}

// Created on first use. The item takes ownership of the find view at that moment, and findView_
// goes on pointing to it.
FindToolbarItem* ContentFindController::toolbarItem() {
    if (!toolbarItem_) {
        toolbarItem_ = new FindToolbarItem(this);
        toolbarItem_->setDefaultWidget(ownedFindView_.release());
        //: Toolbar
        toolbarItem_->setText(tr("Find"));
        toolbarItem_->setPriority(QAction::HighPriority);
        // The guarded pointer turns a late validation call into a no-op once the controller is
        // gone.
        toolbarItem_->onValidate = [self = QPointer<ContentFindController>(this)] {
            if (self)
                self->refreshAvailability();
        };
    }
    return toolbarItem_;
}

bool ContentFindController::isReplaceRowShown() const {
    // Asks isHidden rather than isVisible, so a placed row still counts as shown while its window
    // is not on screen. A row without a parent has not been placed yet.
    return replaceRow_ && replaceRow_->parentWidget() && !replaceRow_->isHidden();
}

// The find view is placed in a window (a toolbar), not standing on its own.
bool ContentFindController::isInWindow() const {
    // A widget without a parent window is its own window().
    return findView_->window() != findView_;
}

bool ContentFindController::isEditing(const FindField* field) const {
    return field && field->hasFocus();
}

// --- Following the shown document -----------------------------------------------------------

void ContentFindController::updateTarget() {
    ContentFinder* next = targetProvider ? targetProvider() : nullptr;
    ContentFinder* old = target_;
    if (next != old) {
        // The row is taken down while target_ is still the old finder, because hiding it resets
        // that finder's top overlay height. Switching documents therefore closes the replace row
        // even when the find bar stays open.
        setReplaceVisible(false);
        if (old)
            old->endFinding();
        target_ = next;
        if (next) {
            // Matches can change without an action from this bar, so the finder reports back here.
            // The guarded pointer covers a finder that outlives the controller.
            next->onMatchesChange = [self = QPointer<ContentFindController>(this)] {
                if (self)
                    self->updateStatus();
            };
            if (next->canFind() && findView_->isExpanded()) {
                // The open bar shows the old query's matches in the new document at once.
                next->beginFinding();
                performSearch(false);
            }
        }
    }
    if (!target_ || !target_->canFind())
        closeFindInterface();
    refreshAvailability();
}

// Rebuilds the query from the field and the options and keeps it in query_, where updateStatus
// looks for an invalid expression. Typing and option changes pass true for revealing; searches run
// on opening the bar or ahead of an action pass false.
void ContentFindController::performSearch(bool revealing) {
    query_ = NoteSearchQuery::make(findView_->field()->text(), findView_->optionsView()->options());
    if (target_)
        target_->search(query_, revealing);
    updateStatus();
}

void ContentFindController::updateStatus() {
    // Without a target the count is zero, which also disables both replace buttons.
    const qsizetype count = target_ ? target_->matchCount() : 0;
    const FindStatus status =
        FindStatus::make(query_ && query_->isInvalidExpression(), findView_->field()->text().size(),
                         count, target_ ? target_->currentMatchIndex() : std::nullopt);
    QLabel* label = findView_->countLabel();
    label->setText(status.text);
    if (status.isError)
        setFixedTextColor(label, ErrorRed);
    else
        setThemeColor(label, DynamicThemeColor::themeSecondaryText);
    if (replaceButton_)
        replaceButton_->setEnabled(count > 0);
    if (replaceAllButton_)
        replaceAllButton_->setEnabled(count > 0);
}

// Closes what the target no longer supports: the whole bar when it cannot be searched, or just the
// replace row when it cannot be edited.
void ContentFindController::refreshAvailability() {
    const bool can = target_ && target_->canFind();
    findView_->searchButton()->setEnabled(can);
    if (target_ && !can)
        closeFindInterface();
    if (!(target_ && target_->canReplace()) && isReplaceRowShown())
        setReplaceVisible(false);
}

// --- Showing and hiding ---------------------------------------------------------------------

void ContentFindController::showFindInterface(bool replace) {
    if (!target_ || !isInWindow()) {
        QApplication::beep();
        return;
    }
    // A replace request on a target that cannot replace falls back to plain find.
    const bool showReplace = replace && target_->canReplace();
    // Only a closed bar begins a finding session and takes over the pasteboard text; on an open
    // bar both steps are skipped and the current text is searched again.
    if (!findView_->isExpanded()) {
        findView_->setExpanded(true);
        target_->beginFinding();
        fillFieldFromPasteboard();
    }
    // A plain find request keeps a replace row that is already open.
    setReplaceVisible(showReplace ? true : isReplaceRowShown());
    performSearch(false);
    // The replace field gets focus only when there is something to find; with an empty find text
    // the user lands in the find field first.
    if (showReplace && !findView_->field()->text().isEmpty())
        focusField(replaceField_);
    else
        focusField(findView_->field());
}

void ContentFindController::closeFindInterface() {
    if (!findView_->isExpanded())
        return;
    // Read before anything is hidden, since hiding a focused field takes its focus away. Focus
    // returns to the document only if one of the two fields had it, so closing the bar does not
    // pull focus from elsewhere.
    const bool wasEditing = isEditing(findView_->field()) || isEditing(replaceField_);
    setReplaceVisible(false);
    findView_->setExpanded(false);
    if (target_) {
        target_->endFinding();
        if (wasEditing && target_->focusView())
            target_->focusView()->setFocus();
    }
}

// Showing needs an open bar, a target and a host view from that target. If one of them is missing,
// a request to show acts as a request to hide.
void ContentFindController::setReplaceVisible(bool visible) {
    QWidget* host =
        visible && findView_->isExpanded() && target_ ? target_->replaceHostView() : nullptr;
    // Has to be read before the row is hidden, as hiding clears the focus this looks for.
    const bool replaceWasEditing = isEditing(replaceField_);
    if (replaceHost_ && replaceHost_ != host)
        replaceHost_->removeEventFilter(this);
    if (!host) {
        if (replaceRow_)
            replaceRow_->hide();
        // Gives back the space that the row reserved at the top of the document.
        if (target_)
            target_->setTopOverlayHeight(0);
        if (replaceWasEditing)
            focusField(findView_->field());
        replaceHost_ = nullptr;
        return;
    }
    if (!replaceRow_)
        buildReplaceRow();
    if (replaceRow_->parentWidget() != host) {
        // The host becomes the row's parent and thus its owner, so the unique_ptr must let go or
        // the row would be deleted twice. On a later change of host the pointer is already empty
        // and the release does nothing.
        replaceRow_->setParent(host);
        (void)unplacedReplaceRow_.release();
    }
    // The row is placed by hand, without a layout, so the host's moves and resizes must reach
    // alignReplaceRow.
    if (replaceHost_ != host)
        host->installEventFilter(this);
    replaceHost_ = host;
    replaceRow_->show();
    replaceRow_->raise();
    alignReplaceRow();
    // Reserves room for the row and its top gap so that it does not cover the start of the
    // document.
    target_->setTopOverlayHeight(ReplaceRowTop + ReplaceRowHeight);
}

// The replace row sits directly under the find view, exactly as wide.
void ContentFindController::alignReplaceRow() {
    if (!replaceRow_ || !replaceHost_ || replaceRow_->parentWidget() != replaceHost_)
        return;
    int x = 0;
    int width = findView_->width();
    if (findView_->window() == replaceHost_->window()) {
        // Converts the find view's left edge to host coordinates through the shared window: an
        // edge at 300 and a host at 220 put the row at x 80. In different windows there is no
        // common origin, and x stays 0.
        x = findView_->mapTo(findView_->window(), QPoint(0, 0)).x() -
            replaceHost_->mapTo(replaceHost_->window(), QPoint(0, 0)).x();
    }
    const QRect frame(x, ReplaceRowTop, width, ReplaceRowHeight);
    if (replaceRow_->geometry() != frame)
        replaceRow_->setGeometry(frame);
}

void ContentFindController::focusField(FindField* field) {
    if (!field)
        return;
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

// Leaves existing text alone. It starts no search, so callers follow it with performSearch.
void ContentFindController::fillFieldFromPasteboard() {
    if (findView_->field()->text().isEmpty())
        findView_->field()->setText(FindPasteboard::text());
}

// --- Actions -----------------------------------------------------------------------------

bool ContentFindController::performFindPanelAction(int tag) {
    // False means the action is not for this bar: no target, not placed in a window, or the window
    // is not active. True means it was taken, even if the target cannot be searched and nothing
    // happened.
    if (!target_ || !isInWindow() || !findView_->window()->isActiveWindow())
        return false;
    if (target_->canFind())
        act(tag);
    return true;
}

void ContentFindController::performFindAction(int tag) {
    if (target_ && target_->canFind())
        act(tag);
}

void ContentFindController::act(int tag) {
    switch (tag) {
    case ShowFindInterface:
        showFindInterface(false);
        break;
    case ShowReplaceInterface:
        showFindInterface(true);
        break;
    case SetSearchString:
        useSelectionForFind();
        break;
    case HideFindInterface:
        closeFindInterface();
        break;
    case HideReplaceInterface:
        setReplaceVisible(false);
        break;
    default:
        performFinderAction(tag);
        break;
    }
}

// Relies on target_ being set; act and handleKey are reached or continue only after checking the
// target and canFind.
void ContentFindController::performFinderAction(int tag) {
    if (!findView_->isExpanded()) {
        // Find-next works from the menu with the bar closed.
        fillFieldFromPasteboard();
        // The finder needs the current query before it can step through or replace matches while
        // the bar is closed.
        performSearch(false);
    }
    const QString replacement = replaceField_ ? replaceField_->text() : QString();
    switch (tag) {
    case Replace:
    case ReplaceAndFind:
        // ReplaceAndFind passes true to move on to the next match, Replace passes false.
        target_->replaceCurrent(replacement, tag == ReplaceAndFind);
        break;
    case ReplaceAll:
    case ReplaceAllInSelection:
        target_->replaceAll(replacement, tag == ReplaceAllInSelection);
        break;
    case SelectAll:
    case SelectAllInSelection:
        if (!target_->selectAllMatches(tag == SelectAllInSelection))
            QApplication::beep();
        break;
    case NextMatch:
    case PreviousMatch:
        if (!target_->selectNextMatch(tag == NextMatch))
            QApplication::beep();
        break;
    default:
        return;
    }
    updateStatus();
}

void ContentFindController::useSelectionForFind() {
    // No selection, as nullopt, beeps and leaves the field and the pasteboard as they were.
    const std::optional<QString> text = target_->selectedText();
    if (!text) {
        QApplication::beep();
        return;
    }
    findView_->field()->setText(*text);
    FindPasteboard::setText(*text);
    performSearch(false);
}

// Answers in three ways: nullopt when the action is not for this bar, under the same conditions as
// performFindPanelAction, otherwise whether the action is available.
std::optional<bool> ContentFindController::validateFindPanelAction(int tag) const {
    if (!target_ || !isInWindow() || !findView_->window()->isActiveWindow())
        return std::nullopt;
    if (!target_->canFind())
        return false;
    switch (tag) {
    case ReplaceAll:
    case Replace:
    case ReplaceAndFind:
    case ReplaceAllInSelection:
    // Select-all actions are grouped with the replacing ones, so they too need a target that can
    // replace.
    case SelectAll:
    case SelectAllInSelection:
    case ShowReplaceInterface:
        return target_->canReplace();
    default:
        return true;
    }
}

// Enabled and checked states are a snapshot taken now, so the menu is built anew each time it is
// shown. Choosing an item goes through performFindAction, which checks the target again.
std::unique_ptr<QMenu> ContentFindController::makeOptionsMenu() {
    auto menu = std::make_unique<QMenu>();
    const bool hasMatches = target_ && target_->matchCount() > 0;
    const auto addItem = [&](const QString& title, const QKeySequence& keys, int tag) {
        QAction* item = menu->addAction(title);
        item->setShortcut(keys);
        item->setData(tag);
        connect(item, &QAction::triggered, this, [this, tag] { performFindAction(tag); });
        return item;
    };
    //: Find field button
    addItem(tr("Previous Match"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G), PreviousMatch)
        ->setEnabled(hasMatches);
    //: Find field button
    addItem(tr("Next Match"), QKeySequence(Qt::CTRL | Qt::Key_G), NextMatch)
        ->setEnabled(hasMatches);
    if (target_ && target_->canReplace()) {
        menu->addSeparator();
        const bool shown = isReplaceRowShown();
        //: Find field button
        QAction* item =
            addItem(tr("Replace"), {}, shown ? HideReplaceInterface : ShowReplaceInterface);
        item->setCheckable(true);
        item->setChecked(shown);
    }
    return menu;
}

void ContentFindController::showMenu() {
    std::unique_ptr<QMenu> menu = makeOptionsMenu();
    QToolButton* button = findView_->menuButton();
    // exec blocks until the menu closes, which keeps it alive for the whole choice. It opens 4
    // pixels below the button, so a button 24 high places it at y 28.
    menu->exec(button->mapToGlobal(QPoint(0, button->height() + 4)));
}

// --- Keys and editing ----------------------------------------------------------------------

bool ContentFindController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == contentView_ && event->type() == QEvent::Resize) {
        updateFieldWidth();
    } else if (watched == findView_ || watched == replaceHost_) {
        // The row takes its position and width from the find view and its coordinates from the
        // host, so a change in either one realigns it.
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            alignReplaceRow();
    } else if (watched == findFieldObject_ || watched == replaceFieldObject_) {
        // A field being destroyed still sends focus events, when it is no
        // longer a FindField: take the field by identity, never by a cast.
        if (event->type() == QEvent::KeyPress) {
            FindField* field =
                watched == replaceFieldObject_ ? replaceField_.data() : findView_->field();
            if (handleKey(field, static_cast<QKeyEvent*>(event)))
                return true;
        }
        if (event->type() == QEvent::FocusOut)
            scheduleEndOfEditingCheck();
    }
    return QObject::eventFilter(watched, event);
}

// Return finds next (Shift-Return previous) in the find field and replaces
// and moves on in the replace field; Alt-Return replaces all from the replace
// field; Escape closes the bar. Handled keys are consumed even when no
// finder acts on them.
bool ContentFindController::handleKey(FindField* field, QKeyEvent* event) {
    const bool isReplaceField = field == replaceField_;
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    int tag = 0;
    // Alt is tested before plain Return, or Alt-Return in the replace field would replace a single
    // match. In the find field it is left unhandled and goes on to the field.
    if (isReturn && (event->modifiers() & Qt::AltModifier)) {
        if (!isReplaceField)
            return false;
        tag = ReplaceAll;
    } else if (isReturn) {
        // Shift matters in the find field alone: Shift-Return there gives PreviousMatch, while in
        // the replace field it is still ReplaceAndFind.
        tag = isReplaceField
                  ? ReplaceAndFind
                  : ((event->modifiers() & Qt::ShiftModifier) ? PreviousMatch : NextMatch);
    } else if (event->key() == Qt::Key_Escape) {
        tag = HideFindInterface;
    } else {
        return false;
    }
    if (target_ && target_->canFind()) {
        if (tag == HideFindInterface)
            closeFindInterface();
        else
            performFinderAction(tag);
    }
    return true;
}

// When the user leaves both fields with the find text empty, the bar closes.
void ContentFindController::scheduleEndOfEditingCheck() {
    // The check is queued because at FocusOut the next widget may not have focus yet; going from
    // the find field to the replace field would look like leaving both. With this as the context
    // object, a pending check is dropped if the controller is destroyed.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!isEditing(findView_->field()) && !isEditing(replaceField_) &&
                findView_->field()->text().isEmpty())
                closeFindInterface();
        },
        Qt::QueuedConnection);
}

} // namespace quillmar
