#pragma once

#include "HubTestServer.h"
#include "hub/HubService.h"
#include "platform/core/NotificationCenter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace quillmar::test {

// A Hub service on a test server, with fake network and notification
// services, counting the update notifications it posts.
class HubServiceFixture : public ::testing::Test {
protected:
    HubServiceFixture() {
        NotificationCenter::defaultCenter().addObserver(&observer, HubService::updatedNotification,
                                                        [this](const Notification&) { ++updates; });
    }
    ~HubServiceFixture() override { NotificationCenter::defaultCenter().removeObserver(&observer); }

    HubService& make(bool active = true, bool keepsStream = true,
                     HubServiceTimings timings = fastTimings()) {
        HubServiceOptions options;
        options.baseURL = server.baseURL();
        options.timings = timings;
        options.notifications = std::make_unique<FakeNotificationAccess>(notificationState);
        auto monitor = std::make_unique<FakeNetworkMonitor>();
        network = monitor.get();
        options.network = std::move(monitor);
        options.applicationIsActive = [this] { return applicationActive; };
        options.keepsStreamInBackground = keepsStream;
        applicationActive = active;
        service = std::make_unique<HubService>(std::move(options));
        return *service;
    }

    // Starts the service and waits for the first page and categories.
    HubService& startAndSettle() {
        if (!service)
            make();
        service->start();
        EXPECT_TRUE(waitUntil([this] {
            return !service->isLoading() && service->hasLoadedMessages() &&
                   service->hasLoadedCategories();
        }));
        return *service;
    }

    HubTestServer server;
    std::shared_ptr<FakeNotificationAccess::State> notificationState =
        std::make_shared<FakeNotificationAccess::State>();
    FakeNetworkMonitor* network = nullptr;
    bool applicationActive = true;
    std::unique_ptr<HubService> service;
    QObject observer;
    int updates = 0;
};

// A server-side feed of messages 1 ... newest, paged the way the Hub API pages:
// 50 below "before" (or from the newest), with the oldest id as the cursor.
struct FeedModel {
    qint64 newest = 0;
    QByteArray page(const QUrlQuery& query) const {
        const qint64 before =
            query.hasQueryItem("before") ? query.queryItemValue("before").toLongLong() : newest + 1;
        const qint64 limit = query.queryItemValue("limit").toLongLong();
        QList<qint64> ids;
        for (qint64 id = before - 1; id >= 1 && ids.size() < limit; --id)
            ids.append(id);
        const bool more = !ids.isEmpty() && ids.last() > 1;
        return pageJson(ids, more,
                        more ? std::optional(QString::number(ids.last())) : std::nullopt);
    }
};

inline QList<qint64> idsOf(const QList<HubMessage>& messages) {
    QList<qint64> ids;
    for (const HubMessage& message : messages)
        ids.append(message.id);
    return ids;
}

} // namespace quillmar::test
