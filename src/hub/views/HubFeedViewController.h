#pragma once

#include "hub/HubMessage.h"
#include "hub/views/HubMessagePopoverViewController.h"
#include "hub/views/HubPopover.h"
#include "theme/ViewController.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMouseEvent;
class QWidgetAction;

namespace quillmar {

class EdgeBottomFadeContainerView;
class EdgeTopFadeContainerView;
class HubFeedCellView;
class HubFeedTableView;
class HubNewMessagesView;
class HubService;
class NoFocusRingSearchField;

// The Hub feed in the centre pane: the service's messages, newest first,
// filtered by the search field of the Hub toolbar, with the selection and
// the place on screen kept across reloads, an empty-state text, a popover
// for one message, and the opening of message links.
//
// It also pages: scrolling near the end of the loaded messages asks for the
// next older page (once per oldest message), a search with no loaded match
// keeps asking until a match or the end; it tells the service whether the
// user browses older messages and asks for the newest again on the way back
// to the top; and it shows the "New messages" pill while the service reports
// newer messages than those shown (HubFeedPaging.cpp).
class HubFeedViewController : public ViewController {
    Q_OBJECT
public:
    static constexpr int rowHeight = 80;
    static constexpr int rowSpacing = 2;
    static constexpr QSize popoverSize{420, 340};
    static constexpr QLatin1StringView searchItemIdentifier{
        "com.corvantis.quillmar.toolbar.hubSearch"};

    HubFeedViewController();
    ~HubFeedViewController() override;

    // --- What the shell calls ---
    // Attaches or refreshes the service; scrolls to the top when its
    // selected category changed since the list was built.
    void setService(HubService* service);
    // Shows a category (none: the whole feed) from the top.
    void showCategory(const std::optional<QString>& categoryID);
    // Selects a message and scrolls it into view; an active search that
    // would hide a loaded message is cleared.
    void showMessage(qint64 messageID);
    void focusSearch();
    // The toolbar item holding the search field, made on first use.
    QWidgetAction* searchToolbarItem();

    // The height of the view's top part that lies under a toolbar.
    void setToolbarInset(qreal inset);
    // Rebuilds the list from the service and the search text.
    void updateMessages(bool scrollToTop);

    // What opening a message link does; the desktop opens it by default.
    std::function<void(const QUrl&)> openMessageURL;

    // --- The popover and the links of rows ---
    void showPopover(int row);
    void openMessageLink(int row);
    void closePopover();

    // --- Paging and the pill ---
    void updateNewMessagesPill();
    void showNewMessages();
    void viewportChanged();
    void schedulePrefetch();
    void prefetchIfNeeded();

    // --- State, for the shell and tests ---
    const QList<HubMessage>& visibleMessages() const { return visibleMessages_; }
    std::optional<qint64> selectedMessageID() const { return selectedMessageID_; }
    std::optional<qint64> popoverMessageID() const { return popoverMessageID_; }
    HubMessagePopoverViewController* popoverController() const { return popoverController_; }
    HubPopover* messagePopover() const { return messagePopover_; }
    NoFocusRingSearchField* searchField() const { return searchField_; }
    HubFeedTableView* tableView() const { return tableView_; }
    HubNewMessagesView* newMessagesView() const { return newMessagesView_; }
    QLabel* emptyLabel() const { return emptyLabel_; }
    QWidget* emptyStateView() const { return emptyStateView_; }
    EdgeTopFadeContainerView* topFadeView() const { return topFadeView_; }
    EdgeBottomFadeContainerView* bottomFadeView() const { return bottomFadeView_; }
    qreal toolbarInset() const { return toolbarInset_; }
    std::optional<qint64> lastPrefetchedMessageID() const { return lastPrefetchedMessageID_; }
    bool isAwaitingLatestMessages() const { return isAwaitingLatestMessages_; }
    bool didDismissNewMessages() const { return didDismissNewMessages_; }
    HubFeedCellView* cellAtRow(int row) const;

    void applyTheme() override;

protected:
    QWidget* loadView() override;
    void viewDidAppear() override;
    void viewDidLayout() override;
    void viewWillDisappear() override;

private:
    void layoutSubviews();
    void updateFades();
    void updateEmptyState(const QString& query);
    QWidget* makeCell(int row);
    void clickMessage(QMouseEvent* event);
    void tableViewSelectionDidChange();
    void popoverDidClose(HubPopover* popover);
    // The view and its window are shown, so that scrolling means the user.
    bool isViewOnScreen() const;

    NoFocusRingSearchField* searchField_;
    QWidgetAction* searchToolbarItem_ = nullptr;
    HubFeedTableView* tableView_ = nullptr;
    EdgeTopFadeContainerView* topFadeView_ = nullptr;
    EdgeBottomFadeContainerView* bottomFadeView_ = nullptr;
    HubNewMessagesView* newMessagesView_ = nullptr;
    QLabel* emptyLabel_ = nullptr;
    QWidget* emptyStateView_ = nullptr;
    qreal toolbarInset_ = 0;
    QPointer<HubService> service_;
    QList<HubMessage> visibleMessages_;
    std::optional<qint64> selectedMessageID_;
    std::optional<QString> displayedCategoryID_;
    bool isUpdatingSelection_ = false;
    bool isPrefetchScheduled_ = false;
    std::optional<qint64> lastPrefetchedMessageID_;
    bool isAwaitingLatestMessages_ = false;
    bool didDismissNewMessages_ = false;
    QPointer<HubPopover> messagePopover_;
    QPointer<HubMessagePopoverViewController> popoverController_;
    std::optional<qint64> popoverMessageID_;
};

} // namespace quillmar
