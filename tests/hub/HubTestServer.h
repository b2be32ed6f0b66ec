#pragma once

#include "LoopbackHttpServer.h"
#include "hub/HubNetworkMonitoring.h"
#include "hub/HubNotificationAccess.h"
#include "hub/HubService.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QUrlQuery>
#include <functional>
#include <memory>

namespace quillmar::test {

// A Hub feed server on 127.0.0.1 with one handler per API path ("messages",
// "categories", "events", "push-token"). Unset paths answer an empty page, an
// empty category list and 200; the event stream is held without an answer.
class HubTestServer {
public:
    using Exchange = std::shared_ptr<LoopbackHttpServer::Exchange>;
    using Handler = std::function<void(const Exchange&, const QUrlQuery&)>;

    HubTestServer();

    QUrl baseURL() const;
    void on(const QByteArray& path, Handler handler) { handlers_[path] = std::move(handler); }
    // Requests received for one API path, with their queries, in order.
    QList<QUrlQuery> queries(const QByteArray& path) const;
    // The query of the latest request for the path; empty when none came.
    QUrlQuery lastQuery(const QByteArray& path) const {
        return queries(path).value(count(path) - 1);
    }
    int count(const QByteArray& path) const { return static_cast<int>(queries(path).size()); }
    QList<LoopbackHttpServer::Request> requests(const QByteArray& path) const;
    std::vector<Exchange> openExchanges() const { return server_.openExchanges(); }

private:
    LoopbackHttpServer server_;
    QMap<QByteArray, Handler> handlers_;
};

// A feed page as JSON: messages with the given ids, all in categoryID (none
// by default, so that no category list removes them).
QByteArray pageJson(const QList<qint64>& ids, bool hasMore = false,
                    const std::optional<QString>& nextCursor = std::nullopt,
                    const QString& categoryID = {});
QByteArray categoriesJson(const QList<HubCategory>& categories);
void respondJson(const HubTestServer::Exchange& exchange, const QByteArray& json, int status = 200);

class FakeNetworkMonitor : public HubNetworkMonitoring {
public:
    void start(std::function<void(bool)> handler) override { handler_ = std::move(handler); }
    void stop() override { handler_ = nullptr; }
    void report(bool available) {
        if (handler_)
            handler_(available);
    }

private:
    std::function<void(bool)> handler_;
};

class FakeNotificationAccess : public HubNotificationAccess {
public:
    struct State {
        HubAuthorizationStatus status = HubAuthorizationStatus::other;
        bool grant = false;
        int statusQueries = 0;
        int authorizationRequests = 0;
        int registrations = 0;
        QList<HubMessage> presented;
        Delegate delegate;
    };

    explicit FakeNotificationAccess(std::shared_ptr<State> state)
        : state_(std::move(state)) {}
    void setDelegate(Delegate delegate) override { state_->delegate = std::move(delegate); }
    void authorizationStatus(std::function<void(HubAuthorizationStatus)> completion) override {
        ++state_->statusQueries;
        completion(state_->status);
    }
    void
    requestAuthorization(std::function<void(bool, std::optional<long long>)> completion) override {
        ++state_->authorizationRequests;
        completion(state_->grant, std::nullopt);
    }
    void registerForRemoteNotifications() override { ++state_->registrations; }
    void present(const HubMessage& message) override { state_->presented.append(message); }

private:
    std::shared_ptr<State> state_;
};

// Time constants short enough for tests; the refresh timer stays out of the
// way unless a test shortens it.
HubServiceTimings fastTimings();

} // namespace quillmar::test
