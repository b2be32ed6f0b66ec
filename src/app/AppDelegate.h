#pragma once

#include "app/MainSplitViewSizing.h"
#include "app/shell/NavigationHistory.h"
#include "app/shell/OpenAnythingDelegate.h"
#include "app/shell/SecretAutoLockTimer.h"
#include "platform/core/Dispatch.h"
#include "sidebar/outline/SpaceOutlineDelegate.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QToolBar;

namespace quillmar {

class AppUpdater;
class ApplicationActivity;
class CrashReportUploader;
class HubContentViewController;
class HubNavigationViewController;
class HubToolbar;
class ItemToolbar;
class LeftSidebarViewController;
class RightSidebarViewController;
class MainMenu;
class MainViewController;
enum class MarkdownInsertItem;
class MainToolbar;
class MainWindow;
class OpenAnythingController;
class SpaceOutline;
struct Notification;

// The application: owns the main window with its three panes, the menus and
// the toolbars, the quick-open panel, the navigation history, the split-view
// sizing, the updater and the secret auto-lock timer; runs the launch steps,
// routes the commands and the source outline's events to the panes, and
// answers activation, resignation and termination. Main thread only.
//
// Its work is split by concern: the lifecycle and the outline's events
// (AppDelegate.cpp), the commands of the menus and the toolbar
// (AppDelegateCommands.cpp), the window's panes and split view
// (AppDelegateWindow.cpp) and the Notes/Hub sections (AppDelegateHub.cpp).
class AppDelegate : public QObject, public SpaceOutlineDelegate, public OpenAnythingDelegate {
    Q_OBJECT
public:
    struct Options {
        SecretAutoLockTimer::Options autoLock;
        // Shows a modal alert; the theme's alert by default.
        std::function<void(const QString& message, const QString& informativeText)> showAlert;
        // Asks whether to quit although edits could not be saved: true to
        // quit without them. A modal question by default.
        std::function<bool(const QString& message, const QString& informativeText)> confirmQuit;
        // The longest the quit, a termination and the end of the desktop
        // session wait for the saves of chat files: a 20 MB secret chat
        // takes seconds to encode, seal and write on a slow machine, and a
        // drive that hangs would take forever. A chat not written by then
        // is kept aside (ChatFileSave::keepUnlanded()).
        std::chrono::milliseconds longestWaitForChatSaves = std::chrono::seconds(30);
    };

    AppDelegate();
    explicit AppDelegate(Options options);
    ~AppDelegate() override;

    // Before the files handed in at launch are known: theme, settings
    // observer, MCP servers.
    void applicationWillFinishLaunching();
    // The launch steps: housekeeping, panes, outline, updater, toolbar,
    // timers, the Hub, then the files handed in, else the remembered item,
    // else a draft note; and a word on where the text went that the last run
    // could not save.
    void applicationDidFinishLaunching();
    // Stops the running replies, saving them as far as they came, writes
    // what is pending and puts the panes back as the user chose them.
    // Nothing waits for an answer: edits that cannot be written are kept in
    // the draft (MainViewController::saveContentAtTermination()), unless the
    // person chose to quit without them, which lets go of the copy kept of
    // them too. Runs once; later calls do nothing.
    void applicationWillTerminate();
    // Before a quit the person asked for (the menu, closing the window):
    // writes pending edits, and when some cannot be written, asks whether to
    // quit without them; not for a note whose text waits aside for its drive,
    // which the termination keeps there. True when the application may quit.
    bool prepareToQuit();
    // Closing the window quits only after prepareToQuit().
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Stops the running replies, saving them, writes pending edits and the
    // window's state now, and waits, bounded, for the chats' saves (the end
    // of the desktop session, which may not be followed by a quit).
    void saveContent();
    // The window made visible, in front and active (a second launch, or the
    // desktop asking for the application again).
    void applicationShouldHandleReopen();

    // Opens the markdown files among the URLs (other files are refused): in
    // the outline and the centre pane once launching finished, else after
    // it; the one shown takes the keys. A missing file gives one alert and
    // the others still open. True when there was a markdown file and every
    // one opened.
    bool openMarkdownFiles(const QList<QUrl>& urls);
    bool openMarkdownFile(const QUrl& url);

    MainWindow& window() const { return *window_; }
    MainMenu& mainMenu() const { return *mainMenu_; }
    // The notes section's toolbar, and the one the window shows now.
    MainToolbar& toolbar() const { return *toolbar_; }
    ItemToolbar* currentToolbar() const { return currentToolbar_; }
    LeftSidebarViewController& leftSidebarViewController() const { return *leftSidebar_; }
    RightSidebarViewController& rightSidebarViewController() const { return *rightSidebar_; }
    SpaceOutline& spaceOutline() const;
    MainViewController& mainViewController() const { return *mainViewController_; }
    OpenAnythingController& openAnythingController() const { return *openAnythingController_; }
    NavigationHistory& navigationHistory() { return navigationHistory_; }
    ApplicationActivity& activity() const { return *activity_; }
    AppUpdater& appUpdater() const { return *appUpdater_; }
    SecretAutoLockTimer& secretAutoLockTimer() const { return *secretAutoLockTimer_; }
    bool didFinishLaunching() const { return didFinishLaunching_; }
    // The centre pane while the Hub is shown.
    HubContentViewController& hubContentViewController() const {
        return *hubContentViewController_;
    }
    QWidget* hubContentView() const;

    // Brings every menu item and toolbar item in step with the state.
    void validateCommands();
    // The install-update button of the shown toolbars follows the update
    // status.
    void updateAppUpdateToolbarItems();
    // The section switches show the section and the Hub's new-message dot.
    void refreshSectionSwitchers();
    // Back in the notes section, selects the item in the outline, which opens
    // it (an item without a row opens with no row selected).
    void selectInOutline(const TreeItem& item);
    // The same for an item the person opens by name or by a link rather than
    // by its row: what it shows takes the keys, the note's text, the chat's
    // input or the board's card, once it has loaded
    // (MainViewController::focusContent()).
    void openGivingKeys(const TreeItem& item);

    // SpaceOutlineDelegate
    void spaceOutlineDidSelectItem(SpaceOutline& outline, const TreeItem& item) override;
    void spaceOutlineDidSelectMatch(SpaceOutline& outline, const NoteSearchMatch& match,
                                    const QUrl& file) override;
    void spaceOutlineDidTrashItem(SpaceOutline& outline, const QUrl& url) override;
    void spaceOutlineFocusItem(SpaceOutline& outline, const TreeItem& item) override;
    void spaceOutlineDidMoveItem(SpaceOutline& outline, const QUrl& from, const QUrl& to) override;
    void spaceOutlineDidRemoveReference(SpaceOutline& outline, const QUrl& url) override;
    void spaceOutlineDidClearSelection(SpaceOutline& outline) override;

    // OpenAnythingDelegate
    void openAnythingDidChoose(const std::shared_ptr<FileModel>& file) override;

    // Commands of the menus and the toolbar.
    void openAnything();
    void openDocument();
    // Back and forward show the item and give it the keys.
    void navigateBack();
    void navigateForward();
    void openSettings();
    void toggleSidebarLeft();
    void toggleSidebarRight();
    void showAbout();
    // New items in the outline's clicked or selected folder, in the notes
    // section.
    void addFile(int kind);
    void addFolder();
    void searchForItem();
    void saveDocument();
    void zoomIn();
    void zoomOut();
    void insertMarkdown(MarkdownInsertItem item);
    void toggleSecretContent();
    // Puts the keyboard focus into the open document.
    void gotoChatbox();
    // An item of the Find menu, by its find-bar action.
    void performFindPanelAction(int action);
    // The toolbar's Notes/Hub switch.
    void changeSection(bool isHub);
    // Re-fonts every window in the interface font at its size times scale.
    void applyInterfaceFontScale(double scale);

    // The window switches between the notes section and the Hub: panes,
    // toolbar, focus and the right pane; the choice is remembered.
    void showSection(bool isHub);
    // The Hub brought to the front for a message the user opened from a
    // notification.
    void openHub(std::optional<qint64> messageID);
    // The feed shows one category, or every one for none.
    void showHubCategory(const std::optional<QString>& categoryID);

private:
    // Lifecycle
    void installPanes();
    void settingsDidChange(const Notification& notification);
    void activeChanged(bool active);
    // Waits, bounded, for the work queued on chat files (their saves); the
    // chats whose saves have not landed by then are kept aside.
    void waitForChatSaves();
    // Writes pending edits and the window's state, waiting for no chat save.
    void saveEditsAndWindowState();
    // Unless the user turned crash reports off and while a crash-report
    // address is set: reports crashes from now on and sends the reports
    // earlier runs left.
    void startCrashReporter();

    // Lists the file in the desktop's recently used files, off the main thread.
    void noteRecentDocument(const QUrl& url);

    // Outline
    // Has the outline reopen what the launch found to reopen
    // (RecentItemsAtLaunch).
    void reopenAtLaunch(const std::optional<QString>& item);
    void outlineDidSelect(const TreeItem& item);
    // Selects the row of the item the main pane still shows after it refused
    // to leave it (its edits cannot be written), so that the sidebar shows
    // what the pane does.
    void selectShownItemInOutline();
    // The file the main pane shows, if any.
    std::optional<QUrl> openFileURL() const;
    // Binds the assistant to the file the main pane shows after an outline
    // change (a move, trash, removal) that may have closed or moved it.
    void rebindAssistant();
    void navigate(const std::optional<QUrl>& url);

    // Commands and toolbars
    void connectCommands();
    MainToolbar* makeToolbar();
    HubToolbar& hubToolbar();
    // Puts the section's toolbar on the window, as visible as the one before.
    void switchToolbar(bool isHub);
    // What the commands and the toolbar follow, from the panes.
    bool isHubSelected() const;
    bool supportsMarkdownInsertion() const;
    bool isSecretContent() const;
    // The open document takes focus and markdown insertions: a note.
    bool canInsertMarkdown() const;

    // Window
    // The split view's panes changed size or visibility.
    void splitViewDidResizeSubviews();
    // The right pane steps aside while a chat file is open in the centre
    // (the chat is then the document itself) and comes back as it was.
    void updateRightSidebarForChatFile();
    void updateRightSidebarToggleEnabled();
    void saveWindowState() const;
    void restoreWindowState();
    // Tells the person, in the window, that a source's settings file that
    // held no settings was kept under another name and a new one written.
    void noticeSourceSettingsFileKeptAside(const Notification& notification);
    void noticeSourceSettingsNotSaved(const Notification& notification);
    // Once in the application's life: a right pane left at the inflated
    // width of old versions goes back to its usual width.
    void resetInflatedRightSidebarWidthOnce();

    // Hub
    // The Hub's centre pane, its callbacks and its service (only while the
    // user has not hidden the Hub); then the section of the last run.
    void setUpHub();
    void hubDidUpdate();
    // Starts the Hub service when the user shows the Hub, stops it when
    // hidden.
    void updateHubService();

    Options options_;
    std::unique_ptr<MainWindow> window_;
    MainMenu* mainMenu_ = nullptr;
    MainToolbar* toolbar_ = nullptr;
    HubToolbar* hubToolbar_ = nullptr;
    ItemToolbar* currentToolbar_ = nullptr;
    std::unique_ptr<LeftSidebarViewController> leftSidebar_;
    std::unique_ptr<MainViewController> mainViewController_;
    std::unique_ptr<RightSidebarViewController> rightSidebar_;
    std::unique_ptr<OpenAnythingController> openAnythingController_;
    std::unique_ptr<HubContentViewController> hubContentViewController_;
    HubNavigationViewController* hubNavigation_ = nullptr;
    // A message the Hub was asked to show, until it is shown or known to be
    // gone: older pages are loaded one per Hub update until it turns up.
    std::optional<qint64> pendingHubMessageID_;
    MainSplitViewSizing mainSplitViewSizing_;
    NavigationHistory navigationHistory_;
    std::unique_ptr<AppUpdater> appUpdater_;
    std::unique_ptr<CrashReportUploader> crashReportUploader_;
    std::unique_ptr<ApplicationActivity> activity_;
    std::unique_ptr<SecretAutoLockTimer> secretAutoLockTimer_;
    QTimer activationSourceListUpdate_;
    bool didFinishLaunching_ = false;
    bool didTerminate_ = false;
    // The person chose to quit without the edits that could not be saved:
    // the termination does not try (and fail, and alert) again.
    bool quitsWithoutUnsavedEdits_ = false;
    bool rightSidebarWasHiddenBeforeHub_ = false;
    bool rightSidebarWasHiddenBeforeChat_ = false;
    bool isRightSidebarSuspendedForChat_ = false;
    QList<QUrl> pendingUnmanagedMarkdownURLs_;
    // The item, by its standardized path, that the launch reopens in place
    // of a remembered one that is away, until the outline has reported it.
    std::optional<QString> launchStandIn_;
    // Writes the desktop's recently used files, one change after the other.
    dispatch::SerialQueue recentFilesQueue_{QStringLiteral("com.corvantis.quillmar.recent-files")};
};

} // namespace quillmar
