// The main window's panes: the split view's sizing, the sidebars' state
// across launches.

#include "app/AppDelegate.h"
#include "app/MainMenu.h"
#include "app/MainToolbar.h"
#include "app/MainWindow.h"
#include "documents/MainViewController.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "storage/FileModel.h"
#include "storage/Notifications.h"
#include "theme/InterfaceFonts.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSplitter>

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

} // namespace

void AppDelegate::splitViewDidResizeSubviews() {
    mainSplitViewSizing_.apply(*window_->mainSplitView());
    toolbar_->updateBackButtonSeparator();
}

void AppDelegate::updateRightSidebarForChatFile() {
    const std::shared_ptr<FileModel>& file = mainViewController_->fileModel();
    const bool isChatFile =
        file && QFileInfo(file->url().path()).suffix().compare(u"llm", Qt::CaseInsensitive) == 0;
    if (isChatFile == isRightSidebarSuspendedForChat_) {
        return;
    }
    isRightSidebarSuspendedForChat_ = isChatFile;
    QWidget* right = window_->rightView();
    if (!isHubSelected()) {
        if (isChatFile) {
            rightSidebarWasHiddenBeforeChat_ = right->isHidden();
            right->hide();
        } else {
            right->setHidden(rightSidebarWasHiddenBeforeChat_);
        }
        splitViewDidResizeSubviews();
    } else if (isChatFile) {
        // The Hub hides the right pane anyway; leaving it must keep the pane
        // hidden for the chat.
        rightSidebarWasHiddenBeforeChat_ = rightSidebarWasHiddenBeforeHub_;
        rightSidebarWasHiddenBeforeHub_ = true;
    } else {
        rightSidebarWasHiddenBeforeHub_ = rightSidebarWasHiddenBeforeChat_;
    }
    updateRightSidebarToggleEnabled();
}

void AppDelegate::updateRightSidebarToggleEnabled() {
    mainMenu_->toggleSidebarRight->setEnabled(!isHubSelected() && !isRightSidebarSuspendedForChat_);
}

void AppDelegate::applyInterfaceFontScale(double scale) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        applyInterfaceFont(window, scale);
    }
}

void AppDelegate::saveWindowState() const {
    const auto defaults = UserDefaults::standard();
    (void)defaults->setObject(QString(windowGeometryKey), window_->saveGeometry());
    (void)defaults->setObject(QString(splitViewStateKey), window_->mainSplitView()->saveState());
    (void)defaults->setObject(QString(leftSidebarHiddenKey), window_->leftView()->isHidden());
    (void)defaults->setObject(QString(rightSidebarHiddenKey), window_->rightView()->isHidden());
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

void AppDelegate::noticeSourceSettingsFileKeptAside(const Notification& notification) {
    const QString path = notification.userInfo.value(QString(notifications::pathKey)).toString();
    const QString kept =
        notification.userInfo.value(QString(notifications::keptPathKey)).toString();
    //: Notice at the foot of the main window after a source's settings file could not be read;
    //: %1 is the folder of the source, %2 the name the unreadable file was kept under
    window_->showNotice(
        tr("The pins of “%1” could not be read from its settings file. The file "
           "was kept as “%2”, and your pins are saved in a new one.")
            .arg(QDir::toNativeSeparators(QFileInfo(path).path()), QFileInfo(kept).fileName()));
}

void AppDelegate::noticeSourceSettingsNotSaved(const Notification& notification) {
    const QString path = notification.userInfo.value(QString(notifications::pathKey)).toString();
    const QString reason =
        notification.userInfo.value(QString(notifications::reasonKey)).toString();
    //: Notice at the foot of the main window when pinning or unpinning (or a move that carries
    //: pins) could not be written to a source's settings file; %1 is the folder of the source,
    //: %2 the reason
    window_->showNotice(tr("The change of your pins in “%1” could not be saved. %2")
                            .arg(QDir::toNativeSeparators(QFileInfo(path).path()), reason));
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

} // namespace quillmar
