/*
 * Fetches message pages and the category list over HTTP and folds the answers into the state the
 * views read. A page load starts with beginLoading and ends in finishLoading, and isLoading_ stays
 * set in between even when the load takes several requests. Each request carries a PageRequest;
 * its reply passes takePage, which drops stale answers by generation, and then either becomes the
 * new messages_ or sends the next request of the same load. A reload asked for meanwhile is
 * remembered in refreshPending_ and scheduled once the load has ended. The category list has a
 * request and id of its own, so it can run beside a page load.
 */
#include "hub/HubIconLoader.h"
#include "hub/HubMessageList.h"
#include "hub/HubReply.h"
#include "hub/HubService.h"
#include "hub/HubSession.h"
#include "hub/HubWire.h"
#include "platform/core/BoundedBody.h"
#include "platform/core/NameOrder.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <algorithm>

namespace quillmar {

// What a "messages" request carries to its reply.
struct HubService::PageRequest {
    // A page reply ends up in messages_. A newestProbe reply tells the newest id and is followed
    // by a page request for the browsed window.
    enum class Kind { page, newestProbe };
    quint64 generation = 0;
    std::optional<QString> category;
    // Messages the reply merges with the page.
    QList<HubMessage> existing;
    // Stays true on the follow-up pages of a newest-page load, which also have a cursor. Code that
    // means the very first page therefore tests isNewest together with an empty cursor.
    bool isNewest = false;
    // The "before" value sent.
    std::optional<QString> cursor;
    // Also decides which end gives way when the list is full: the newest messages when older ones
    // are appended, the oldest in every other load.
    bool appendsOlder = false;
    // The oldest message the list held when a newest-page load began: the load
    // fetches further pages until it reaches it.
    std::optional<qint64> anchor;
    Kind kind = Kind::page;
    // The newest-message check sends no "before"; this is the top of the
    // browsed window that its reply reloads.
    std::optional<QString> browsingCursor;
};

namespace {

constexpr int pageSize = 50;
// A page of fifty messages and the category list take a few kilobytes; a
// server that sends more than this is cut off instead of filling memory.
constexpr qsizetype maximumResponseBytes = qsizetype(4) * 1024 * 1024;

QString waitingText() {
    //: Hub feed error
    return QCoreApplication::translate(
        "Hub", "Hub is waiting for a connection. It will sync automatically.");
}

QString invalidResponseText() {
    //: Hub feed error
    return QCoreApplication::translate(
        "Hub", "The server returned an invalid Hub response. Quillmar will retry automatically.");
}

QString tooLargeText(const BoundedBody& body) {
    //: Hub feed error; %1 is why the server's answer was not read
    return QCoreApplication::translate("Hub", "%1 Quillmar will retry automatically.")
        .arg(body.tooLargeDescription());
}

// Collects the reply's body up to maximumResponseBytes and ends the transfer
// past it.
std::shared_ptr<BoundedBody> boundedBody(QNetworkReply* reply) {
    // Aborting makes the reply emit finished, so an oversized answer reaches the same handler as
    // any other and is recognised there by readFrom.
    return BoundedBody::collect(*reply, maximumResponseBytes, [reply] { reply->abort(); });
}

// The HTTP status of a finished reply, or none when no HTTP answer came (a
// transport error, a time-out, our own cancel).
std::optional<int> httpStatus(QNetworkReply* reply) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt reports failures of the connection itself below 200; content and
    // protocol errors above it come with a status and are answers.
    if (!status.isValid() || (reply->error() != QNetworkReply::NoError && reply->error() < 200))
        return std::nullopt;
    // A 404 comes with error 203 and is returned as 404. A transfer that times out after its
    // headers has a status too, but its error is 5 (cancelled), so it counts as no answer.
    return status.toInt();
}

// Stricter than toLongLong, which tolerates a plus sign and surrounding spaces: "120" and "-3"
// pass, while "", "+120", " 120" and numbers beyond 64 bits fail.
bool isDecimalInteger(const QString& text) {
    bool ok = false;
    text.toLongLong(&ok);
    return ok && !text.startsWith(u'+') && !text.trimmed().isEmpty() && text.trimmed() == text;
}

} // namespace

QNetworkAccessManager& HubService::session() {
    return ephemeralHubSession(session_);
}

QNetworkRequest HubService::makeRequest(const QString& path) const {
    QUrl url = baseURL_;
    QString basePath = url.path();
    // The slash makes the request path a child of the base path: a base of "/hub" gives
    // "/hub/messages", not "/hubmessages".
    if (!basePath.endsWith(u'/'))
        basePath += u'/';
    url.setPath(basePath + path);
    QNetworkRequest request = ephemeralHubRequest(url);
    // Counts time without any transferred bytes, not total time. When it runs out the reply
    // finishes as cancelled, which pageFromReply shows as waiting for a connection.
    request.setTransferTimeout(static_cast<int>(timings_.requestTimeout.count()));
    request.setRawHeader("Accept", "application/json");
    return request;
}

// Leaves isLoading_ and the generation alone. The caller has to raise the generation and either
// end the load or begin another, as loadNotificationMessagePage does.
void HubService::cancelRequestTask() {
    dropReply(requestTask_, this);
    requestTask_.clear();
}

void HubService::sendPageRequest(PageRequest context, int limit) {
    QNetworkRequest request = makeRequest(QStringLiteral("messages"));
    // Values are percent-encoded, so a category id cannot add query items.
    QString query = QStringLiteral("limit=") + QString::number(limit);
    if (context.category) {
        query += QStringLiteral("&category_id=") +
                 QString::fromLatin1(QUrl::toPercentEncoding(*context.category));
    }
    if (context.cursor) {
        query += QStringLiteral("&before=") +
                 QString::fromLatin1(QUrl::toPercentEncoding(*context.cursor));
    }
    QUrl url = request.url();
    // The text is already encoded, a category "a&b" as "a%26b". Strict mode takes these escapes as
    // they stand instead of trying to repair them.
    url.setQuery(query, QUrl::StrictMode);
    request.setUrl(url);
    QNetworkReply* reply = session().get(request);
    requestTask_ = reply;
    const std::shared_ptr<BoundedBody> body = boundedBody(reply);
    // The handler owns the body and the context, so both live as long as the request. With this as
    // receiver, the handler does not run once the service is destroyed.
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, body, context = std::move(context)] {
                // The reply is still emitting its signal and is read below, so it may not be
                // deleted directly.
                reply->deleteLater();
                if (context.kind == PageRequest::Kind::newestProbe)
                    handleNewestProbeReply(reply, *body, context);
                else
                    handlePageReply(reply, *body, context);
            });
}

void HubService::loadLatestMessages() {
    if (!started_ || !isActive_)
        return;
    loadCategories();
    // Comes before the isLoading_ test because a notification overtakes a running load:
    // loadNotificationMessagePage cancels that request instead of waiting for it.
    if (pendingNotificationMessageID_) {
        loadNotificationMessagePage(*pendingNotificationMessageID_);
        return;
    }
    if (isLoading_) {
        refreshPending_ = true;
        return;
    }
    beginLoading();
    // Keeps the depth the user has scrolled to. With messages 120 to 71 loaded the anchor is 71,
    // and the reload goes on past its first page until it gets there.
    const std::optional<qint64> anchor =
        messages_.isEmpty() ? std::nullopt : std::optional(messages_.last().id);
    if (isBrowsingHistory_) {
        std::optional<QString> cursor;
        // "before" excludes its own value, so a window whose top is 120 needs 121 to include it.
        // The largest id gets no cursor, as adding one would overflow.
        if (!messages_.isEmpty() && messages_.first().id != largestHubMessageID)
            cursor = QString::number(messages_.first().id + 1);
        checkNewestWhileBrowsing(cursor, anchor, generation_);
        return;
    }
    PageRequest context;
    context.generation = generation_;
    context.category = selectedCategoryID_;
    context.isNewest = true;
    context.anchor = anchor;
    sendPageRequest(std::move(context), pageSize);
}

void HubService::loadOlderMessages() {
    if (!started_ || !isActive_ || isLoading_ || !hasMore_ || !nextCursor_)
        return;
    beginLoading();
    PageRequest context;
    context.generation = generation_;
    context.category = selectedCategoryID_;
    // Older pages are merged into the current list. A newest-page load leaves this empty, so its
    // result replaces the list.
    context.existing = messages_;
    context.cursor = nextCursor_;
    context.appendsOlder = true;
    sendPageRequest(std::move(context), pageSize);
}

void HubService::loadNotificationMessagePage(qint64 messageID) {
    if (!started_ || messageID < 1 || messageID > largestHubMessageID - 1)
        return;
    // Parks the id while the service is inactive; loadLatestMessages takes it up first once the
    // service is active again.
    if (!isActive_) {
        pendingNotificationMessageID_ = messageID;
        return;
    }
    pendingNotificationMessageID_.reset();
    loadingNotificationMessageID_ = messageID;
    hasNewMessages_ = false;
    isBrowsingHistory_ = false;
    // Raised before the request is dropped and the new one is made, so an answer to the old
    // request fails the generation test in takePage.
    ++generation_;
    cancelRequestTask();
    refreshPending_ = false;
    changeWork_.stop();
    beginLoading();
    PageRequest context;
    context.generation = generation_;
    context.category = selectedCategoryID_;
    // One past the message puts it at the top of the page: for message 500 the request says
    // before=501. The range check above keeps the sum from overflowing.
    context.cursor = QString::number(messageID + 1);
    sendPageRequest(std::move(context), pageSize);
}

// Asks for a single message, which is enough to learn the newest id without replacing the list
// being read.
void HubService::checkNewestWhileBrowsing(std::optional<QString> cursor,
                                          std::optional<qint64> oldestID, quint64 generation) {
    if (!started_ || !isActive_ || generation != generation_)
        return;
    PageRequest context;
    context.kind = PageRequest::Kind::newestProbe;
    context.generation = generation;
    context.category = selectedCategoryID_;
    context.browsingCursor = std::move(cursor);
    context.anchor = oldestID;
    sendPageRequest(std::move(context), 1);
}

std::optional<HubWire::Page> HubService::pageFromReply(QNetworkReply* reply, BoundedBody& body,
                                                       const std::optional<QString>& categoryID) {
    // Tested before the status: cutting off an oversized body ends the reply as cancelled, which
    // would otherwise be reported as a missing connection.
    if (!body.readFrom(*reply)) {
        errorMessage_ = tooLargeText(body);
        return std::nullopt;
    }
    const std::optional<int> status = httpStatus(reply);
    if (!status) {
        errorMessage_ = waitingText();
        return std::nullopt;
    }
    if (*status != 200) {
        applyErrorStatus(*status, categoryID);
        return std::nullopt;
    }
    std::optional<HubWire::Page> page = HubWire::decodePage(body.data());
    if (!page)
        errorMessage_ = invalidResponseText();
    return page;
}

std::optional<HubWire::Page> HubService::takePage(QNetworkReply* reply, BoundedBody& body,
                                                  const PageRequest& context) {
    // Must return before requestTask_ is cleared, because by now that pointer may belong to a
    // newer request.
    if (!started_ || !isActive_ || generation_ != context.generation)
        return std::nullopt;
    requestTask_.clear();
    std::optional<HubWire::Page> page = pageFromReply(reply, body, context.category);
    if (!page) {
        finishLoading();
        return std::nullopt;
    }
    accessibleCategoryIDs_ =
        QSet<QString>(page->accessibleCategoryIDs.begin(), page->accessibleCategoryIDs.end());
    // A loaded page of one category takes away that category's new mark. A page of the whole feed
    // leaves the marks of the categories alone.
    if (context.category)
        categoriesWithNewMessages_.remove(*context.category);
    return page;
}

void HubService::handleNewestProbeReply(QNetworkReply* reply, BoundedBody& body,
                                        const PageRequest& context) {
    const std::optional<HubWire::Page> page = takePage(reply, body, context);
    if (!page)
        return;
    qint64 newest = 0;
    // Takes the maximum, so the order of the messages does not matter; an empty page gives 0.
    for (const HubMessage& message : page->messages)
        newest = std::max(newest, message.id);
    noteObservedMessage(newest);
    // The counters differ when an arrival was signalled after beginLoading took its copy. This
    // answer may be older than that message, so the new mark has to stay on.
    const bool arrivedDuringLoad = arrivalSignalRevision_ != loadSignalRevision_;
    if (!latestAppliedMessageID_) {
        latestAppliedMessageID_ = newest;
        hasNewMessages_ = arrivedDuringLoad;
    } else {
        // With 120 applied and 125 reported the mark goes on, while latestAppliedMessageID_ stays
        // 120 because the list still does not show the newer messages.
        hasNewMessages_ = newest > *latestAppliedMessageID_ || arrivedDuringLoad;
    }
    postUpdated();
    // Fetch the browsed window again in place, from its top down to its anchor.
    PageRequest window;
    // isNewest stays false, so the reply to this request leaves the mark set above and
    // latestAppliedMessageID_ as they are. The load is still running; finishLoading follows after
    // the window has arrived.
    window.generation = context.generation;
    window.category = context.category;
    window.cursor = context.browsingCursor;
    window.anchor = messages_.isEmpty() ? std::nullopt : std::optional(messages_.last().id);
    sendPageRequest(std::move(window), pageSize);
}

void HubService::handlePageReply(QNetworkReply* reply, BoundedBody& body,
                                 const PageRequest& context) {
    const std::optional<HubWire::Page> page = takePage(reply, body, context);
    if (!page)
        return;

    const QList<HubMessage> merged = HubMessageList::merge(context.existing, page->messages);
    const QList<HubMessage> sortedPage = HubMessageList::sortedNewestFirst(page->messages);
    if (context.isNewest && !context.cursor)
        noteObservedMessage(sortedPage.isEmpty() ? 0 : sortedPage.first().id);

    const QList<HubMessage> limitedPage = HubMessageList::limit(sortedPage, true);
    const bool pageTrimmed = limitedPage.size() < sortedPage.size();
    QList<HubMessage> result;
    // An older page that exceeds the list's maximum by itself replaces the list with its newest
    // part. Its trimmed rest is asked for again through the cursor set below.
    if (context.appendsOlder && pageTrimmed)
        result = limitedPage;
    else
        result = HubMessageList::limit(merged, !context.appendsOlder);

    // Anchor 71, first page 170 to 121: 71 is below 121, so another page is fetched. After 120 to
    // 71 the anchor is reached and the load stops. It also stops when the server has no more or
    // the list is full.
    if (!context.appendsOlder && context.anchor) {
        const bool anchorReached = merged.isEmpty() ? *context.anchor == largestHubMessageID
                                                    : *context.anchor >= merged.last().id;
        const bool goOn = page->hasMore && result.size() == merged.size() &&
                          merged.size() < HubMessageList::maximumMessages && !anchorReached;
        if (goOn) {
            // A repeated cursor or an empty page would make no progress and could keep this chain
            // of requests going forever. The load ends with an error and messages_ keeps what it
            // held.
            if (!page->nextCursor || !isDecimalInteger(*page->nextCursor) ||
                page->nextCursor == context.cursor || page->messages.isEmpty()) {
                errorMessage_ = invalidResponseText();
                finishLoading();
                return;
            }
            postUpdated();
            PageRequest next = context;
            // The pages gather in the request, not in messages_, so the views keep the complete
            // old list until the last page is in.
            next.existing = merged;
            next.cursor = page->nextCursor;
            sendPageRequest(std::move(next), pageSize);
            return;
        }
    }

    messages_ = result;
    hasLoadedMessages_ = true;
    const bool arrivedDuringLoad = arrivalSignalRevision_ != loadSignalRevision_;
    if (context.isNewest) {
        // Zero for an empty feed, so any message a later probe finds counts as newer.
        latestAppliedMessageID_ = result.isEmpty() ? 0 : result.first().id;
        hasNewMessages_ = arrivedDuringLoad;
    }
    if (isHubVisible_ && !arrivedDuringLoad)
        hasUnseenMessages_ = false;
    if (context.isNewest && !context.cursor && notificationsEnabled_) {
        for (const HubMessage& message : announcer_.take(page->messages, accessibleCategoryIDs_))
            notifications_->present(message);
    }

    // The next older page is always asked for before the oldest message kept,
    // not with the server's cursor, so trimmed messages are fetched again.
    if (pageTrimmed || (!context.appendsOlder && result.size() < merged.size())) {
        hasMore_ = true;
        nextCursor_ = QString::number(result.last().id);
    } else if (!page->hasMore) {
        hasMore_ = false;
        nextCursor_.reset();
    } else {
        // Here the server's cursor merely confirms that older messages exist. Its value is used
        // between the pages of one anchored load, above.
        hasMore_ = page->nextCursor.has_value();
        nextCursor_ = hasMore_ && !result.isEmpty()
                          ? std::optional(QString::number(result.last().id))
                          : std::nullopt;
    }
    finishLoading();
    connectEventStream();
}

void HubService::beginLoading() {
    // Copied before the request goes out, so the reply can tell an arrival during the load from an
    // earlier one.
    loadSignalRevision_ = arrivalSignalRevision_;
    isLoading_ = true;
    errorMessage_.reset();
    postUpdated();
}

void HubService::finishLoading() {
    // A notification page that failed is parked again, and the next loadLatestMessages retries it
    // before anything else.
    if (errorMessage_ && loadingNotificationMessageID_)
        pendingNotificationMessageID_ = loadingNotificationMessageID_;
    loadingNotificationMessageID_.reset();
    isLoading_ = false;
    postUpdated();
    // After an error the remembered refresh is dropped, so a failing server is not asked again
    // straight away.
    if (refreshPending_) {
        refreshPending_ = false;
        if (!errorMessage_)
            scheduleChangeRefresh();
    }
}

void HubService::applyErrorStatus(int status, const std::optional<QString>& categoryID) {
    // A refusal for one category removes that category instead of setting an error text here. The
    // caller still ends the load.
    if (status == 403 && categoryID) {
        removeCategory(*categoryID);
        return;
    }
    // 401, and 403 for the whole feed, are shown like any other refusal.
    if (status == 429) {
        //: Hub feed error
        errorMessage_ = QCoreApplication::translate(
            "Hub", "Hub is receiving too many requests. Quillmar will retry automatically.");
        return;
    }
    //: Hub feed error
    errorMessage_ = QCoreApplication::translate(
                        "Hub", "Hub is temporarily unavailable (HTTP %1). Quillmar will retry "
                               "automatically.")
                        .arg(status);
}

void HubService::loadCategories() {
    if (!started_ || !isActive_)
        return;
    if (categoriesTask_) {
        // However many calls come in during a request, they lead to one further request when it
        // ends.
        categoriesRefreshPending_ = true;
        return;
    }
    const QUuid requestID = QUuid::createUuid();
    categoriesRequestID_ = requestID;
    QNetworkReply* reply = session().get(makeRequest(QStringLiteral("categories")));
    categoriesTask_ = reply;
    const std::shared_ptr<BoundedBody> body = boundedBody(reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply, body, requestID] {
        reply->deleteLater();
        handleCategoriesReply(requestID, reply, *body);
    });
}

void HubService::handleCategoriesReply(const QUuid& requestID, QNetworkReply* reply,
                                       BoundedBody& body) {
    if (!started_ || categoriesRequestID_ != requestID)
        return;
    categoriesTask_.clear();
    categoriesRequestID_.reset();
    // A failed or oversized list keeps the categories shown.
    if (body.readFrom(*reply) && httpStatus(reply) == 200) {
        if (const auto categories = HubWire::decodeCategoryPage(body.data()))
            applyCategories(*categories);
    }
    if (categoriesRefreshPending_) {
        categoriesRefreshPending_ = false;
        loadCategories();
    }
}

void HubService::applyCategories(const QList<HubCategory>& received) {
    QList<HubCategory> unique;
    QSet<QString> newIDs;
    for (const HubCategory& category : received) {
        // Entries without an id are skipped, and of several with the same id the first one counts.
        if (category.id.isEmpty() || newIDs.contains(category.id))
            continue;
        newIDs.insert(category.id);
        unique.append(category);
    }
    QSet<QString> knownIDs;
    for (const HubCategory& category : categories_)
        knownIDs.insert(category.id);
    for (const HubMessage& message : messages_) {
        if (!message.categoryID.isEmpty())
            knownIDs.insert(message.categoryID);
    }
    // True when something shown is gone from the new list: with a and b known and a and c
    // received, b is missing and its messages are removed. Messages without a category stay.
    if (!newIDs.contains(knownIDs)) {
        icons().cancelAll();
        messages_.removeIf([&](const HubMessage& message) {
            return !message.categoryID.isEmpty() && !newIDs.contains(message.categoryID);
        });
    }
    cachedViews_.purge(newIDs);
    for (const HubCategory& category : unique)
        noteCategoryLatest(category.latestMessageID, category.id);
    categoriesWithNewMessages_.intersect(newIDs);
    latestCategoryMessageIDs_.removeIf([&](const QHash<QString, qint64>::iterator& entry) {
        return !newIDs.contains(entry.key());
    });

    // A file browser's order by name, then by id.
    std::stable_sort(unique.begin(), unique.end(), [&](const HubCategory& a, const HubCategory& b) {
        // Equal names fall back to the id, so the order does not depend on how the server sorted
        // its answer.
        const int order = localizedStandardCompare(a.category, b.category);
        return order != 0 ? order < 0 : a.id < b.id;
    });
    categories_ = unique;
    hasLoadedCategories_ = true;
    if (selectedCategoryID_ && !newIDs.contains(*selectedCategoryID_)) {
        applyCategorySelection(std::nullopt);
        refreshPending_ = true;
    }
    postUpdated();
    // While a page is loading the flag stays set and finishLoading schedules the refresh instead,
    // so it is neither lost nor done twice.
    if (refreshPending_ && !isLoading_) {
        refreshPending_ = false;
        scheduleChangeRefresh();
    }
}

std::optional<QUuid> HubService::loadIcon(const QString& reference,
                                          std::function<void(const QImage&)> completion) {
    return icons().load(reference, std::move(completion));
}

void HubService::cancelIcon(const QUuid& requestID) {
    // Tests the pointer itself: without a loader there is no icon request to cancel.
    if (icons_)
        icons_->cancel(requestID);
}

} // namespace quillmar
