// The two sections of the main window: the notes (the outline, the open
// document, the assistant) and the Hub (its navigation, its feed, no right
// pane). The left sidebar owns the choice; the window follows it.

#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/PanePlaceholder.h"
#include "app/shell/OpenAnythingController.h"
#include "documents/MainViewController.h"
#include "hub/HubService.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "sidebar/outline/LeftSidebarViewController.h"
#include "storage/Settings.h"

#include <QLayout>
#include <QSplitter>

namespace quillmar {

namespace {

constexpr QLatin1StringView hubSection{"hub"};
constexpr QLatin1StringView notesSection{"notes"};

} // namespace

void AppDelegate::setUpHub() {
    //: Centre pane of the Hub section while the Hub's feed view does not exist
    hubContentView_ = new PanePlaceholder(QStringLiteral("hubContentPlaceholder"),
                                          tr("The Hub is not available yet."));
    window_->mainView()->layout()->addWidget(hubContentView_);
    hubContentView_->hide();
    leftSidebar_->onSectionChanged = [self = QPointer(this)](bool isHub) {
        if (self) {
            self->showSection(isHub);
        }
    };
    HubService::shared().setOnOpenHub([self = QPointer(this)](std::optional<qint64> messageID) {
        if (self) {
            self->openHub(messageID);
        }
    });
    NotificationCenter::defaultCenter().addObserver(
        this, HubService::updatedNotification, [this](const Notification&) { hubDidUpdate(); });
    updateHubService();
    leftSidebar_->selectSection(Settings::recentSidebarSectionIsHub());
    hubDidUpdate();
}

void AppDelegate::updateHubService() {
    HubService& hub = HubService::shared();
    if (Settings::hideHub()) {
        if (hub.isStarted()) {
            hub.stop();
        }
        return;
    }
    hub.setHubVisible(Settings::recentSidebarSectionIsHub());
    hub.start();
}

void AppDelegate::showSection(bool isHub) {
    HubService& hub = HubService::shared();
    hub.setHubVisible(isHub);
    (void)UserDefaults::standard()->setObject(QString(Settings::Key::recentSidebarSection),
                                              QString(isHub ? hubSection : notesSection));
    if (QWidget* focus = window_->focusWidget()) {
        focus->clearFocus();
    }
    openAnythingController_->dismiss(false);
    QWidget* right = window_->rightView();
    if (isHub) {
        saveContent();
        rightSidebarWasHiddenBeforeHub_ = right->isHidden();
        right->hide();
        if (hub.isStarted() && !hub.isLoading()) {
            hub.loadLatestMessages();
        }
    } else {
        right->setHidden(rightSidebarWasHiddenBeforeHub_);
    }
    mainViewController_->view()->setHidden(isHub);
    hubContentView_->setVisible(isHub);
    splitViewDidResizeSubviews();
    switchToolbar(isHub);
    refreshSectionSwitchers();
    if (isHub) {
        hubContentView_->setFocus(Qt::OtherFocusReason);
    } else {
        mainViewController_->focusContent();
    }
    validateCommands();
}

void AppDelegate::openHub(std::optional<qint64>) {
    leftSidebar_->selectSection(true);
    window_->leftView()->show();
    splitViewDidResizeSubviews();
    applicationShouldHandleReopen();
    hubDidUpdate();
}

void AppDelegate::hubDidUpdate() {
    refreshSectionSwitchers();
}

} // namespace quillmar
