/*
 * Shows the service's messages, filtered by the search text, with a selection, a popover, edge
 * fades, an empty-state text and the pill. setService(), showCategory(), showMessage() and search
 * edits lead to updateMessages(), which fills visibleMessages_, reloads the table, restores
 * selection and scroll position, and refreshes the rest. Selection and popover are remembered by
 * message ID, as row numbers shift. The table asks for its rows through callbacks and reports
 * scrolling, selection and clicks by signals; isUpdatingSelection_ mutes the handlers for
 * scrolling and selection while the code itself changes them.
 */
#include "hub/views/HubFeedViewController.h"

#include "hub/HubService.h"
#include "hub/HubText.h"
#include "hub/views/HubFeedCellView.h"
#include "hub/views/HubFeedTableView.h"
#include "hub/views/HubMessagePopoverViewController.h"
#include "hub/views/HubNewMessagesView.h"
#include "hub/views/HubPopover.h"
#include "storage/Settings.h"
#include "theme/DynamicThemeColor.h"
#include "theme/EdgeFadeContainerView.h"
#include "theme/InterfaceFonts.h"
#include "theme/NoFocusRingTextField.h"
#include "theme/TemplateImage.h"
#include "theme/ThemeService.h"
#include "theme/UrlOpener.h"

#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace quillmar {

namespace {

constexpr int searchFieldWidth = 260;
constexpr int searchFieldHeight = 26;
// Space between the toolbar's edge and the rows, above and below.
constexpr qreal contentMargin = 12;
constexpr int pillTopMargin = 20;
constexpr int emptyStateMargin = 20;

QColor commonBackground() {
    return ThemeService::shared().color(ThemeColorKey::commonBackground);
}

} // namespace

HubFeedViewController::HubFeedViewController()
    : searchField_(new NoFocusRingSearchField) {
    openMessageURL = [](const QUrl& url) { openURLString(url.toString(QUrl::FullyEncoded)); };
    searchField_->setFixedSize(searchFieldWidth, searchFieldHeight);
    //: Hub
    searchField_->setPlaceholderText(tr("Search messages"));
    //: Hub
    searchField_->setAccessibleName(tr("Search messages"));
    // Only the user's edits (the clear button counts) rebuild the list.
    connect(searchField_, &QLineEdit::textEdited, this, [this] { updateMessages(true); });
}

HubFeedViewController::~HubFeedViewController() {
    closePopover();
    // The search field is created without a parent. Once searchToolbarItem() has given it to the
    // QWidgetAction, the action owns it; until then it must be deleted here.
    if (!searchToolbarItem_)
        delete searchField_;
}

QWidget* HubFeedViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("hubFeed"));

    tableView_ = new HubFeedTableView(root);
    tableView_->setRowHeight(rowHeight, rowSpacing);
    //: Hub
    tableView_->setAccessibleName(tr("Hub messages"));
    // Both callbacks read visibleMessages_, so that list has to be replaced before reloadData() is
    // called, or the table would show the old rows.
    tableView_->numberOfRows = [this] { return static_cast<int>(visibleMessages_.size()); };
    tableView_->viewForRow = [this](int row) { return makeCell(row); };
    tableView_->setContentInsets(toolbarInset_ + contentMargin, contentMargin);
    connect(tableView_, &HubFeedTableView::selectionDidChange, this,
            &HubFeedViewController::tableViewSelectionDidChange);
    connect(tableView_, &HubFeedTableView::clicked, this, &HubFeedViewController::clickMessage);
    connect(tableView_, &HubFeedTableView::boundsDidChange, this,
            &HubFeedViewController::viewportChanged);

    topFadeView_ = new EdgeTopFadeContainerView(root);
    bottomFadeView_ = new EdgeBottomFadeContainerView(root);
    for (EdgeFadeContainerView* fade : {static_cast<EdgeFadeContainerView*>(topFadeView_),
                                        static_cast<EdgeFadeContainerView*>(bottomFadeView_)}) {
        fade->hide();
        fade->setAccessibleName({});
    }

    emptyStateView_ = new QWidget(root);
    auto* stack = new QVBoxLayout(emptyStateView_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    //: Hub
    emptyLabel_ = new QLabel(tr("Loading..."));
    emptyLabel_->setObjectName(QStringLiteral("hubEmptyLabel"));
    emptyLabel_->setAlignment(Qt::AlignCenter);
    emptyLabel_->setWordWrap(true);
    emptyLabel_->setTextFormat(Qt::PlainText);
    emptyLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    emptyLabel_->setFont(interfaceFont(Settings::interfaceFontOption(), 11, QFont::Normal));
    setThemeColor(emptyLabel_, DynamicThemeColor::themeSecondaryText);
    stack->addWidget(emptyLabel_);

    newMessagesView_ = new HubNewMessagesView(root);
    QToolButton* pill = newMessagesView_->button();
    //: Hub
    pill->setToolTip(tr("Go to the top and show new messages"));
    pill->setIcon(QIcon(QPixmap::fromImage(
        TemplateImage::fromSvg(QStringLiteral(":/icons/hub/arrow.up.svg"), {16, 16})
            .tinted(resolvedColor(DynamicThemeColor::themeText)))));
    connect(pill, &QToolButton::clicked, this, &HubFeedViewController::showNewMessages);
    return root;
}

QWidgetAction* HubFeedViewController::searchToolbarItem() {
    if (!searchToolbarItem_) {
        view();
        applyInterfaceFont(searchField_, 1.0);
        searchToolbarItem_ = new QWidgetAction(this);
        searchToolbarItem_->setObjectName(searchItemIdentifier);
        // This passes ownership of the field to the action, which is made once and returned again
        // on later calls.
        searchToolbarItem_->setDefaultWidget(searchField_);
        //: Hub
        searchToolbarItem_->setText(tr("Search Hub"));
        //: Hub
        searchToolbarItem_->setToolTip(tr("Search messages"));
        searchToolbarItem_->setEnabled(true);
    }
    return searchToolbarItem_;
}

// May be called again with the same service to show its new state. The memory of the last prefetch
// survives only if that service is active, loaded and free of errors, so after a failed load the
// same page can be asked for again. A dismissed pill stays dismissed only while the same service
// still has new messages and is loading. The list jumps to the top only if the category changed.
void HubFeedViewController::setService(HubService* service) {
    const bool sameService = service == service_;
    if (!(sameService && service && service->isActive() && service->hasLoadedMessages() &&
          !service->errorMessage()))
        lastPrefetchedMessageID_.reset();
    if (!(sameService && service && service->hasNewMessages() && service->isLoading()))
        didDismissNewMessages_ = false;
    service_ = service;
    view();
    const std::optional<QString> selected = service ? service->selectedCategoryID() : std::nullopt;
    const bool categoryChanged = displayedCategoryID_ != selected;
    displayedCategoryID_ = selected;
    updateMessages(categoryChanged);
}

void HubFeedViewController::showCategory(const std::optional<QString>& categoryID) {
    view();
    if (service_) {
        service_->selectCategory(categoryID);
        // The service's own answer is stored, so that a following setService() with the same
        // selection sees no change of category and keeps the scroll position.
        displayedCategoryID_ = service_->selectedCategoryID();
    } else {
        displayedCategoryID_.reset();
    }
    updateMessages(true);
}

void HubFeedViewController::showMessage(qint64 messageID) {
    selectedMessageID_ = messageID;
    view();
    // The search is cleared only if the message is loaded, since the filter might be what hides
    // it. If it is not loaded, the search text stays, and updateMessages() drops the wanted ID
    // when it finds no row for it.
    if (service_ && std::ranges::any_of(service_->messages(), [&](const HubMessage& message) {
            return message.id == messageID;
        }))
        searchField_->clear();
    updateMessages(true);
    if (tableView_->selectedRow() >= 0)
        tableView_->scrollRowToVisible(tableView_->selectedRow());
}

void HubFeedViewController::focusSearch() {
    view();
    schedulePrefetch();
    // A field that is not on screen, for instance before it is placed in a toolbar, is not given
    // the focus.
    if (searchField_->isVisible())
        searchField_->setFocus(Qt::ShortcutFocusReason);
}

void HubFeedViewController::setToolbarInset(qreal inset) {
    view();
    const qreal clamped = std::max(inset, 0.0);
    if (clamped == toolbarInset_)
        return;
    // The distance scrolled from the very top, which is kept across the change. Going from a
    // toolbar inset of 0 to 40 moves the table's top inset from 12 to 52; a distance of 100 then
    // becomes y = 100 - 52 = 48, and the rows move down by 40 with the toolbar. A list at its top
    // stays there.
    const qreal offset =
        visibleMessages_.isEmpty()
            ? 0
            : std::max(tableView_->clipOriginY() + tableView_->contentInsetTop(), 0.0);
    // Changing insets and scrolling send boundsDidChange, which viewportChanged() would take for
    // the user's scrolling. The former value is put back instead of false, so a guard set by a
    // caller stays on.
    const bool wasUpdating = std::exchange(isUpdatingSelection_, true);
    toolbarInset_ = clamped;
    tableView_->setContentInsets(clamped + contentMargin, contentMargin);
    layoutSubviews();
    tableView_->scrollToDocumentY(offset - tableView_->contentInsetTop());
    isUpdatingSelection_ = wasUpdating;
    updateFades();
}

// The central re-render. The first row below the toolbar band is the anchor:
// after the list changed, it is put back at the same place on screen, so new
// messages above it do not move what the user reads.
void HubFeedViewController::updateMessages(bool scrollToTop) {
    if (!isViewLoaded())
        return;
    const qreal band = toolbarInset_;
    std::optional<qint64> anchorID;
    qreal anchorOffset = 0;
    // Example with rows 82 apart and a band of 50: at a visible top of 200, reading starts at 250,
    // inside row 3 (246 to 328), so the offset is 4. If two messages arrive above, that row
    // becomes row 5 at 410, and scrolling to 410 + 4 - 50 = 364 leaves it 46 below the view's top,
    // as before.
    if (!scrollToTop) {
        QRectF below = tableView_->documentVisibleRect();
        below.setTop(below.top() + std::min(below.height(), band));
        const int candidate = tableView_->rowAtDocumentY(std::max(below.top(), 0.0));
        // A list at its top takes no anchor, so it stays at the top and new messages come into
        // view.
        const bool scrolled = tableView_->clipOriginY() + tableView_->contentInsetTop() > 1.0;
        if (scrolled && candidate >= 0 && candidate < visibleMessages_.size()) {
            anchorID = visibleMessages_[candidate].id;
            anchorOffset = below.top() - tableView_->rectOfRow(candidate).top();
        }
    }

    const QString query = searchField_->text().trimmed();
    QList<HubMessage> filtered;
    if (service_) {
        // A message passes if the trimmed query occurs in its title, details or category, whatever
        // the case. An empty query lets all of them through, and without a service the list is
        // empty.
        for (const HubMessage& message : service_->messages()) {
            if (query.isEmpty() || message.title.contains(query, Qt::CaseInsensitive) ||
                message.details.contains(query, Qt::CaseInsensitive) ||
                message.category.contains(query, Qt::CaseInsensitive))
                filtered.append(message);
        }
    }
    // Comparing the lists spares the cells, the popover and the scroll position when a refresh
    // brought nothing new.
    const bool changed = filtered != visibleMessages_;
    visibleMessages_ = std::move(filtered);

    // From here to the reset below, the table's signals come from this code. Without the guard,
    // tableViewSelectionDidChange() would overwrite selectedMessageID_ and viewportChanged() would
    // report history browsing to the service.
    isUpdatingSelection_ = true;
    if (changed) {
        if (popoverMessageID_) {
            const auto shown =
                std::ranges::find(visibleMessages_, *popoverMessageID_, &HubMessage::id);
            // An open popover follows its message: it is updated in place while the message is
            // still in the list, and closed when the message was removed or filtered out.
            if (shown != visibleMessages_.end() && service_ && messagePopover_ &&
                popoverController_)
                popoverController_->update(*shown, service_);
            else
                closePopover();
        }
        tableView_->reloadData();
    }

    // reloadData() keeps a row number, which may now belong to another message, so the row is
    // found again by ID. A message no longer in the list loses its selection for good, even if a
    // later search would show it again.
    const auto selected =
        selectedMessageID_
            ? std::ranges::find(visibleMessages_, *selectedMessageID_, &HubMessage::id)
            : visibleMessages_.end();
    if (selected != visibleMessages_.end()) {
        tableView_->selectRow(static_cast<int>(selected - visibleMessages_.begin()));
    } else {
        selectedMessageID_.reset();
        tableView_->deselectAll();
    }

    if (scrollToTop || changed) {
        const auto anchor = anchorID
                                ? std::ranges::find(visibleMessages_, *anchorID, &HubMessage::id)
                                : visibleMessages_.end();
        // If no anchor was taken, or its message has left the list, there is no place to return to
        // and the list goes to its top.
        if (anchor != visibleMessages_.end()) {
            const int row = static_cast<int>(anchor - visibleMessages_.begin());
            tableView_->scrollToDocumentY(tableView_->rectOfRow(row).top() + anchorOffset - band);
        } else {
            tableView_->scrollToDocumentY(-tableView_->contentInsetTop());
        }
        // The scroll to the top above was muted, so the service has to be told here that browsing
        // has ended. Forgetting the last prefetch lets the new list ask for older messages again,
        // even if its oldest message is the same.
        if (scrollToTop) {
            lastPrefetchedMessageID_.reset();
            if (service_)
                service_->setBrowsingHistory(false);
        }
    }
    isUpdatingSelection_ = false;

    updateEmptyState(query);
    updateFades();
    updateNewMessagesPill();
    schedulePrefetch();
}

void HubFeedViewController::updateEmptyState(const QString& query) {
    emptyStateView_->setHidden(!visibleMessages_.isEmpty());
    tableView_->show();
    QString text;
    // The order of the cases matters. An error comes before everything else, and "NO MESSAGES" is
    // for a list that is empty without the search being the cause. With a query that matches
    // nothing, the text depends on hasMore(): an empty result has height 0, so prefetchIfNeeded()
    // goes on asking for older pages and the search is still running.
    if (service_ && service_->errorMessage()) {
        //: Hub feed error
        text = tr("Messages could not be loaded.\n\n%1").arg(*service_->errorMessage());
    } else if (service_ && service_->hasLoadedMessages() &&
               (service_->messages().isEmpty() || query.isEmpty())) {
        //: Hub
        text = tr("NO MESSAGES");
    } else if (service_ && service_->hasLoadedMessages() && service_->hasMore()) {
        //: Hub
        text = tr("Searching older messages...");
    } else if (service_ && service_->hasLoadedMessages()) {
        //: Hub
        text = tr("No matches in loaded messages.\nTry another search.");
    } else {
        //: Hub
        text = tr("Loading...");
    }
    emptyLabel_->setText(text);
    // The label wraps, so a new text may need another height.
    layoutSubviews();
}

void HubFeedViewController::layoutSubviews() {
    if (!isViewLoaded())
        return;
    const QRect bounds = view()->rect();
    tableView_->setGeometry(bounds);
    const int width = std::max(bounds.width() - 2 * emptyStateMargin, 0);
    const int height = emptyLabel_->heightForWidth(width);
    // Centred in the part of the pane below the toolbar band.
    const int centreY = bounds.center().y() + static_cast<int>(toolbarInset_ / 2);
    // In a pane 600 high with a band of 50, the centre is 299 + 25 = 324, and half the text's
    // height lies on each side of it. The pill is centred on the table instead and keeps 20 below
    // the band.
    emptyStateView_->setGeometry(emptyStateMargin, centreY - height / 2, width, height);
    const QSize pill = newMessagesView_->sizeHint();
    newMessagesView_->setGeometry(tableView_->geometry().center().x() - pill.width() / 2,
                                  static_cast<int>(toolbarInset_) + pillTopMargin, pill.width(),
                                  pill.height());
    updateFades();
}

// The top fade covers at least the toolbar band and grows to its full height
// once rows pass under it; the bottom one shows only as much as there are
// rows below the visible part.
void HubFeedViewController::updateFades() {
    if (!isViewLoaded())
        return;
    const QRect viewport(tableView_->viewport()->mapTo(view(), QPoint()),
                         tableView_->viewport()->size());
    const qreal full = std::min(viewport.height() / 2.0, 40.0);
    const QRectF visible = tableView_->documentVisibleRect();
    const qreal rowsBottom = tableView_->documentHeight();
    const qreal band = toolbarInset_;
    // In a viewport 600 high, full is 40. With no band, the fade is 0 at the top of the list, 25
    // when rows have gone 25 past the edge and 40 from there on; a band of 50 holds it at 50.
    // Below, rows ending at 820 with the view ending at 800 give a fade of 20.
    const qreal topHeight = std::min(std::max(band, visible.top()), std::max(full, band));
    const qreal bottomHeight = std::min(std::max(rowsBottom - visible.bottom(), 0.0), full);
    topFadeView_->setGeometry(viewport.left(), viewport.top(), viewport.width(),
                              static_cast<int>(std::ceil(topHeight)));
    bottomFadeView_->setGeometry(viewport.left(),
                                 viewport.bottom() + 1 - static_cast<int>(std::ceil(bottomHeight)),
                                 viewport.width(), static_cast<int>(std::ceil(bottomHeight)));
    const bool none = tableView_->isHidden() || visibleMessages_.isEmpty();
    topFadeView_->setHidden(none || topHeight <= 0.5);
    bottomFadeView_->setHidden(none || bottomHeight <= 0.5);
    // The order of these calls sets the stacking: the fades lie over the rows, and the empty-state
    // text and the pill lie over the fades, so neither is dimmed.
    topFadeView_->raise();
    bottomFadeView_->raise();
    emptyStateView_->raise();
    newMessagesView_->raise();
}

QWidget* HubFeedViewController::makeCell(int row) {
    if (row < 0 || row >= visibleMessages_.size())
        return nullptr;
    // A reused cell gets its callbacks and content set again. A new one has no parent here; the
    // table puts it into its viewport in viewAtRow().
    auto* cell = qobject_cast<HubFeedCellView*>(tableView_->takeReusableView());
    if (!cell)
        cell = new HubFeedCellView;
    const QPointer<HubFeedViewController> self(this);
    // The row is looked up at the time of the click, not captured, because the cell may show
    // another row by then. A cell that shows none gives -1, which showPopover() and
    // openMessageLink() both reject.
    cell->onOpenMessage = [self](HubFeedCellView* clicked) {
        if (self)
            self->showPopover(self->tableView_->rowForView(clicked));
    };
    cell->onOpenMessageLink = [self](HubFeedCellView* clicked) {
        if (self)
            self->openMessageLink(self->tableView_->rowForView(clicked));
    };
    cell->configure(visibleMessages_[row], service_);
    return cell;
}

HubFeedCellView* HubFeedViewController::cellAtRow(int row) const {
    return tableView_ ? qobject_cast<HubFeedCellView*>(tableView_->viewAtRow(row, false)) : nullptr;
}

void HubFeedViewController::clickMessage(QMouseEvent* event) {
    // clickedRow() is valid only while the table sends its signal, so this slot has to be called
    // directly, not through a queued connection.
    const int row = tableView_->clickedRow();
    if (row < 0 || row >= visibleMessages_.size())
        return;
    if (auto* cell = qobject_cast<HubFeedCellView*>(tableView_->viewAtRow(row, true)))
        cell->handleClick(*event);
}

void HubFeedViewController::tableViewSelectionDidChange() {
    // Only the user's selection is stored here; updateMessages() sets selectedMessageID_ itself.
    if (isUpdatingSelection_)
        return;
    const int row = tableView_->selectedRow();
    selectedMessageID_ = row >= 0 && row < visibleMessages_.size()
                             ? std::optional(visibleMessages_[row].id)
                             : std::nullopt;
}

void HubFeedViewController::showPopover(int row) {
    if (row < 0 || row >= visibleMessages_.size() || !service_)
        return;
    const HubMessage& message = visibleMessages_[row];
    // A click on the message whose popover is already open leaves it open instead of building it
    // again.
    if (popoverMessageID_ == message.id && messagePopover_ && messagePopover_->isShown())
        return;
    closePopover();
    auto* controller = new HubMessagePopoverViewController(message, service_);
    controller->setParent(this);
    // This runs inside the controller that is being closed. closePopover() deletes it only later,
    // so the callback and its url stay valid until openMessageURL() has returned.
    controller->openMessageURL = [self = QPointer(this)](const QUrl& url) {
        if (!self)
            return;
        self->closePopover();
        self->openMessageURL(url);
    };
    auto* popover = new HubPopover(controller->view(), popoverSize, tableView_->viewport());
    // The pointer is passed along so that popoverDidClose() can tell which popover closed.
    connect(popover, &HubPopover::closed, this, [this, popover] { popoverDidClose(popover); });
    popoverController_ = controller;
    messagePopover_ = popover;
    popoverMessageID_ = message.id;
    const QRectF rect = tableView_->rectOfRow(row);
    // The popover is anchored to the viewport, so the row's place is turned from document into
    // viewport coordinates: a row at 410 with the visible top at 364 is at 46.
    popover->showRelativeTo(
        QRect(0, static_cast<int>(rect.top() - tableView_->documentVisibleRect().top()),
              static_cast<int>(rect.width()), static_cast<int>(rect.height())));
}

// The popover and its controller may be what runs now (a link opened from
// the popover): both go at the next turn of the event loop.
void HubFeedViewController::closePopover() {
    // The members are emptied before anything is called, so a nested call finds nothing left to
    // close. Disconnecting before dismiss() keeps the closed signal from coming back to
    // popoverDidClose().
    HubPopover* popover = std::exchange(messagePopover_, nullptr);
    HubMessagePopoverViewController* controller = std::exchange(popoverController_, nullptr);
    popoverMessageID_.reset();
    if (popover) {
        popover->disconnect(this);
        popover->dismiss();
        popover->deleteLater();
    }
    if (controller)
        controller->deleteLater();
}

void HubFeedViewController::popoverDidClose(HubPopover* popover) {
    // A popover that was replaced may still report its closing; it must not take down the one
    // shown now. The ID is cleared only when no popover is left.
    if (popover == messagePopover_) {
        closePopover();
    } else if (!messagePopover_) {
        popoverMessageID_.reset();
    }
}

void HubFeedViewController::openMessageLink(int row) {
    if (row < 0 || row >= visibleMessages_.size())
        return;
    // A message whose link gives no URL is left alone, and an open popover then stays open.
    if (const std::optional<QUrl> url = hubLinkURL(visibleMessages_[row].link)) {
        closePopover();
        openMessageURL(*url);
    }
}

bool HubFeedViewController::isViewOnScreen() const {
    if (!isViewLoaded())
        return false;
    // view() is not const, hence the cast. The check above ensures that merely asking this
    // question does not build the view.
    QWidget* root = const_cast<HubFeedViewController*>(this)->view();
    return root->window() && root->window()->isVisible() && root->isVisible();
}

void HubFeedViewController::viewDidAppear() {
    ViewController::viewDidAppear();
    schedulePrefetch();
}

void HubFeedViewController::viewDidLayout() {
    ViewController::viewDidLayout();
    layoutSubviews();
    updateNewMessagesPill();
    schedulePrefetch();
}

void HubFeedViewController::viewWillDisappear() {
    ViewController::viewWillDisappear();
    // The popover belongs to a row on screen, so it goes when the feed does.
    closePopover();
}

void HubFeedViewController::applyTheme() {
    ViewController::applyTheme();
    if (!isViewLoaded())
        return;
    // The root and the table's viewport each paint their own background. A scroll area's viewport
    // uses the Base role and a plain widget Window, so both roles get the colour.
    for (QWidget* widget : {view(), tableView_->viewport()}) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, commonBackground());
        palette.setColor(QPalette::Base, commonBackground());
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
    }
    setThemeColor(searchField_, DynamicThemeColor::themeText);
}

} // namespace quillmar
