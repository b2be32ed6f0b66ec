#include "app/AppDelegate.h"

#include "agents/MCPService.h"
#include "app/MainMenu.h"
#include "app/MainToolbar.h"
#include "app/MainWindow.h"
#include "app/RightSidebarViewController.h"
#include "app/shell/AppUpdateStatus.h"
#include "app/shell/AppUpdater.h"
#include "app/shell/ApplicationActivity.h"
#include "app/shell/CrashReportUploader.h"
#include "app/shell/CrashReporter.h"
#include "app/shell/OpenAnythingController.h"
#include "app/shell/RecentlyUsedFiles.h"
#include "app/shell/SecureWebAddress.h"
#include "assistant/ChatFileSave.h"
#include "assistant/ChatModel.h"
#include "assistant/tools/NoteAssistantToolService.h"
#include "chat/ChatViewController.h"
#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "editor/NoteTextView.h"
#include "hub/HubService.h"
#include "hub/views/HubContentViewController.h"
#include "kanban/views/KanbanViewController.h"
#include "platform/core/BackgroundFileWriter.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "secret/SecretPasswordMemory.h"
#include "settings/SettingPrivacyViewController.h"
#include "sidebar/outline/LeftSidebarViewController.h"
#include "sidebar/outline/SpaceOutline.h"
#include "storage/ApplicationStateStore.h"
#include "storage/ChatFileQueue.h"
#include "storage/FileModel.h"
#include "storage/FolderModel.h"
#include "storage/Global.h"
#include "storage/ItemNames.h"
#include "storage/Logger.h"
#include "storage/Notifications.h"
#include "storage/RecentItemsAtLaunch.h"
#include "storage/SectionSettingsStore.h"
#include "storage/Settings.h"
#include "theme/Alert.h"
#include "theme/ThemeService.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>

namespace quillmar {

namespace {

// The delay between activation and the refresh of the source list, so that
// quick switches between applications reload the tree once.
constexpr std::chrono::milliseconds activationRefreshDelay{150};

// The longest the quit waits for pin changes that another program's lock on
// a source folder holds up, however many there are: what is still unwritten
// then is written at the next start.
constexpr std::chrono::seconds longestWaitForPinChanges{2};

bool askToQuitWithoutSaving(const QString& message, const QString& informativeText) {
    QMessageBox question(QApplication::activeWindow());
    question.setIcon(QMessageBox::Warning);
    question.setText(message);
    question.setInformativeText(informativeText);
    //: Button of the question asked when quitting while edits could not be saved
    QPushButton* quit = question.addButton(
        QCoreApplication::translate("AppDelegate", "Quit Anyway"), QMessageBox::DestructiveRole);
    //: Button of the question asked when quitting while edits could not be saved
    question.setDefaultButton(question.addButton(
        QCoreApplication::translate("AppDelegate", "Cancel"), QMessageBox::RejectRole));
    question.exec();
    return question.clickedButton() == quit;
}

bool hasExtension(const QUrl& url, QLatin1StringView extension) {
    return QFileInfo(url.path()).suffix().compare(extension, Qt::CaseInsensitive) == 0;
}

// The main pane shows chat files in the chat pane and boards in the board
// views; a chat's or a board's secret state changes revalidate the commands.
MainViewController::Environment mainPaneEnvironment(AppDelegate* delegate,
                                                    const AppDelegate::Options& options) {
    MainViewController::Environment environment;
    // The note pane's alerts ("Unable to Save File") go where the
    // application's go.
    if (options.showAlert) {
        environment.note.dialogs.showAlert = options.showAlert;
    }
    environment.documents.makeChatController = [delegate]() -> std::unique_ptr<ViewController> {
        auto chat = std::make_unique<ChatViewController>();
        QObject::connect(chat.get(), &ChatViewController::commandsChanged, delegate,
                         &AppDelegate::validateCommands);
        return chat;
    };
    environment.documents.makeKanbanController = [delegate]() -> std::unique_ptr<ViewController> {
        auto board = std::make_unique<KanbanViewController>();
        QObject::connect(board.get(), &KanbanViewController::commandsChanged, delegate,
                         &AppDelegate::validateCommands);
        return board;
    };
    // "Open" in a link's preview chooses the note in the outline, which opens it.
    environment.note.openLinkedNote = [delegate](const QUrl& url) {
        const auto file = delegate->spaceOutline().findFileModel(url);
        delegate->openGivingKeys(file ? file : FileModel::create(url));
    };
    return environment;
}

} // namespace

AppDelegate::AppDelegate()
    : AppDelegate(Options{}) {}

AppDelegate::AppDelegate(Options options)
    : options_(std::move(options))
    , window_(std::make_unique<MainWindow>())
    , leftSidebar_(std::make_unique<LeftSidebarViewController>())
    , mainViewController_(std::make_unique<MainViewController>(mainPaneEnvironment(this, options_)))
    , rightSidebar_(std::make_unique<RightSidebarViewController>())
    , openAnythingController_(std::make_unique<OpenAnythingController>())
    , hubContentViewController_(std::make_unique<HubContentViewController>())
    , appUpdater_(std::make_unique<AppUpdater>())
    , activity_(ApplicationActivity::followingGuiApplication()) {
    if (!options_.showAlert) {
        options_.showAlert = &showAlert;
    }
    if (!options_.confirmQuit) {
        options_.confirmQuit = &askToQuitWithoutSaving;
    }
    window_->installEventFilter(this);
    mainMenu_ = new MainMenu(window_->menuBar());
    toolbar_ = makeToolbar();
    window_->addToolBar(toolbar_);
    currentToolbar_ = toolbar_;
    secretAutoLockTimer_ = std::make_unique<SecretAutoLockTimer>(
        this, *activity_, [this] { return mainViewController_->isSecretContentUnlocked(); },
        options_.autoLock);
    connect(mainViewController_.get(), &MainViewController::commandsChanged, this,
            &AppDelegate::validateCommands);
    NoteAssistantToolService::shared().setDocumentContext(
        mainViewController_->assistantDocumentContext());
    activationSourceListUpdate_.setSingleShot(true);
    activationSourceListUpdate_.setInterval(activationRefreshDelay);
    connect(&activationSourceListUpdate_, &QTimer::timeout, this, [] {
        NotificationCenter::defaultCenter().post(QString(notifications::sourceListUpdated));
    });
    connect(activity_.get(), &ApplicationActivity::activeChanged, this,
            &AppDelegate::activeChanged);
    NotificationCenter::defaultCenter().addObserver(
        this, QString(notifications::sourceSettingsFileKeptAside),
        [this](const Notification& notification) {
            noticeSourceSettingsFileKeptAside(notification);
        });
    NotificationCenter::defaultCenter().addObserver(
        this, QString(notifications::sourceSettingsNotSaved),
        [this](const Notification& notification) { noticeSourceSettingsNotSaved(notification); });
    connectCommands();
}

AppDelegate::~AppDelegate() {
    NotificationCenter::defaultCenter().removeObserver(this);
    // The panes and the window, with the menus, go before the QObject base
    // would drop this connection, while the focus still moves among them.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

SpaceOutline& AppDelegate::spaceOutline() const {
    return *leftSidebar_->fileOutline();
}

void AppDelegate::applicationWillFinishLaunching() {
    ThemeService::shared().start();
    NotificationCenter::defaultCenter().addObserver(
        this, QString(notifications::settingsChanged),
        [this](const Notification& notification) { settingsDidChange(notification); });
    // Lists the tools of the configured MCP servers off the main thread; the
    // launch does not wait for it.
    dispatch::runInBackground([] { mcpService().refreshAllTools(); });
}

void AppDelegate::applicationDidFinishLaunching() {
    // Before the outline reads the pins, so that it shows them.
    SectionSettingsStore::resumeKeptEdits();
    SecretPasswordMemory().purgeExpiredStoredPasswords(
        static_cast<double>(QDateTime::currentSecsSinceEpoch()));
    ApplicationStateStore::pruneFileStates(QDateTime::currentDateTimeUtc());
    installPanes();
    openAnythingController_->setDelegate(this);
    restoreWindowState();
    mainSplitViewSizing_.apply(*window_->mainSplitView());
    connect(window_->mainSplitView(), &QSplitter::splitterMoved, this,
            &AppDelegate::splitViewDidResizeSubviews);
    QTimer::singleShot(0, this, &AppDelegate::resetInflatedRightSidebarWidthOnce);
    // The outline reopens "recent_item", or the newest recent item that is
    // there when it is not, once the launch has looked on the disk and the
    // item's source has loaded.
    spaceOutline().setSpaceOutlineDelegate(this);
    spaceOutline().holdRememberedItem();
    RecentItemsAtLaunch::findItemToReopen(
        [self = QPointer(this)](const std::optional<QString>& item) {
            if (self) {
                self->reopenAtLaunch(item);
            }
        });
    // The open note's inline widgets are laid out once the window has its size.
    Global::runOnMain(0.2, [self = QPointer(this)] {
        if (self && self->mainViewController_->shownNote()) {
            self->mainViewController_->shownNote()->textView()->paintVisibleAttachments();
        }
    });

    appUpdater_->setAutomaticallyChecksForUpdates(true);
    appUpdater_->setUpdateCheckInterval(std::chrono::seconds(3600));
    if (appUpdater_->start()) {
        appUpdater_->checkForUpdatesInBackground();
    }
    startCrashReporter();
    toolbar_->setUp();
    NotificationCenter::defaultCenter().addObserver(
        this, QString(notifications::updateStatusDidChange),
        [this](const Notification&) { updateAppUpdateToolbarItems(); });
    updateAppUpdateToolbarItems();
    toolbar_->updateBackButtonSeparator();
    applyInterfaceFontScale(1.0);
    secretAutoLockTimer_->start();
    setUpHub();

    didFinishLaunching_ = true;
    // Files handed in win; else the outline reopens the remembered item once
    // its source has loaded (one that is away gives way to the newest recent
    // item that is there, and with none it leaves the pane empty); else the
    // person starts in a draft, ready to type.
    const QList<QUrl> pending = std::exchange(pendingUnmanagedMarkdownURLs_, {});
    if (!pending.isEmpty()) {
        openMarkdownFiles(pending);
    } else if (!UserDefaults::standard()->stringForKey(QString(Settings::Key::recentItem))) {
        mainViewController_->showDraftEditor();
        mainViewController_->focusContent();
    }
    mainViewController_->showWhereUnsavedTextOfLastRunWent();
    validateCommands();
}

void AppDelegate::installPanes() {
    // Loading the sidebar's view sets its outline up, which starts loading
    // the sources in the background.
    MainWindow::install(window_->leftView(), leftSidebar_->view());
    leftSidebar_->addButton()->setMenu(mainMenu_->addFileMenu());
    MainWindow::install(window_->mainView(), mainViewController_->view());
    MainWindow::install(window_->rightView(), rightSidebar_->view());
    rightSidebar_->bind(openFileURL());
}

void AppDelegate::applicationWillTerminate() {
    if (std::exchange(didTerminate_, true)) {
        return;
    }
    if (HubService::shared().isStarted()) {
        HubService::shared().stop();
    }
    // No reply ends, and saves itself, after this: each is saved as far as
    // it came, within the wait for the chats' saves below.
    ChatModel::stopEveryReply();
    rightSidebar_->saveActiveChat();
    // The window's state keeps the right pane as the user chose it, not as
    // the Hub left it.
    if (isRightSidebarSuspendedForChat_) {
        window_->rightView()->setHidden(rightSidebarWasHiddenBeforeChat_);
        mainSplitViewSizing_.apply(*window_->mainSplitView());
    } else if (isHubSelected()) {
        window_->rightView()->setHidden(rightSidebarWasHiddenBeforeHub_);
        mainSplitViewSizing_.apply(*window_->mainSplitView());
    }
    secretAutoLockTimer_->stop();
    // A termination never waits for an answer: what cannot be saved goes to
    // the draft rather than into an alert.
    if (quitsWithoutUnsavedEdits_) {
        mainViewController_->dropKeptText();
    } else {
        mainViewController_->saveContentAtTermination();
    }
    saveWindowState();
    // Pin changes, chat files, settings and interface state are written in
    // the background; none is cut off by the quit. The window goes first
    // rather than stand unpainted while they end.
    window_->hide();
    SectionSettingsStore::waitForEdits(longestWaitForPinChanges);
    waitForChatSaves();
    BackgroundFileWriter::shared().flush();
}

void AppDelegate::waitForChatSaves() {
    if (ChatFileQueue::finishAll(options_.longestWaitForChatSaves)) {
        return;
    }
    Logger::error(QStringLiteral("Chat files were still being written after %1 ms: the write "
                                 "under way ends as the application does, if it can, and the "
                                 "chats not yet written are kept aside.")
                      .arg(options_.longestWaitForChatSaves.count()),
                  "waitForChatSaves()", __LINE__);
    //: Why a chat's latest messages were not saved in its file, in the log and the record of
    //: kept text; %1 is a number of seconds
    ChatFileSave::keepUnlanded(tr("Its file was still being written when the application ended, "
                                  "after a wait of %1 s.")
                                   .arg(double(options_.longestWaitForChatSaves.count()) / 1000.0));
}

bool AppDelegate::prepareToQuit() {
    // A quit closes the window too, which asks again.
    if (quitsWithoutUnsavedEdits_) {
        return true;
    }
    // A conflict copy these saves keep is named at the next start, not in
    // the window that is about to go.
    mainViewController_->beginEnding();
    if (mainViewController_->saveCurrentContent() || mainViewController_->isWaitingForDrive()) {
        return true;
    }
    quitsWithoutUnsavedEdits_ = options_.confirmQuit(
        //: Question when quitting while the open document's edits could not be saved
        tr("Quit without your unsaved changes?"),
        //: Informative text of the question when quitting while edits could not be saved
        tr("Your latest changes could not be saved and are only in the editor. If you quit now, "
           "they are lost. Choose Cancel to keep them, then copy them into a note in another "
           "folder."));
    if (!quitsWithoutUnsavedEdits_) {
        mainViewController_->endingCancelled();
    }
    return quitsWithoutUnsavedEdits_;
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_.get() && event->type() == QEvent::Close && !didTerminate_ &&
        !prepareToQuit()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::saveContent() {
    // The session may end the process without a quit: the replies are
    // saved as far as they came now.
    ChatModel::stopEveryReply();
    saveEditsAndWindowState();
    waitForChatSaves();
}

void AppDelegate::saveEditsAndWindowState() {
    mainViewController_->saveCurrentContent();
    saveWindowState();
}

void AppDelegate::applicationShouldHandleReopen() {
    window_->show();
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->raise();
    window_->activateWindow();
}

void AppDelegate::settingsDidChange(const Notification& notification) {
    if (notification.userInfo.value(QString(notifications::settingKey)).toString() ==
        Settings::ChangedSetting::hideHub) {
        toolbar_->updateSectionItem();
        updateHubService();
        refreshSectionSwitchers();
    }
    const QVariant scale = notification.userInfo.value(QString(notifications::fontSizeScaleKey));
    applyInterfaceFontScale(scale.typeId() == QMetaType::Double ? scale.toDouble() : 1.0);
    validateCommands();
}

void AppDelegate::activeChanged(bool active) {
    if (active) {
        mainViewController_->refreshContentFromDisk();
        activationSourceListUpdate_.start();
    } else {
        activationSourceListUpdate_.stop();
    }
    if (!didFinishLaunching_ || !HubService::shared().isStarted()) {
        return;
    }
    HubService& hub = HubService::shared();
    hub.setActive(active);
    if (active) {
        if (!hub.isLoading()) {
            hub.loadLatestMessages();
        }
        hub.connectEventStream();
        hub.checkNotificationSettings();
    } else {
        hub.cancelLoading();
        NotificationCenter::defaultCenter().post(HubService::updatedNotification,
                                                 QVariant::fromValue<QObject*>(&hub));
    }
}

void AppDelegate::startCrashReporter() {
    if (!PrivacySettings::shareCrashReports()) {
        return;
    }
    CrashReportOptions options;
    Global::crashReportOptions(options);
    const auto address = parseSecureWebAddress(options.dataSourceName);
    if (!address) {
        if (!options.dataSourceName.trimmed().isEmpty()) {
            Logger::console(
                QStringLiteral("Crash reports are off: the address is not an https address."));
        }
        return;
    }
    if (!CrashReporter::install()) {
        Logger::console(
            QStringLiteral("Crash reports are off: the reports folder cannot be made."));
        return;
    }
    crashReportUploader_ = std::make_unique<CrashReportUploader>(*address);
    crashReportUploader_->sendPendingReports();
}

bool AppDelegate::openMarkdownFiles(const QList<QUrl>& urls) {
    QList<QUrl> markdown;
    for (const QUrl& url : urls) {
        if (hasExtension(url, QLatin1StringView("md"))) {
            markdown.append(url);
        }
    }
    if (markdown.isEmpty()) {
        return false;
    }
    if (!didFinishLaunching_) {
        pendingUnmanagedMarkdownURLs_.append(markdown);
        return true;
    }
    bool allOpened = true;
    for (const QUrl& url : markdown) {
        allOpened = openMarkdownFile(url) && allOpened;
    }
    return allOpened;
}

bool AppDelegate::openMarkdownFile(const QUrl& url) {
    const QString path = QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath());
    if (!QFileInfo::exists(path)) {
        //: Open file alert
        options_.showAlert(tr("Unable to Open Markdown"),
                           //: Alert message
                           tr("File does not exist at path: %1").arg(path));
        return false;
    }
    applicationShouldHandleReopen();
    leftSidebar_->selectSection(false);
    spaceOutline().openFile(QUrl::fromLocalFile(path));
    mainViewController_->focusContent();
    noteRecentDocument(QUrl::fromLocalFile(path));
    return true;
}

void AppDelegate::noteRecentDocument(const QUrl& url) {
    recentFilesQueue_.async([list = RecentlyUsedFiles(), url] {
        if (const auto added = list.add(url, QStringLiteral("text/markdown")); !added) {
            Logger::error(added.error(), "openMarkdownFile(_:)", __LINE__);
        }
    });
}

void AppDelegate::spaceOutlineDidSelectItem(SpaceOutline&, const TreeItem& item) {
    outlineDidSelect(item);
}

void AppDelegate::reopenAtLaunch(const std::optional<QString>& item) {
    // A stand-in leaves the recent items as they are, so that the remembered
    // item is reopened, and listed, once its drive is back.
    const auto remembered =
        UserDefaults::standard()->stringForKey(QString(Settings::Key::recentItem));
    if (item && item != remembered) {
        launchStandIn_ = standardizedPath(QUrl::fromLocalFile(*item));
    }
    if (!spaceOutline().reopenRememberedItem(item)) {
        launchStandIn_.reset();
    }
}

void AppDelegate::outlineDidSelect(const TreeItem& item) {
    const auto standIn = std::exchange(launchStandIn_, std::nullopt);
    const QUrl url = std::visit([](const auto& model) { return model->url(); }, item);
    const auto recents = standIn == standardizedPath(url)
                             ? MainViewController::Recents::leaveAsTheyAre
                             : MainViewController::Recents::record;
    if (!mainViewController_->open(item, recents)) {
        selectShownItemInOutline();
        return;
    }
    rightSidebar_->bindToItem(item);
    updateRightSidebarForChatFile();
    if (const auto* file = std::get_if<std::shared_ptr<FileModel>>(&item)) {
        navigationHistory_.push((*file)->url());
    } else if (const auto* folder = std::get_if<std::shared_ptr<FolderModel>>(&item)) {
        const QUrl url = (*folder)->url();
        if (!(*folder)->isRoot() && hasExtension(url, QLatin1StringView("kanban")) &&
            QFileInfo(url.toLocalFile()).isDir()) {
            navigationHistory_.push(url);
        }
    }
    validateCommands();
}

void AppDelegate::spaceOutlineDidSelectMatch(SpaceOutline& outline, const NoteSearchMatch& match,
                                             const QUrl& file) {
    mainViewController_->spaceOutlineDidSelectMatch(outline, match, file);
}

void AppDelegate::spaceOutlineDidTrashItem(SpaceOutline& outline, const QUrl& url) {
    mainViewController_->spaceOutlineDidTrashItem(outline, url);
    rebindAssistant();
}

void AppDelegate::spaceOutlineFocusItem(SpaceOutline& outline, const TreeItem& item) {
    mainViewController_->spaceOutlineFocusItem(outline, item);
    rightSidebar_->bindToItem(item);
    updateRightSidebarForChatFile();
}

void AppDelegate::spaceOutlineDidMoveItem(SpaceOutline& outline, const QUrl& from, const QUrl& to) {
    navigationHistory_.itemDidMove(from, to);
    mainViewController_->spaceOutlineDidMoveItem(outline, from, to);
    rebindAssistant();
}

void AppDelegate::spaceOutlineDidRemoveReference(SpaceOutline& outline, const QUrl& url) {
    mainViewController_->spaceOutlineDidRemoveReference(outline, url);
    rebindAssistant();
}

void AppDelegate::selectShownItemInOutline() {
    // The shown note stays, its edits not written: so does its row.
    if (const auto& shown = mainViewController_->fileModel()) {
        spaceOutline().revealItem(shown->url());
    }
}

void AppDelegate::spaceOutlineDidClearSelection(SpaceOutline& outline) {
    mainViewController_->spaceOutlineDidClearSelection(outline);
    if (mainViewController_->fileModel()) {
        selectShownItemInOutline();
        return;
    }
    rightSidebar_->bind(std::nullopt);
    updateRightSidebarForChatFile();
}

std::optional<QUrl> AppDelegate::openFileURL() const {
    if (const auto& file = mainViewController_->fileModel())
        return file->url();
    return std::nullopt;
}

void AppDelegate::rebindAssistant() {
    rightSidebar_->bind(openFileURL());
    updateRightSidebarForChatFile();
}

void AppDelegate::openAnythingDidChoose(const std::shared_ptr<FileModel>& file) {
    // The panel closed without giving the keys back.
    openGivingKeys(file);
}

void AppDelegate::selectInOutline(const TreeItem& item) {
    leftSidebar_->selectSection(false);
    spaceOutline().select(item);
}

void AppDelegate::openGivingKeys(const TreeItem& item) {
    selectInOutline(item);
    mainViewController_->focusContent();
}

void AppDelegate::navigate(const std::optional<QUrl>& url) {
    if (!url) {
        return;
    }
    leftSidebar_->selectSection(false);
    spaceOutline().revealItem(*url);
    // The item shown before held the keys, and its editor is gone.
    mainViewController_->focusContent();
    validateCommands();
}

} // namespace quillmar
