#include "app/AppDelegate.h"

#include "agents/MCPService.h"
#include "app/ApplicationVersion.h"
#include "app/HubToolbar.h"
#include "app/MainMenu.h"
#include "app/MainToolbar.h"
#include "app/MainWindow.h"
#include "app/PanePlaceholder.h"
#include "app/shell/AppUpdateStatus.h"
#include "app/shell/AppUpdater.h"
#include "app/shell/ApplicationActivity.h"
#include "app/shell/CrashReportUploader.h"
#include "app/shell/CrashReporter.h"
#include "app/shell/OpenAnythingController.h"
#include "app/shell/SecureWebAddress.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "secret/SecretPasswordMemory.h"
#include "settings/Preferencer.h"
#include "settings/SettingPrivacyViewController.h"
#include "sidebar/outline/SpaceOutline.h"
#include "storage/ApplicationStateStore.h"
#include "storage/FileModel.h"
#include "storage/FolderModel.h"
#include "storage/Global.h"
#include "storage/Logger.h"
#include "storage/Notifications.h"
#include "storage/Settings.h"
#include "storage/SystemService.h"
#include "theme/Alert.h"
#include "theme/InterfaceFonts.h"
#include "theme/ThemeService.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QtConcurrent/QtConcurrentRun>

namespace quillmar {

namespace {

// User-defaults keys of the window's own state.
constexpr QLatin1StringView windowGeometryKey{"main_window_geometry"};
constexpr QLatin1StringView splitViewStateKey{"main_split_view_state"};
constexpr QLatin1StringView leftSidebarHiddenKey{"left_sidebar_hidden"};
constexpr QLatin1StringView rightSidebarHiddenKey{"right_sidebar_hidden"};
constexpr QLatin1StringView didResetInflatedRightSidebarWidthKey{
    "didResetInflatedRightSidebarWidth"};

// Old versions could leave the right pane this wide; it goes back to the
// usual width once.
constexpr int inflatedRightSidebarWidth = 528;
constexpr int inflatedRightSidebarTolerance = 1;
constexpr int resetRightSidebarWidth = 250;

// The delay between activation and the refresh of the source list, so that
// quick switches between applications reload the tree once.
constexpr std::chrono::milliseconds activationRefreshDelay{150};

bool isMarkdown(const QUrl& url) {
    return QFileInfo(url.path()).suffix().toLower() == QLatin1String("md");
}

} // namespace

AppDelegate::AppDelegate()
    : AppDelegate(Options{}) {}

AppDelegate::AppDelegate(Options options)
    : options_(std::move(options))
    , window_(std::make_unique<MainWindow>())
    , openAnythingController_(std::make_unique<OpenAnythingController>())
    , appUpdater_(std::make_unique<AppUpdater>())
    , activity_(ApplicationActivity::followingGuiApplication()) {
    if (!options_.showAlert) {
        options_.showAlert = &showAlert;
    }
    mainMenu_ = new MainMenu(window_->menuBar());
    toolbar_ = makeToolbar();
    window_->addToolBar(toolbar_);
    currentToolbar_ = toolbar_;
    secretAutoLockTimer_ = std::make_unique<SecretAutoLockTimer>(
        this, *activity_, [] { return false; }, options_.autoLock);
    activationSourceListUpdate_.setSingleShot(true);
    activationSourceListUpdate_.setInterval(activationRefreshDelay);
    connect(&activationSourceListUpdate_, &QTimer::timeout, this,
            [] { NotificationCenter::defaultCenter().post(QStringLiteral("SourceListUpdated")); });
    connect(activity_.get(), &ApplicationActivity::activeChanged, this,
            &AppDelegate::activeChanged);
    connectCommands();
}

AppDelegate::~AppDelegate() {
    NotificationCenter::defaultCenter().removeObserver(this);
}

void AppDelegate::applicationWillFinishLaunching() {
    ThemeService::shared().start();
    NotificationCenter::defaultCenter().addObserver(
        this, QStringLiteral("SettingsChanged"),
        [this](const Notification& notification) { settingsDidChange(notification); });
    // Lists the tools of the configured MCP servers off the main thread; the
    // launch does not wait for it.
    (void)QtConcurrent::run([] { mcpService().refreshAllTools(); });
}

void AppDelegate::applicationDidFinishLaunching() {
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
    spaceOutline_->setSpaceOutlineDelegate(this);
    spaceOutline_->setUp();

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

    didFinishLaunching_ = true;
    const QList<QUrl> pending = std::exchange(pendingUnmanagedMarkdownURLs_, {});
    if (!pending.isEmpty()) {
        openMarkdownFiles(pending);
    }
    validateCommands();
}

void AppDelegate::installPanes() {
    // Each pane's view goes into its container here.
    spaceOutline_ = new SpaceOutline;
    MainWindow::install(window_->leftView(), spaceOutline_);
    //: Centre pane while no document view exists
    MainWindow::install(window_->mainView(),
                        new PanePlaceholder(QStringLiteral("mainPanePlaceholder"),
                                            tr("Select a note in the sidebar.")));
    //: Right sidebar while the assistant view does not exist
    MainWindow::install(window_->rightView(),
                        new PanePlaceholder(QStringLiteral("rightPanePlaceholder"),
                                            tr("The assistant is not available yet.")));
}

void AppDelegate::applicationWillTerminate() {
    if (std::exchange(didTerminate_, true)) {
        return;
    }
    secretAutoLockTimer_->stop();
    saveContent();
}

void AppDelegate::saveContent() {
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
        refreshSectionSwitchers();
    }
    const QVariant scale = notification.userInfo.value(QString(notifications::fontSizeScaleKey));
    applyInterfaceFontScale(scale.typeId() == QMetaType::Double ? scale.toDouble() : 1.0);
    validateCommands();
}

void AppDelegate::applyInterfaceFontScale(double scale) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        applyInterfaceFont(window, scale);
    }
}

void AppDelegate::activeChanged(bool active) {
    if (active) {
        activationSourceListUpdate_.start();
    } else {
        activationSourceListUpdate_.stop();
    }
}

bool AppDelegate::openMarkdownFiles(const QList<QUrl>& urls) {
    QList<QUrl> markdown;
    for (const QUrl& url : urls) {
        if (isMarkdown(url)) {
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
    openInOutline(QUrl::fromLocalFile(path));
    return true;
}

void AppDelegate::spaceOutlineDidSelectItem(SpaceOutline&, const TreeItem& item) {
    outlineDidSelect(item);
}

void AppDelegate::outlineDidSelect(const TreeItem& item) {
    if (const auto* file = std::get_if<std::shared_ptr<FileModel>>(&item)) {
        navigationHistory_.push((*file)->url());
    } else if (const auto* folder = std::get_if<std::shared_ptr<FolderModel>>(&item)) {
        const QUrl url = (*folder)->url();
        if (!(*folder)->isRoot() && QFileInfo(url.path()).suffix().toLower() == "kanban" &&
            QFileInfo(url.toLocalFile()).isDir()) {
            navigationHistory_.push(url);
        }
    }
    validateCommands();
}

void AppDelegate::spaceOutlineDidSelectMatch(SpaceOutline&, const NoteSearchMatch&, const QUrl&) {}

void AppDelegate::spaceOutlineDidTrashItem(SpaceOutline&, const QUrl&) {}

void AppDelegate::spaceOutlineFocusItem(SpaceOutline&, const TreeItem&) {}

void AppDelegate::spaceOutlineDidMoveItem(SpaceOutline&, const QUrl& from, const QUrl& to) {
    navigationHistory_.itemDidMove(from, to);
}

void AppDelegate::spaceOutlineDidRemoveReference(SpaceOutline&, const QUrl&) {}

void AppDelegate::spaceOutlineDidClearSelection(SpaceOutline&) {
    (void)UserDefaults::standard()->removeObject(QString(Settings::Key::recentItem));
}

void AppDelegate::openAnythingDidChoose(const std::shared_ptr<FileModel>& file) {
    revealInOutline(file->url());
}

void AppDelegate::openInOutline(const QUrl&) {
    // The left sidebar's outline adds a file outside every source to
    // Unmanaged Files and opens it through the ordinary selection path; the
    // outline view does not offer this yet.
}

void AppDelegate::revealInOutline(const QUrl&) {
    // The left sidebar's outline selects the item, which opens it; the
    // outline view does not offer this yet.
}

void AppDelegate::connectCommands() {
    MainMenu& menu = *mainMenu_;
    connect(menu.openAnything, &QAction::triggered, this, &AppDelegate::openAnything);
    connect(menu.openDocument, &QAction::triggered, this, &AppDelegate::openDocument);
    connect(menu.navigateBack, &QAction::triggered, this, &AppDelegate::navigateBack);
    connect(menu.navigateForward, &QAction::triggered, this, &AppDelegate::navigateForward);
    connect(menu.openSettings, &QAction::triggered, this, &AppDelegate::openSettings);
    connect(menu.toggleSidebarLeft, &QAction::triggered, this, &AppDelegate::toggleSidebarLeft);
    connect(menu.toggleSidebarRight, &QAction::triggered, this, &AppDelegate::toggleSidebarRight);
    connect(menu.quit, &QAction::triggered, qApp, &QApplication::quit, Qt::QueuedConnection);
    connect(menu.minimize, &QAction::triggered, window_.get(), &QWidget::showMinimized);
    connect(menu.showMainWindow, &QAction::triggered, this,
            &AppDelegate::applicationShouldHandleReopen);
    connect(menu.checkForUpdates, &QAction::triggered, appUpdater_.get(),
            &AppUpdater::checkForUpdates);
    connect(menu.about, &QAction::triggered, this, &AppDelegate::showAbout);
    for (QMenu* menu : window_->menuBar()->findChildren<QMenu*>()) {
        connect(menu, &QMenu::aboutToShow, this, &AppDelegate::validateCommands);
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

MainToolbar* AppDelegate::makeToolbar() {
    MainToolbar::State state{
        .isHubHidden = &Settings::hideHub,
        .supportsMarkdownInsertion = [this] { return supportsMarkdownInsertion(); },
        .isSecretContent = [this] { return isSecretContent(); },
        .findItem = [] { return static_cast<QAction*>(nullptr); },
    };
    auto* toolbar =
        new MainToolbar(*mainMenu_, *window_->mainSplitView(), std::move(state), window_.get());
    toolbar->onInsertItemUpdated = [this] { validateCommands(); };
    connect(toolbar, &ItemToolbar::sectionChosen, this, &AppDelegate::changeSection);
    return toolbar;
}

HubToolbar& AppDelegate::hubToolbar() {
    if (!hubToolbar_) {
        hubToolbar_ = new HubToolbar(
            mainMenu_->toggleSidebarLeft, [] { return static_cast<QAction*>(nullptr); },
            window_.get());
        hubToolbar_->hide();
        connect(hubToolbar_, &ItemToolbar::sectionChosen, this, &AppDelegate::changeSection);
    }
    return *hubToolbar_;
}

bool AppDelegate::isHubSelected() const {
    return false;
}

bool AppDelegate::supportsMarkdownInsertion() const {
    return true;
}

bool AppDelegate::isSecretContent() const {
    return false;
}

void AppDelegate::validateCommands() {
    MainMenu& menu = *mainMenu_;
    const bool notes = !isHubSelected();
    menu.navigateBack->setEnabled(notes && navigationHistory_.canGoBack());
    menu.navigateForward->setEnabled(notes && navigationHistory_.canGoForward());
    menu.toggleSidebarRight->setEnabled(notes);
    // Commands whose pane is not part of the window yet.
    for (QAction* action : {menu.addNote, menu.addKanban, menu.addChat, menu.addFolder,
                            menu.saveDocument, menu.find, menu.searchForItem, menu.zoomIn,
                            menu.zoomOut, menu.toggleSecretContent, menu.gotoChatbox}) {
        action->setEnabled(false);
    }
    menu.insertMarkdownMenu()->setEnabled(false);
    if (QAction* insert = toolbar_->item(MainToolbar::noteInsert)) {
        insert->setEnabled(menu.insertMarkdownMenu()->isEnabled());
    }
    menu.checkForUpdates->setEnabled(appUpdater_->isStarted());
    toolbar_->updateSecretContentItem();
    toolbar_->scheduleInsertMarkdownItemUpdate();
}

void AppDelegate::updateAppUpdateToolbarItems() {
    const std::optional<QString>& version = AppUpdateStatus::shared().readyVersion();
    toolbar_->updateAppUpdateItem(version);
    if (currentToolbar_ != toolbar_) {
        currentToolbar_->updateAppUpdateItem(version);
    }
}

void AppDelegate::refreshSectionSwitchers() {
    for (ItemToolbar* toolbar :
         {static_cast<ItemToolbar*>(toolbar_), static_cast<ItemToolbar*>(&hubToolbar())}) {
        toolbar->updateSectionSwitcher(isHubSelected(), false);
    }
}

void AppDelegate::changeSection(bool) {
    refreshSectionSwitchers();
}

void AppDelegate::splitViewDidResizeSubviews() {
    mainSplitViewSizing_.apply(*window_->mainSplitView());
    toolbar_->updateBackButtonSeparator();
}

void AppDelegate::openAnything() {
    if (openAnythingController_->isShowing()) {
        openAnythingController_->dismiss(true);
    } else {
        openAnythingController_->show(window_.get());
    }
}

void AppDelegate::openDocument() {
    auto* dialog = new QFileDialog(window_.get());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    //: Open panel file filter
    dialog->setNameFilter(tr("Markdown (*.md *.MD *.Md *.mD)"));
    connect(dialog, &QFileDialog::urlsSelected, this,
            [this](const QList<QUrl>& urls) { openMarkdownFiles(urls); });
    dialog->open();
}

void AppDelegate::navigate(const std::optional<QUrl>& url) {
    if (!url) {
        return;
    }
    revealInOutline(*url);
    validateCommands();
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

void AppDelegate::toggleSidebarLeft() {
    QWidget* pane = window_->leftView();
    pane->setHidden(!pane->isHidden());
    splitViewDidResizeSubviews();
}

void AppDelegate::toggleSidebarRight() {
    QWidget* pane = window_->rightView();
    pane->setHidden(!pane->isHidden());
    splitViewDidResizeSubviews();
}

void AppDelegate::showAbout() {
    //: About box title
    QMessageBox::about(
        window_.get(), tr("About Quillmar"),
        //: About box text; %1 is the version
        tr("Quillmar %1\nMarkdown notes on your own disk.").arg(applicationVersion()));
}

void AppDelegate::saveWindowState() const {
    const auto defaults = UserDefaults::standard();
    (void)defaults->setObject(QString(windowGeometryKey), window_->saveGeometry());
    (void)defaults->setObject(QString(splitViewStateKey), window_->mainSplitView()->saveState());
    (void)defaults->setObject(QString(leftSidebarHiddenKey), window_->leftView()->isHidden());
    (void)defaults->setObject(QString(rightSidebarHiddenKey), window_->rightView()->isHidden());
}

void AppDelegate::resetInflatedRightSidebarWidthOnce() {
    const auto defaults = UserDefaults::standard();
    if (defaults->boolForKey(QString(didResetInflatedRightSidebarWidthKey)).value_or(false)) {
        return;
    }
    (void)defaults->setObject(QString(didResetInflatedRightSidebarWidthKey), true);
    QSplitter& split = *window_->mainSplitView();
    QList<int> sizes = split.sizes();
    QWidget* right = window_->rightView();
    // The split view reports no size for a hidden pane; the pane keeps the
    // width it had, which is the one it comes back with.
    const bool hidden = right->isHidden();
    const int width = hidden ? right->width() : sizes.value(2);
    if (std::abs(width - inflatedRightSidebarWidth) >= inflatedRightSidebarTolerance) {
        return;
    }
    if (!hidden) {
        sizes[1] += sizes[2] - resetRightSidebarWidth;
    }
    sizes[2] = resetRightSidebarWidth;
    split.setSizes(sizes);
}

void AppDelegate::restoreWindowState() {
    const auto defaults = UserDefaults::standard();
    if (const auto geometry = defaults->dataForKey(QString(windowGeometryKey))) {
        window_->restoreGeometry(*geometry);
    }
    // The panes are all shown while their sizes come back, so that each
    // takes its width, also one hidden below.
    if (const auto state = defaults->dataForKey(QString(splitViewStateKey))) {
        window_->mainSplitView()->restoreState(*state);
    }
    window_->leftView()->setHidden(
        defaults->boolForKey(QString(leftSidebarHiddenKey)).value_or(false));
    window_->rightView()->setHidden(
        defaults->boolForKey(QString(rightSidebarHiddenKey)).value_or(false));
}

} // namespace quillmar
