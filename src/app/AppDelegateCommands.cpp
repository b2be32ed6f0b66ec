// The commands of the menus and the toolbars, their validation, and the
// toolbars' items that follow the application's state.

#include "app/AppDelegate.h"
#include "app/ApplicationVersion.h"
#include "app/FocusedEditCommand.h"
#include "app/HubToolbar.h"
#include "app/MainMenu.h"
#include "app/MainToolbar.h"
#include "app/MainWindow.h"
#include "app/shell/AppUpdateStatus.h"
#include "app/shell/AppUpdater.h"
#include "app/shell/OpenAnythingController.h"
#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "hub/HubService.h"
#include "hub/views/HubContentViewController.h"
#include "hub/views/HubFeedViewController.h"
#include "markdown/MarkdownInsertEdit.h"
#include "settings/Preferencer.h"
#include "sidebar/outline/LeftSidebarViewController.h"
#include "sidebar/outline/SpaceOutline.h"
#include "sidebar/views/ContentFindController.h"
#include "sidebar/views/FindToolbarItem.h"
#include "storage/Settings.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

namespace quillmar {

namespace {

// The Edit menu's undo, clipboard and select-all items carry their command.
QKeySequence::StandardKey editingCommand(const QAction* item) {
    // The command travels as an int in the item's data; an item without data would read as 0,
    // which is QKeySequence::UnknownKey.
    return static_cast<QKeySequence::StandardKey>(item->data().toInt());
}

} // namespace

// Ties each menu item to its handler. The menu, the window and the updater are dereferenced right
// here, so they must exist by now, while the sidebar and the panes are only reached once an item
// fires. It is meant to run once: a second call would connect the lambdas again and run each
// command twice.
void AppDelegate::connectCommands() {
    MainMenu& menu = *mainMenu_;
    connect(menu.addNote, &QAction::triggered, this,
            [this] { addFile(static_cast<int>(SpaceOutline::NewFileKind::note)); });
    connect(menu.addKanban, &QAction::triggered, this,
            [this] { addFile(static_cast<int>(SpaceOutline::NewFileKind::kanban)); });
    connect(menu.addChat, &QAction::triggered, this,
            [this] { addFile(static_cast<int>(SpaceOutline::NewFileKind::chat)); });
    connect(menu.addFolder, &QAction::triggered, this, &AppDelegate::addFolder);
    connect(menu.addSource, &QAction::triggered, this, [this] { leftSidebar_->addNoteSource(); });
    connect(menu.openAnything, &QAction::triggered, this, &AppDelegate::openAnything);
    connect(menu.openDocument, &QAction::triggered, this, &AppDelegate::openDocument);
    connect(menu.searchForItem, &QAction::triggered, this, &AppDelegate::searchForItem);
    connect(menu.navigateBack, &QAction::triggered, this, &AppDelegate::navigateBack);
    connect(menu.navigateForward, &QAction::triggered, this, &AppDelegate::navigateForward);
    connect(menu.openSettings, &QAction::triggered, this, &AppDelegate::openSettings);
    connect(menu.toggleSidebarLeft, &QAction::triggered, this, &AppDelegate::toggleSidebarLeft);
    connect(menu.toggleSidebarRight, &QAction::triggered, this, &AppDelegate::toggleSidebarRight);
    // The queued connection lets the menu finish handling the click first; the question to the
    // user and the quit then run from the event loop, not from inside the signal.
    connect(
        menu.quit, &QAction::triggered, this,
        [this] {
            if (prepareToQuit()) {
                QApplication::quit();
            }
        },
        Qt::QueuedConnection);
    connect(menu.minimize, &QAction::triggered, window_.get(), &QWidget::showMinimized);
    connect(menu.showMainWindow, &QAction::triggered, this,
            &AppDelegate::applicationShouldHandleReopen);
    connect(menu.saveDocument, &QAction::triggered, this, &AppDelegate::saveDocument);
    connect(menu.zoomIn, &QAction::triggered, this, &AppDelegate::zoomIn);
    connect(menu.zoomOut, &QAction::triggered, this, &AppDelegate::zoomOut);
    connect(menu.toggleSecretContent, &QAction::triggered, this, &AppDelegate::toggleSecretContent);
    connect(menu.gotoChatbox, &QAction::triggered, this, &AppDelegate::gotoChatbox);
    // One connection on the menu serves all its items: the triggered item is passed along, and its
    // data holds the MarkdownInsertItem as an int.
    connect(menu.insertMarkdownMenu(), &QMenu::triggered, this, [this](QAction* item) {
        insertMarkdown(static_cast<MarkdownInsertItem>(item->data().toInt()));
    });
    for (QAction* item : menu.editingItems()) {
        connect(item, &QAction::triggered, this,
                [item] { FocusedEditCommand::perform(editingCommand(item)); });
    }
    // The number in an item's data names the find action. validateCommands() hands the same number
    // to the find controller, so performing and validating cannot disagree about which action is
    // meant.
    for (QAction* item : menu.findItems()) {
        connect(item, &QAction::triggered, this,
                [this, item] { performFindPanelAction(item->data().toInt()); });
    }
    connect(menu.checkForUpdates, &QAction::triggered, appUpdater_.get(),
            &AppUpdater::checkForUpdates);
    connect(menu.about, &QAction::triggered, this, &AppDelegate::showAbout);
    // findChildren() searches recursively, so submenus below the menu bar are covered too. It sees
    // only the menus that exist at this moment; one created later would open without validation.
    for (QMenu* menu : window_->menuBar()->findChildren<QMenu*>()) {
        connect(menu, &QMenu::aboutToShow, this, &AppDelegate::validateCommands);
    }
    // The editing items follow the keyboard from widget to widget, so that
    // an item disabled there leaves its key to the widget (the sidebar's own
    // copy). Whether an undo history has a step is asked when the menu
    // shows: it changes with every edit.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* from, QWidget* to) {
        FocusedEditCommand::keyboardMoved(from, to);
        for (QAction* item : mainMenu_->editingItems()) {
            item->setEnabled(FocusedEditCommand::hasTarget(editingCommand(item)));
        }
    });
}

// Builds the notes toolbar. It gets callbacks instead of values, so that each time it asks, it
// learns the state of the pane at that moment.
MainToolbar* AppDelegate::makeToolbar() {
    MainToolbar::State state{
        .isHubHidden = &Settings::hideHub,
        .supportsMarkdownInsertion = [this] { return supportsMarkdownInsertion(); },
        .isSecretContent = [this] { return isSecretContent(); },
        .findItem = [this]() -> QAction* {
            // There may be no find controller, in which case the toolbar is told that there is no
            // find item.
            ContentFindController* find = mainViewController_->findController();
            return find ? find->toolbarItem() : nullptr;
        },
    };
    auto* toolbar =
        new MainToolbar(*mainMenu_, *window_->mainSplitView(), std::move(state), window_.get());
    // The toolbar's insert item takes its enabled state from the menu inside validateCommands(),
    // so a change of that item has to run the validation again.
    toolbar->onInsertItemUpdated = [this] { validateCommands(); };
    connect(toolbar, &ItemToolbar::sectionChosen, this, &AppDelegate::changeSection);
    return toolbar;
}

// Creates the Hub's toolbar on first use and returns the same one afterwards.
// refreshSectionSwitchers() asks for it as well, so it can come into being while the notes are
// still shown; that is why it starts hidden and joins the window's toolbar area only in
// switchToolbar().
HubToolbar& AppDelegate::hubToolbar() {
    if (!hubToolbar_) {
        hubToolbar_ = new HubToolbar(
            mainMenu_->toggleSidebarLeft,
            [this]() -> QAction* {
                return hubContentViewController_->feedViewController().searchToolbarItem();
            },
            window_.get());
        hubToolbar_->hide();
        connect(hubToolbar_, &ItemToolbar::sectionChosen, this, &AppDelegate::changeSection);
    }
    return *hubToolbar_;
}

// Swaps the window's toolbar for the one of the given section and does nothing if that one is
// already in place. Choosing the notes does not create the Hub's toolbar, since only the chosen
// branch is evaluated.
void AppDelegate::switchToolbar(bool isHub) {
    ItemToolbar* target = isHub ? static_cast<ItemToolbar*>(&hubToolbar()) : toolbar_;
    if (currentToolbar_ == target) {
        return;
    }
    // This must be read before the removal, because removeToolBar() hides the toolbar.
    // isVisibleTo() also gives the right answer while the window itself is not on screen yet, so a
    // toolbar the user hid stays hidden across the switch.
    const bool visible = currentToolbar_->isVisibleTo(window_.get());
    window_->removeToolBar(currentToolbar_);
    window_->addToolBar(target);
    target->setVisible(visible);
    currentToolbar_ = target;
    // The Hub's toolbar gets update news only while it is current, so it may have missed some;
    // this call has to come after the assignment above.
    updateAppUpdateToolbarItems();
}

bool AppDelegate::isHubSelected() const {
    return leftSidebar_->isHubSelected();
}

bool AppDelegate::supportsMarkdownInsertion() const {
    return mainViewController_->supportsMarkdownInsertion();
}

bool AppDelegate::isSecretContent() const {
    return mainViewController_->isSecretContent();
}

bool AppDelegate::canInsertMarkdown() const {
    const NoteViewController* note = mainViewController_->shownNote();
    return note && note->canInsertMarkdown();
}

// Brings the menu items and the toolbar items that mirror them in line with the current state. It
// runs before a menu shows, after commands that change the state and at the end of showSection().
// With the Hub selected, the items that act on a document are disabled whatever the notes pane
// would allow.
void AppDelegate::validateCommands() {
    MainMenu& menu = *mainMenu_;
    MainViewController& pane = *mainViewController_;
    const bool notes = !isHubSelected();
    menu.navigateBack->setEnabled(notes && navigationHistory_.canGoBack());
    menu.navigateForward->setEnabled(notes && navigationHistory_.canGoForward());
    menu.saveDocument->setEnabled(notes && pane.isShowingNote());
    for (QAction* item : menu.editingItems()) {
        item->setEnabled(FocusedEditCommand::isAvailable(editingCommand(item)));
    }
    menu.zoomIn->setEnabled(notes && pane.canZoomIn());
    menu.zoomOut->setEnabled(notes && pane.canZoomOut());
    menu.toggleSecretContent->setEnabled(notes && pane.canToggleSecretContent());
    menu.gotoChatbox->setEnabled(notes);
    menu.insertMarkdownMenu()->setEnabled(notes && canInsertMarkdown());
    // The toolbar may not contain this item. When it does, it copies the menu's state set just
    // above, so the two always agree here.
    if (QAction* insert = toolbar_->item(MainToolbar::noteInsert)) {
        insert->setEnabled(menu.insertMarkdownMenu()->isEnabled());
    }
    ContentFindController* find = pane.findController();
    for (QAction* item : menu.findItems()) {
        // The controller may return no answer for an action, and such an item stays enabled.
        // Without a controller, or in the Hub, the item is disabled before the controller is
        // asked.
        item->setEnabled(notes && find &&
                         find->validateFindPanelAction(item->data().toInt()).value_or(true));
    }
    if (find && find->toolbarItem()) {
        find->toolbarItem()->validate();
    }
    updateRightSidebarToggleEnabled();
    menu.checkForUpdates->setEnabled(appUpdater_->isStarted());
    toolbar_->updateSecretContentItem();
    toolbar_->scheduleInsertMarkdownItemUpdate();
}

// Passes the version that is ready to install, or its absence, to the notes toolbar at all times
// and to the Hub's toolbar only while that one is shown. switchToolbar() makes up for what it
// missed.
void AppDelegate::updateAppUpdateToolbarItems() {
    const std::optional<QString>& version = AppUpdateStatus::shared().readyVersion();
    toolbar_->updateAppUpdateItem(version);
    if (currentToolbar_ != toolbar_) {
        currentToolbar_->updateAppUpdateItem(version);
    }
}

// Updates the switcher on both toolbars, including the one out of sight, so that it is already
// right when the toolbars change places. A service that is not started counts as having nothing
// unseen.
void AppDelegate::refreshSectionSwitchers() {
    const bool unseen =
        HubService::shared().isStarted() && HubService::shared().hasUnseenMessages();
    for (ItemToolbar* toolbar :
         {static_cast<ItemToolbar*>(toolbar_), static_cast<ItemToolbar*>(&hubToolbar())}) {
        toolbar->updateSectionSwitcher(isHubSelected(), unseen);
    }
}

// The sidebar is told first, because the refresh reads the selection back from it. The switchers
// thus show what the sidebar really selected, even if the selection did not change.
void AppDelegate::changeSection(bool isHub) {
    leftSidebar_->selectSection(isHub);
    refreshSectionSwitchers();
}

// Works as a toggle: the same command closes the panel if it is open.
void AppDelegate::openAnything() {
    if (openAnythingController_->isShowing()) {
        openAnythingController_->dismiss(true);
    } else {
        openAnythingController_->show(window_.get());
    }
}

void AppDelegate::openDocument() {
    auto* dialog = new QFileDialog(window_.get());
    // The dialog outlives this method, as open() returns at once; it therefore sits on the heap
    // and deletes itself when closed, whether accepted or cancelled.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    //: Open panel file filter
    dialog->setNameFilter(tr("Markdown (*.md *.MD *.Md *.mD)"));
    // Qt's own dialog (where the desktop offers none) reports its choice as
    // file names only, so the URLs are read once the dialog is accepted.
    connect(dialog, &QDialog::accepted, this,
            [this, dialog] { openMarkdownFiles(dialog->selectedUrls()); });
    dialog->open();
}

void AppDelegate::navigateBack() {
    navigate(navigationHistory_.goBack());
}

void AppDelegate::navigateForward() {
    navigate(navigationHistory_.goForward());
}

void AppDelegate::openSettings() {
    Preferencer::shared().showWindow();
}

// The kind arrives as the int value of NewFileKind and is cast back unchecked, so callers must
// pass a valid one. The notes section is selected first, since the new file is added through the
// outline that belongs to it.
void AppDelegate::addFile(int kind) {
    leftSidebar_->selectSection(false);
    spaceOutline().addNewFile(static_cast<SpaceOutline::NewFileKind>(kind));
}

void AppDelegate::addFolder() {
    leftSidebar_->selectSection(false);
    spaceOutline().addNewFolder();
}

void AppDelegate::searchForItem() {
    leftSidebar_->focusSearch();
}

void AppDelegate::toggleSidebarLeft() {
    QWidget* pane = window_->leftView();
    // isHidden() reports the pane's own flag, not whether it is on screen, so the toggle also
    // works while the window is hidden or minimized.
    pane->setHidden(!pane->isHidden());
    splitViewDidResizeSubviews();
}

void AppDelegate::toggleSidebarRight() {
    // In the Hub and for a chat file the pane is hidden on purpose and its earlier state is
    // remembered elsewhere; toggling it now would work against that. The menu item is disabled
    // under the same condition, and this check covers any other caller.
    if (isHubSelected() || isRightSidebarSuspendedForChat_) {
        return;
    }
    QWidget* pane = window_->rightView();
    pane->setHidden(!pane->isHidden());
    splitViewDidResizeSubviews();
}

void AppDelegate::saveDocument() {
    mainViewController_->saveDocument();
}

void AppDelegate::zoomIn() {
    if (!isHubSelected()) {
        mainViewController_->zoomIn();
        // A zoom step can reach or leave a limit, so the zoom items are checked again at once.
        validateCommands();
    }
}

void AppDelegate::zoomOut() {
    if (!isHubSelected()) {
        mainViewController_->zoomOut();
        validateCommands();
    }
}

void AppDelegate::insertMarkdown(MarkdownInsertItem item) {
    if (!isHubSelected()) {
        mainViewController_->insertMarkdown(item);
        validateCommands();
    }
}

void AppDelegate::toggleSecretContent() {
    if (!isHubSelected()) {
        mainViewController_->setSecretContentEnabled(!mainViewController_->isSecretContent());
        validateCommands();
    }
}

void AppDelegate::gotoChatbox() {
    if (!isHubSelected()) {
        mainViewController_->focusContent();
    }
}

void AppDelegate::performFindPanelAction(int action) {
    // Without a find controller the command is dropped silently.
    if (ContentFindController* find = mainViewController_->findController()) {
        find->performFindPanelAction(action);
    }
}

void AppDelegate::showAbout() {
    //: About box title
    QMessageBox::about(
        window_.get(), tr("About Quillmar"),
        //: About box text; %1 is the version
        tr("Quillmar %1\nMarkdown notes on your own disk.").arg(applicationVersion()));
}

} // namespace quillmar
