// The parts of the Hub feed that follow where the user is in the list:
// paging older messages, browsing history, and the "New messages" pill.

#include "hub/HubService.h"
#include "hub/views/HubFeedTableView.h"
#include "hub/views/HubFeedViewController.h"
#include "hub/views/HubNewMessagesView.h"
#include "theme/NoFocusRingTextField.h"

#include <QTimer>
#include <QToolButton>

namespace quillmar {

namespace {

// Rows of margin: older messages are asked for while this many rows (or two
// screens, if more) remain below the visible part.
constexpr int prefetchRows = 10;

} // namespace

// Works out the pill from the service's state and two flags. Once the service has no new messages,
// both flags are cleared, so a dismissal lasts for one batch and the next batch shows the pill
// again.
void HubFeedViewController::updateNewMessagesPill() {
    if (!isViewLoaded())
        return;
    bool show = false;
    if (service_ && service_->hasNewMessages()) {
        show = !didDismissNewMessages_;
    } else {
        isAwaitingLatestMessages_ = false;
        didDismissNewMessages_ = false;
    }
    newMessagesView_->setShowing(show, false);
    bool enabled = true;
    if (didDismissNewMessages_)
        enabled = false;
    else if (isAwaitingLatestMessages_ && service_)
        enabled = !service_->isLoading();
    newMessagesView_->button()->setEnabled(enabled);
}

void HubFeedViewController::showNewMessages() {
    if (!service_ || !service_->hasNewMessages() || didDismissNewMessages_)
        return;
    if (isAwaitingLatestMessages_ && service_->isLoading())
        return;
    isAwaitingLatestMessages_ = true;
    // This must be set before updateMessages(), which calls updateNewMessagesPill():
    // hasNewMessages() may still be true there, and the pill would come straight back.
    didDismissNewMessages_ = true;
    newMessagesView_->button()->setEnabled(false);
    newMessagesView_->setShowing(false, true);
    selectedMessageID_.reset();
    // QLineEdit sends textEdited for the user's edits but not for clear(), so the list is rebuilt
    // by the explicit updateMessages() call below.
    searchField()->clear();
    closePopover();
    updateMessages(true);
    tableView()->setFocus(Qt::OtherFocusReason);
    service_->reloadLatestMessages();
}

void HubFeedViewController::viewportChanged() {
    // Scrolling done by updateMessages() or setToolbarInset() is not the user's and must not start
    // or end browsing.
    if (isUpdatingSelection_)
        return;
    if (service_ && isViewOnScreen()) {
        // At the very top the clip origin is minus the top inset, so the sum is 0. With an inset
        // of 64, an origin of -64 means not scrolled and -40 means scrolled by 24; up to 1 is
        // allowed for rounding.
        const bool scrolled = tableView()->clipOriginY() + tableView()->contentInsetTop() > 1.0;
        const bool wasBrowsing = service_->isBrowsingHistory();
        service_->setBrowsingHistory(scrolled);
        // Only the step from browsing back to the top loads the latest messages; further events at
        // the top do not repeat it.
        if (wasBrowsing && !scrolled) {
            isAwaitingLatestMessages_ = service_->hasNewMessages();
            service_->loadLatestMessages();
        }
    }
    updateFades();
    updateNewMessagesPill();
    schedulePrefetch();
}

// Any number of triggers within one turn of the event loop make one check.
void HubFeedViewController::schedulePrefetch() {
    if (isPrefetchScheduled_)
        return;
    isPrefetchScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        isPrefetchScheduled_ = false;
        prefetchIfNeeded();
    });
}

void HubFeedViewController::prefetchIfNeeded() {
    if (!isViewOnScreen() || !service_)
        return;
    if (!service_->isActive() || !service_->hasLoadedMessages() || service_->isLoading() ||
        service_->errorMessage() || !service_->hasMore())
        return;
    if (service_->messages().isEmpty())
        return;
    const qint64 oldest = service_->messages().last().id;
    // One request per oldest message: many scroll events near the end lead to one load, and the
    // next is possible once an older message has arrived or the remembered ID was reset.
    if (lastPrefetchedMessageID_ == oldest)
        return;
    // Only the part below the toolbar counts as a screen. In a view 700 high with a toolbar inset
    // of 52, that is 648, so loading starts when at most 1296 remain below, or the height of ten
    // rows if that is more.
    QRectF below = tableView()->documentVisibleRect();
    below.setTop(below.top() + std::min(below.height(), toolbarInset()));
    if (below.height() <= 0)
        return;
    const qreal rowsBottom = tableView()->documentHeight();
    const qreal remaining = rowsBottom - below.bottom();
    const qreal threshold =
        std::max(2 * below.height(), static_cast<qreal>(prefetchRows * (rowHeight + rowSpacing)));
    if (remaining > threshold)
        return;
    lastPrefetchedMessageID_ = oldest;
    service_->loadOlderMessages();
}

} // namespace quillmar
