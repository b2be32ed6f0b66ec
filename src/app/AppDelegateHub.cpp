// The two sections of the main window: the notes (the outline, the open
// document, the assistant) and the Hub (its navigation, its feed, no right
// pane). The left sidebar owns the choice; the window follows it.

#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/shell/OpenAnythingController.h"
#include "documents/MainViewController.h"
#include "hub/HubServerAddress.h"
#include "hub/HubService.h"
#include "hub/views/HubContentViewController.h"
#include "hub/views/HubFeedViewController.h"
#include "hub/views/HubNavigationViewController.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "sidebar/outline/LeftSidebarViewController.h"
#include "storage/Settings.h"

#include <QLayout>
#include <QSplitter>
#include <algorithm>
#include <limits>

namespace quillmar {

namespace {

// showSection() stores one of these two words as the last section used.
constexpr QLatin1StringView hubSection{"hub"};
constexpr QLatin1StringView notesSection{"notes"};

} // namespace

QWidget* AppDelegate::hubContentView() const {
    return hubContentViewController_->view();
}

// Puts the Hub's views in the window and connects the sidebar, the navigation and the service to
// the delegate. The callbacks are installed before selectSection() near the end, so that the
// section restored from the last run can already reach showSection().
void AppDelegate::setUpHub() {
    QWidget* hubView = hubContentViewController_->view();
    window_->mainView()->layout()->addWidget(hubView);
    hubView->hide();
    // The guarded pointer turns the callback into a no-op if the sidebar calls it after the
    // delegate is gone.
    leftSidebar_->onSectionChanged = [self = QPointer(this)](bool isHub) {
        if (self) {
            self->showSection(isHub);
        }
    };
    auto navigation = std::make_unique<HubNavigationViewController>();
    // The sidebar takes ownership of the controller below; this plain pointer is taken before the
    // move and stays valid only as long as the sidebar keeps the controller.
    hubNavigation_ = navigation.get();
    hubNavigation_->onCategorySelected =
        [self = QPointer(this)](const std::optional<QString>& categoryID) {
            if (self) {
                self->showHubCategory(categoryID);
            }
        };
    leftSidebar_->setHubNavigationViewController(std::move(navigation));
    HubService::shared().setOnOpenHub([self = QPointer(this)](std::optional<qint64> messageID) {
        if (self) {
            self->openHub(messageID);
        }
    });
    NotificationCenter::defaultCenter().addObserver(
        this, HubService::updatedNotification, [this](const Notification&) { hubDidUpdate(); });
    // The service is started before the section is selected, because showSection() loads messages
    // only from a started service.
    updateHubService();
    leftSidebar_->selectSection(Settings::recentSidebarSectionIsHub());
    hubDidUpdate();
}

// Starts or stops the service to match the setting. Visibility and address are set before start();
// with no address configured, the service gets an empty URL.
void AppDelegate::updateHubService() {
    HubService& hub = HubService::shared();
    if (Settings::hideHub()) {
        if (hub.isStarted()) {
            hub.stop();
        }
        return;
    }
    hub.setHubVisible(Settings::recentSidebarSectionIsHub());
    hub.setBaseURL(HubServerAddress::configured().value_or(QUrl()));
    hub.start();
}

void AppDelegate::showSection(bool isHub) {
    HubService& hub = HubService::shared();
    hub.setHubVisible(isHub);
    (void)UserDefaults::standard()->setObject(QString(Settings::Key::recentSidebarSection),
                                              QString(isHub ? hubSection : notesSection));
    // Focus is cleared before any pane is hidden, so that it does not stay in the section being
    // left; the new section takes it further down.
    if (QWidget* focus = window_->focusWidget()) {
        focus->clearFocus();
    }
    openAnythingController_->dismiss(false);
    QWidget* right = window_->rightView();
    if (isHub) {
        // The chats' saves go on in their files' queues meanwhile.
        saveEditsAndWindowState();
        // The pane's state is noted before it is hidden, and the branch for the notes gives it
        // back.
        rightSidebarWasHiddenBeforeHub_ = right->isHidden();
        right->hide();
        if (hub.isStarted() && !hub.isLoading()) {
            hub.loadLatestMessages();
        }
    } else {
        right->setHidden(rightSidebarWasHiddenBeforeHub_);
    }
    mainViewController_->view()->setHidden(isHub);
    hubContentView()->setVisible(isHub);
    splitViewDidResizeSubviews();
    switchToolbar(isHub);
    refreshSectionSwitchers();
    if (isHub) {
        hubContentViewController_->feedViewController().focusSearch();
    } else {
        mainViewController_->focusContent();
    }
    validateCommands();
}

void AppDelegate::showHubCategory(const std::optional<QString>& categoryID) {
    hubContentViewController_->feedViewController().showCategory(categoryID);
}

// Opens the Hub, at one message if an id is given. The id is kept as pending and hubDidUpdate()
// does the search, possibly over several updates.
void AppDelegate::openHub(std::optional<qint64> messageID) {
    pendingHubMessageID_ = messageID;
    // The message is looked for in the whole feed: no category stays chosen.
    const bool hadSelection =
        hubNavigation_->selection() != HubNavigationViewController::Selection::none();
    hubNavigation_->setSelection(HubNavigationViewController::Selection::none());
    hubNavigation_->setUpdatingSelection(true);
    hubNavigation_->applySelection();
    hubNavigation_->setUpdatingSelection(false);
    // The feed is told by hand that no category is chosen, and only if one was chosen before.
    if (hadSelection && hubNavigation_->onCategorySelected) {
        hubNavigation_->onCategorySelected(std::nullopt);
    }
    leftSidebar_->selectSection(true);
    window_->leftView()->show();
    splitViewDidResizeSubviews();
    applicationShouldHandleReopen();
    // Called directly, so that a message already loaded is shown without waiting for the next
    // update.
    hubDidUpdate();
}

// Refreshes the Hub's views, then moves the search for the pending message one step on. Each early
// return either drops the id or keeps it for the next update.
void AppDelegate::hubDidUpdate() {
    refreshSectionSwitchers();
    HubService& hub = HubService::shared();
    hubNavigation_->update(hub);
    HubFeedViewController& feed = hubContentViewController_->feedViewController();
    feed.setService(&hub);
    if (!pendingHubMessageID_) {
        return;
    }
    const qint64 id = *pendingHubMessageID_;
    const bool notificationInFlight =
        hub.pendingNotificationMessageID() || hub.loadingNotificationMessageID();
    if (!hub.hasLoadedMessages() && !notificationInFlight) {
        pendingHubMessageID_.reset();
        return;
    }
    if (!hub.isActive() || notificationInFlight) {
        return;
    }
    const QList<HubMessage>& messages = hub.messages();
    if (std::ranges::any_of(messages,
                            [id](const HubMessage& message) { return message.id == id; })) {
        pendingHubMessageID_.reset();
        feed.showMessage(id);
        return;
    }
    // The id is kept here, so a later update can take up the search again after a load ends or an
    // error clears.
    if (hub.isLoading() || hub.errorMessage()) {
        return;
    }
    // Older pages are asked for one at a time; each posts an update that
    // comes back here.
    if (hub.hasMore()) {
        // The last message is taken as the oldest. With ids 90 down to 50 loaded, a pending 30
        // asks for an older page, while a missing 70 would have to be among those loaded, so the
        // search ends.
        const bool olderThanLoaded = !messages.isEmpty() && id < messages.last().id;
        const bool noneLoaded = messages.isEmpty() && id != std::numeric_limits<qint64>::max();
        if (olderThanLoaded || noneLoaded) {
            hub.loadOlderMessages();
            return;
        }
    }
    pendingHubMessageID_.reset();
}

} // namespace quillmar
