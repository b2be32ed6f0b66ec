/*
 * Runs the Hub feed between start() and stop(): it loads messages, keeps an event stream open and
 * tracks which messages and categories have news. The refresh timer, wake-ups, a returning network
 * and category changes lead to loadLatestMessages(), mostly after the work in flight has been
 * dropped. Each selection has its own view of the feed, and views not on display wait in
 * cachedViews_. Changes are announced through postUpdated().
 */
#include "hub/HubService.h"

#include "hub/FreedesktopHubNotificationAccess.h"
#include "hub/HubIconLoader.h"
#include "hub/HubReply.h"
#include "hub/HubServerAddress.h"
#include "hub/Login1SleepMonitor.h"
#include "hub/SystemHubNetworkMonitor.h"
#include "platform/core/NotificationCenter.h"

#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <limits>

namespace quillmar {

namespace {

bool applicationIsActiveNow() {
    // A headless process (no GUI application) has no inactive state.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return true;
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

} // namespace

HubService& HubService::shared() {
    // The address setting is read once, on the first call. An unusable one becomes an empty QUrl,
    // with which start() does nothing.
    static HubService* service = [] {
        HubServiceOptions options;
        options.baseURL = HubServerAddress::configured().value_or(QUrl());
        return new HubService(std::move(options));
    }();
    return *service;
}

HubService::HubService(HubServiceOptions options)
    : baseURL_(std::move(options.baseURL))
    , timings_(options.timings)
    , notifications_(std::move(options.notifications))
    , network_(std::move(options.network))
    , sleep_(std::move(options.sleep))
    , applicationIsActive_(std::move(options.applicationIsActive))
    , keepsStreamInBackground_(options.keepsStreamInBackground)
    , pushRegistrationID_(QUuid::createUuid()) {
    // Whatever the options leave unset gets the desktop implementation here, so later code can use
    // these members without null checks.
    if (!notifications_)
        notifications_ = std::make_unique<FreedesktopHubNotificationAccess>();
    if (!network_)
        network_ = std::make_unique<SystemHubNetworkMonitor>();
    if (!sleep_)
        sleep_ = std::make_unique<Login1SleepMonitor>();
    if (!applicationIsActive_)
        applicationIsActive_ = applicationIsActiveNow;
    reconnectDelay_ = timings_.firstReconnectDelay;
    registrationRetryDelay_ = timings_.firstRegistrationRetryDelay;
    // Gives timerFired() a point to measure from before the stream has shown any activity.
    lastStreamActivity_.start();
    timer_.setInterval(timings_.refreshInterval);
    connect(&timer_, &QTimer::timeout, this, &HubService::timerFired);
    for (QTimer* work : {&reconnectWork_, &changeWork_, &registrationRetryWork_})
        work->setSingleShot(true);
    connect(&reconnectWork_, &QTimer::timeout, this, &HubService::connectEventStream);
    streamDeadline_.setSingleShot(true);
    // streamTask_ is read when the deadline fires, not when the connection is made, so the current
    // stream is the one ended.
    connect(&streamDeadline_, &QTimer::timeout, this, [this] { streamTaskEnded(streamTask_); });
    connect(&changeWork_, &QTimer::timeout, this, &HubService::loadLatestMessages);
    connect(&registrationRetryWork_, &QTimer::timeout, this, [this] {
        if (started_)
            checkNotificationSettings();
    });
}

HubService::~HubService() {
    stop();
}

void HubService::postUpdated() {
    NotificationCenter::defaultCenter().post(updatedNotification,
                                             QVariant::fromValue(static_cast<QObject*>(this)));
}

// A running service ignores the call, so the address cannot change between start() and stop().
void HubService::setBaseURL(const QUrl& url) {
    if (!started_)
        baseURL_ = url;
}

void HubService::start() {
    // Without a server address (the setting is empty or unusable) the Hub is off.
    if (started_ || !baseURL_.isValid() || baseURL_.isEmpty())
        return;
    // Must be set before the monitor starts: a report made on this thread is delivered directly,
    // and networkPathChanged() discards it while started_ is false.
    started_ = true;
    isActive_ = applicationIsActive_();
    announcer_.reset();
    startNetworkMonitor();
    // The callbacks may come on any thread; the service acts on the main one,
    // and not at all once it is gone.
    notifications_->setDelegate(
        {[self = QPointer(this)](const QVariantMap& payload) {
             // Queued even when called on the main thread, so the handler runs only after the
             // notifying call has returned. Qt discards a posted call when its receiver is
             // destroyed.
             QMetaObject::invokeMethod(
                 self, [self, payload] { self->notificationWillPresent(payload); },
                 Qt::QueuedConnection);
         },
         [self = QPointer(this)](const QVariantMap& payload) {
             QMetaObject::invokeMethod(
                 self, [self, payload] { self->notificationClicked(payload); },
                 Qt::QueuedConnection);
         }});
    sleep_->start([this] { willSleep(); }, [this] { didWake(); });
    timer_.start();
    if (!isLoading_)
        loadLatestMessages();
    connectEventStream();
    checkNotificationSettings();
}

// Also runs from the destructor and on a service that never started, so each step must cope with
// having nothing to end. The loaded messages, categories and cached views are not reset in this
// body.
void HubService::stop() {
    started_ = false;
    isActive_ = false;
    if (icons_)
        icons_->cancelAll();
    // Advancing the run number makes networkPathChanged() discard reports of this run that are
    // still queued.
    ++networkMonitorRun_;
    networkAvailable_.reset();
    network_->stop();
    ++generation_;
    timer_.stop();
    cancelRequestTask();
    isLoading_ = false;
    refreshPending_ = false;
    pendingNotificationMessageID_.reset();
    loadingNotificationMessageID_.reset();
    cancelTokenUpload();
    dropReply(categoriesTask_, this);
    // dropReply() deletes the reply later, from the event loop, so the pointer is cleared here to
    // stop it naming a dropped request.
    categoriesTask_.clear();
    categoriesRequestID_.reset();
    categoriesRefreshPending_ = false;
    notificationSettingsRequestID_.reset();
    cancelRegistrationRetry();
    registrationNeedsRetry_ = false;
    registrationRetryDelay_ = timings_.firstRegistrationRetryDelay;
    disconnectEventStream();
    sleep_->stop();
}

// Drops the load in flight but keeps its target: a notification's message id that was being loaded
// goes back to pending instead of being lost with the request. stop() clears both ids instead.
void HubService::cancelLoading() {
    ++generation_;
    cancelRequestTask();
    if (loadingNotificationMessageID_)
        pendingNotificationMessageID_ = loadingNotificationMessageID_;
    loadingNotificationMessageID_.reset();
    isLoading_ = false;
    refreshPending_ = false;
    changeWork_.stop();
}

void HubService::timerFired() {
    if (!started_)
        return;
    loadLatestMessages();
    uploadPushToken();
    // A stream that has been silent for longer than the threshold is replaced even if its reply
    // never ended. The test runs once per refreshInterval, so a dead stream can go unnoticed for
    // up to that much longer.
    if (streamTask_ && lastStreamActivity_.elapsed() > timings_.staleStreamThreshold.count()) {
        disconnectEventStream();
        connectEventStream();
    }
}

void HubService::willSleep() {
    if (started_) {
        isActive_ = false;
        cancelLoading();
        postUpdated();
    }
    disconnectEventStream();
}

void HubService::didWake() {
    if (!started_)
        return;
    disconnectEventStream();
    // An inactive application wakes without a message load, but the stream and the notification
    // settings check below follow in both cases.
    if (!applicationIsActive_()) {
        isActive_ = false;
        cancelLoading();
        postUpdated();
    } else {
        isActive_ = true;
        if (!isLoading_)
            loadLatestMessages();
    }
    connectEventStream();
    checkNotificationSettings();
}

void HubService::startNetworkMonitor() {
    // The handler carries the number of the run it was made for, which later tells its reports
    // from those of an earlier run.
    const quint64 run = ++networkMonitorRun_;
    networkAvailable_.reset();
    network_->start([self = QPointer(this), run](bool available) {
        // Reports may come from the monitor's own thread.
        QMetaObject::invokeMethod(
            self,
            [self, run, available] {
                if (self)
                    self->networkPathChanged(run, available);
            },
            Qt::AutoConnection);
    });
}

void HubService::networkPathChanged(quint64 monitorRun, bool isAvailable) {
    if (!started_ || monitorRun != networkMonitorRun_)
        return;
    const std::optional<bool> previous = networkAvailable_;
    networkAvailable_ = isAvailable;
    // An empty optional does not equal false, so the first report after start() triggers nothing;
    // start() has already begun loading by itself. Only a change from false to true counts.
    if (isAvailable && previous == false)
        networkDidBecomeAvailable();
}

// Work begun on the lost connection may hang, so it is dropped and begun again, with the retry
// delays back at their first values.
void HubService::networkDidBecomeAvailable() {
    cancelLoading();
    cancelTokenUpload();
    disconnectEventStream();
    reconnectDelay_ = timings_.firstReconnectDelay;
    if (!isLoading_)
        loadLatestMessages();
    connectEventStream();
    uploadPushToken();
    if (registrationNeedsRetry_) {
        cancelRegistrationRetry();
        registrationRetryDelay_ = timings_.firstRegistrationRetryDelay;
        checkNotificationSettings();
    }
}

void HubService::selectCategory(const std::optional<QString>& categoryID) {
    if (!started_)
        return;
    std::optional<QString> id = categoryID;
    // Once the categories are loaded, an id not among them falls back to no selection. Before that
    // the id is taken as given, since there is nothing to check it against.
    if (id && hasLoadedCategories_ &&
        std::none_of(categories_.begin(), categories_.end(),
                     [&](const HubCategory& category) { return category.id == *id; }))
        id.reset();
    if (id == selectedCategoryID_)
        return;
    pendingNotificationMessageID_.reset();
    applyCategorySelection(id);
    postUpdated();
    // Runs even when a cached view was restored, as messages may have arrived since it was stored.
    loadLatestMessages();
}

// Swaps the visible feed for that of another selection. It neither posts an update nor starts a
// load; selectCategory() does both afterwards.
void HubService::applyCategorySelection(const std::optional<QString>& categoryID) {
    std::optional<HubViewCache::View> restored = cachedViews_.take(categoryID);
    // A feed that was never loaded is not stored, because restoring a view sets hasLoadedMessages_
    // and it would come back as a loaded, empty one.
    if (hasLoadedMessages_) {
        cachedViews_.store({messages_, nextCursor_, hasMore_, latestAppliedMessageID_},
                           selectedCategoryID_);
    }
    selectedCategoryID_ = categoryID;
    ++generation_;
    cancelRequestTask();
    changeWork_.stop();
    isLoading_ = false;
    refreshPending_ = false;
    loadingNotificationMessageID_.reset();
    hasNewMessages_ = false;
    isBrowsingHistory_ = false;
    errorMessage_.reset();
    if (restored) {
        messages_ = std::move(restored->messages);
        nextCursor_ = std::move(restored->nextCursor);
        hasMore_ = restored->hasMore;
        latestAppliedMessageID_ = restored->latestAppliedMessageID;
        hasLoadedMessages_ = true;
    } else {
        messages_.clear();
        nextCursor_.reset();
        hasMore_ = false;
        latestAppliedMessageID_.reset();
        hasLoadedMessages_ = false;
    }
}

void HubService::removeCategory(const QString& categoryID) {
    categories_.removeIf([&](const HubCategory& category) { return category.id == categoryID; });
    categoriesWithNewMessages_.remove(categoryID);
    latestCategoryMessageIDs_.remove(categoryID);
    accessibleCategoryIDs_.remove(categoryID);
    // Ends the downloads and drops the cached icons of all categories, since the loader keys them
    // by address and knows nothing of categories.
    icons().cancelAll();
    messages_.removeIf([&](const HubMessage& message) { return message.categoryID == categoryID; });
    if (selectedCategoryID_ == categoryID) {
        applyCategorySelection(std::nullopt);
        // Has to follow applyCategorySelection(), which clears this flag.
        refreshPending_ = true;
    }
    // Comes last because applyCategorySelection() may just have stored the view of the removed
    // category, when that was the selected one.
    cachedViews_.forget(categoryID);
}

// Starts over from the newest messages. Unlike cancelLoading(), it forgets the notification's
// message id instead of putting it back to pending.
void HubService::reloadLatestMessages() {
    if (!started_)
        return;
    pendingNotificationMessageID_.reset();
    loadingNotificationMessageID_.reset();
    isBrowsingHistory_ = false;
    ++generation_;
    cancelRequestTask();
    isLoading_ = false;
    refreshPending_ = false;
    changeWork_.stop();
    loadLatestMessages();
}

void HubService::recordArrival(qint64 messageID, const std::optional<QString>& categoryID) {
    // latestObservedMessageID_ only moves up, so accepting the largest qint64 would leave no later
    // id able to count as new.
    if (!started_ || messageID <= 0 || messageID == std::numeric_limits<qint64>::max())
        return;
    const bool hasCategory = categoryID && !categoryID->isEmpty();
    const bool newlyMarked = hasCategory && noteCategoryLatest(messageID, *categoryID);
    if (!latestObservedMessageID_ || *latestObservedMessageID_ < messageID) {
        latestObservedMessageID_ = messageID;
        hasUnseenMessages_ = true;
        // With "a" selected, a new message in "b" sets hasUnseenMessages_ but not hasNewMessages_.
        // An arrival without a category, or with nothing selected, sets both.
        const bool otherCategory =
            hasCategory && selectedCategoryID_ && *selectedCategoryID_ != *categoryID;
        if (!otherCategory) {
            ++arrivalSignalRevision_;
            hasNewMessages_ = true;
        }
        postUpdated();
    } else if (newlyMarked) {
        // An id that is not the newest overall can still be the newest of its category, and a
        // fresh mark alone is worth an update.
        postUpdated();
    }
}

// Returns true only when the category gains a mark it did not have. The first id seen is just a
// baseline: 40 marks nothing, a following 41 marks the category unless it is selected, and 42 then
// returns false because the mark is already there.
bool HubService::noteCategoryLatest(qint64 messageID, const QString& categoryID) {
    const auto previous = latestCategoryMessageIDs_.constFind(categoryID);
    const bool known = previous != latestCategoryMessageIDs_.constEnd();
    // Copied before insert(), which may invalidate the iterator.
    const qint64 before = known ? *previous : 0;
    latestCategoryMessageIDs_.insert(categoryID, known ? std::max(before, messageID) : messageID);
    if (known && before < messageID && selectedCategoryID_ != categoryID) {
        const bool wasMarked = categoriesWithNewMessages_.contains(categoryID);
        categoriesWithNewMessages_.insert(categoryID);
        return !wasMarked;
    }
    return false;
}

// latestObservedMessageID only grows; each growth by a page means unseen messages.
void HubService::noteObservedMessage(qint64 newest) {
    // The first page only sets the baseline, whereas in recordArrival() even the first id counts
    // as unseen.
    if (latestObservedMessageID_ && *latestObservedMessageID_ < newest)
        hasUnseenMessages_ = true;
    latestObservedMessageID_ =
        latestObservedMessageID_ ? std::max(*latestObservedMessageID_, newest) : newest;
}

// Creates the loader on first use. stop() tests icons_ directly, so that stopping does not create
// one.
HubIconLoader& HubService::icons() {
    if (!icons_)
        icons_ = std::make_unique<HubIconLoader>();
    return *icons_;
}

} // namespace quillmar
