#pragma once

#include "hub/HubArrivalAnnouncer.h"
#include "hub/HubEventStreamParser.h"
#include "hub/HubMessage.h"
#include "hub/HubServiceOptions.h"
#include "hub/HubViewCache.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace quillmar {

class BoundedBody;
class HubIconLoader;
namespace HubWire {
struct Page;
}

// The application's one client of the Hub feed server. It holds everything
// the Hub views and the shell show: the messages of the selection (the whole
// feed or one category), the categories, the loading and error state and the
// marks of new and unseen messages. It polls every refresh interval, keeps an
// event stream open as a doorbell for new messages, registers for push, and
// loads message icons. After every change the views must see it posts
// updatedNotification with itself as object on the default NotificationCenter.
//
// Main thread only. Replies of requests that were overtaken (by a stop, a
// selection change, a cancel) are voided by a generation counter and request
// ids, never waited for. No request starts while the service is inactive, and
// none at all when it has no server address.
class HubService : public QObject {
public:
    static inline const QString updatedNotification = QStringLiteral("Quillmar.Hub.Updated");

    // The instance the application uses, made on first use with the
    // configured server address (HubServerAddress) and the system's services.
    static HubService& shared();

    explicit HubService(HubServiceOptions options);
    ~HubService() override;

    // --- Lifecycle (the shell calls these) ---
    // The server a stopped service talks to from its next start (an empty
    // address keeps the Hub off); a started service keeps its server.
    void setBaseURL(const QUrl& url);
    void start();
    // Keeps the loaded messages, categories, marks and saved views.
    void stop();
    void cancelLoading();
    void didWake();
    void willSleep();
    void timerFired();

    // --- Feed ---
    // Selects a category, or the whole feed with none, and loads its newest
    // page. An id no loaded category has selects the whole feed.
    void selectCategory(const std::optional<QString>& categoryID);
    void reloadLatestMessages();
    void loadLatestMessages();
    void loadOlderMessages();
    void loadCategories();
    // Records a newly announced message (ids 1 to the largest 64-bit integer
    // minus 1).
    void recordArrival(qint64 messageID, const std::optional<QString>& categoryID);

    // --- Event stream ---
    void connectEventStream();
    void disconnectEventStream();
    void scheduleChangeRefresh();

    // --- Push and notifications ---
    void checkNotificationSettings();
    // The device token bytes, as the platform delivered them.
    void registerPushToken(const QByteArray& token);
    void handleRegistrationFailure(long long errorCode);
    void uploadPushToken();
    void handleRemoteNotification(const QVariantMap& payload);
    void openHubForNotification(std::optional<qint64> messageID);

    // --- Icons ---
    // Loads the icon of a message or category reference; the completion gets
    // a thumbnail, or a null image on any failure. Returns an id to cancel
    // with, or none when the completion has already run.
    std::optional<QUuid> loadIcon(const QString& reference,
                                  std::function<void(const QImage&)> completion);
    void cancelIcon(const QUuid& requestID);

    // --- State the views and the shell read ---
    const QList<HubMessage>& messages() const { return messages_; }
    bool hasLoadedMessages() const { return hasLoadedMessages_; }
    bool hasNewMessages() const { return hasNewMessages_; }
    bool hasUnseenMessages() const { return hasUnseenMessages_; }
    bool isLoading() const { return isLoading_; }
    bool hasMore() const { return hasMore_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    bool isActive() const { return isActive_; }
    const QList<HubCategory>& categories() const { return categories_; }
    // The categories the server lets this user receive, from the latest page.
    const QSet<QString>& accessibleCategoryIDs() const { return accessibleCategoryIDs_; }
    bool hasLoadedCategories() const { return hasLoadedCategories_; }
    const QSet<QString>& categoriesWithNewMessages() const { return categoriesWithNewMessages_; }
    const std::optional<QString>& selectedCategoryID() const { return selectedCategoryID_; }
    std::optional<qint64> pendingNotificationMessageID() const {
        return pendingNotificationMessageID_;
    }
    std::optional<qint64> loadingNotificationMessageID() const {
        return loadingNotificationMessageID_;
    }
    bool isBrowsingHistory() const { return isBrowsingHistory_; }
    bool isStarted() const { return started_; }
    const std::optional<QString>& nextCursor() const { return nextCursor_; }
    std::optional<qint64> latestAppliedMessageID() const { return latestAppliedMessageID_; }
    const std::optional<QString>& pushToken() const { return pushToken_; }
    bool isPushTokenUploaded() const { return tokenUploaded_; }
    bool isEventStreamOpen() const { return streamTask_ != nullptr; }
    bool isReconnectPending() const { return reconnectWork_.isActive(); }

    // --- State the shell and the feed write ---
    void setActive(bool active) { isActive_ = active; }
    void setHubVisible(bool visible) { isHubVisible_ = visible; }
    void setBrowsingHistory(bool browsing) { isBrowsingHistory_ = browsing; }
    // Brings the Hub to the front, at a message when one is given.
    void setOnOpenHub(std::function<void(std::optional<qint64>)> handler) {
        onOpenHub_ = std::move(handler);
    }

private:
    struct PageRequest;

    // Lifecycle and bookkeeping
    void postUpdated();
    void startNetworkMonitor();
    void networkPathChanged(quint64 monitorRun, bool isAvailable);
    void networkDidBecomeAvailable();
    void applyCategorySelection(const std::optional<QString>& categoryID);
    void removeCategory(const QString& categoryID);
    bool noteCategoryLatest(qint64 messageID, const QString& categoryID);
    void noteObservedMessage(qint64 newest);

    // Feed requests
    QNetworkAccessManager& session();
    QNetworkRequest makeRequest(const QString& path) const;
    void sendPageRequest(PageRequest context, int limit);
    void loadNotificationMessagePage(qint64 messageID);
    void checkNewestWhileBrowsing(std::optional<QString> cursor, std::optional<qint64> oldestID,
                                  quint64 generation);
    void handlePageReply(QNetworkReply* reply, BoundedBody& body, const PageRequest& context);
    void handleNewestProbeReply(QNetworkReply* reply, BoundedBody& body,
                                const PageRequest& context);
    // The page of a reply to the current request, with the categories it reports
    // taken in. None for a stale reply (ignored) or a failed one (loading ends):
    // a body past the size bound fails like any other.
    std::optional<HubWire::Page> takePage(QNetworkReply* reply, BoundedBody& body,
                                          const PageRequest& context);
    std::optional<HubWire::Page> pageFromReply(QNetworkReply* reply, BoundedBody& body,
                                               const std::optional<QString>& categoryID);
    void handleCategoriesReply(const QUuid& requestID, QNetworkReply* reply, BoundedBody& body);
    void applyCategories(const QList<HubCategory>& received);
    void applyErrorStatus(int status, const std::optional<QString>& categoryID);
    void beginLoading();
    void finishLoading();
    void cancelRequestTask();

    // Event stream
    QNetworkAccessManager& streamSession();
    void streamResponseReceived(QNetworkReply* reply);
    void streamDataReceived(QNetworkReply* reply);
    void streamTaskEnded(QNetworkReply* reply);

    // Push
    void requestRemoteRegistration();
    void scheduleRegistrationRetry();
    void cancelRegistrationRetry();
    void cancelTokenUpload();
    void tokenUploadEnded(QNetworkReply* reply, const QUuid& requestID, const QUuid& registrationID,
                          const QString& token);
    void notificationWillPresent(const QVariantMap& payload);
    void notificationClicked(const QVariantMap& payload);
    HubIconLoader& icons();

    // Feed state
    QList<HubMessage> messages_;
    bool hasLoadedMessages_ = false;
    bool hasNewMessages_ = false;
    bool hasUnseenMessages_ = false;
    bool isLoading_ = false;
    bool hasMore_ = false;
    std::optional<QString> errorMessage_;
    bool isActive_ = false;
    QList<HubCategory> categories_;
    bool hasLoadedCategories_ = false;
    QSet<QString> categoriesWithNewMessages_;
    std::optional<QString> selectedCategoryID_;
    bool isBrowsingHistory_ = false;
    std::function<void(std::optional<qint64>)> onOpenHub_;
    // Nothing turns notifications off yet; kept as the one switch of all push work.
    bool notificationsEnabled_ = true;

    QUrl baseURL_;
    HubServiceTimings timings_;
    std::unique_ptr<HubNotificationAccess> notifications_;
    std::unique_ptr<HubNetworkMonitoring> network_;
    std::unique_ptr<HubSleepMonitoring> sleep_;
    std::function<bool()> applicationIsActive_;
    bool keepsStreamInBackground_ = true;

    quint64 generation_ = 0;
    bool started_ = false;
    // Identifies the current monitor run: reports of earlier runs are dropped.
    quint64 networkMonitorRun_ = 0;
    std::optional<bool> networkAvailable_;
    std::optional<QString> nextCursor_;
    std::optional<qint64> latestAppliedMessageID_;
    std::optional<qint64> latestObservedMessageID_;
    quint64 arrivalSignalRevision_ = 0;
    quint64 loadSignalRevision_ = 0;
    bool isHubVisible_ = false;
    QSet<QString> accessibleCategoryIDs_;
    QHash<QString, qint64> latestCategoryMessageIDs_;
    HubViewCache cachedViews_;

    QPointer<QNetworkReply> categoriesTask_;
    std::optional<QUuid> categoriesRequestID_;
    bool categoriesRefreshPending_ = false;
    QPointer<QNetworkReply> requestTask_;
    bool refreshPending_ = false;
    std::optional<qint64> pendingNotificationMessageID_;
    std::optional<qint64> loadingNotificationMessageID_;
    QTimer timer_;

    // Event stream
    QNetworkReply* streamTask_ = nullptr;
    bool streamResponseChecked_ = false;
    HubEventStreamParser streamParser_;
    QElapsedTimer lastStreamActivity_;
    QTimer streamDeadline_;
    QTimer reconnectWork_;
    QTimer changeWork_;
    std::chrono::milliseconds reconnectDelay_;

    // Push
    std::optional<QString> pushToken_;
    QUuid pushRegistrationID_;
    bool tokenUploaded_ = false;
    QPointer<QNetworkReply> tokenUploadTask_;
    std::optional<QUuid> tokenUploadRequestID_;
    std::optional<QUuid> notificationSettingsRequestID_;
    QTimer registrationRetryWork_;
    std::chrono::milliseconds registrationRetryDelay_;
    bool registrationNeedsRetry_ = false;
    bool authorizationRequested_ = false;
    bool loggedNotificationDenial_ = false;
    // New messages of followed categories shown as desktop notifications.
    HubArrivalAnnouncer announcer_;

    std::unique_ptr<QNetworkAccessManager> session_;
    std::unique_ptr<QNetworkAccessManager> streamSession_;
    std::unique_ptr<HubIconLoader> icons_;
};

} // namespace quillmar
