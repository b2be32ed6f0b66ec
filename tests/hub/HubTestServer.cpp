/*
 * Implements the Hub test server and the builders for its JSON answers and short timings. Each
 * request is reduced to its API path, which selects a handler set by the test or a default answer.
 * The recorded requests are filtered by the same path, so a test can later inspect what the
 * service sent. The JSON builders feed both the defaults and the tests' own handlers.
 */
#include "HubTestServer.h"

#include "support/TestSupport.h"

#include <nlohmann/json.hpp>

namespace quillmar::test {

namespace {

// Drops the query and the common prefix: "/v1/hub/messages?limit=50" becomes "messages". A path
// without the prefix is returned whole, so it matches none of the short names.
QByteArray apiPath(const QByteArray& requestPath) {
    QByteArray path = requestPath.split('?').value(0);
    const QByteArray prefix = "/v1/hub/";
    return path.startsWith(prefix) ? path.sliced(prefix.size()) : path;
}

// Returns an empty query when there is no question mark; otherwise everything after the first one
// is parsed.
QUrlQuery queryOf(const QByteArray& requestPath) {
    const qsizetype mark = requestPath.indexOf('?');
    return mark < 0 ? QUrlQuery() : QUrlQuery(QString::fromLatin1(requestPath.sliced(mark + 1)));
}

} // namespace

// The handler is looked up anew for each request, so one that is set or replaced later applies
// from the next request on. An "events" request without a handler passes through all branches
// unanswered, which leaves the stream open.
HubTestServer::HubTestServer()
    : server_([this](const Exchange& exchange) {
        const QByteArray path = apiPath(exchange->request().path);
        if (const auto handler = handlers_.constFind(path); handler != handlers_.constEnd()) {
            (*handler)(exchange, queryOf(exchange->request().path));
        } else if (path == "messages") {
            respondJson(exchange, pageJson({}));
        } else if (path == "categories") {
            respondJson(exchange, R"({"categories": []})");
        } else if (path != "events") {
            respondJson(exchange, "{}");
        }
    }) {}

QUrl HubTestServer::baseURL() const {
    // Has no trailing slash, while apiPath removes the prefix with one, so the service is expected
    // to add the slash before the path.
    return QUrl(QString::fromLatin1(server_.baseUrl()) + QStringLiteral("/v1/hub"));
}

// Keeps the order of the server's own record, which lastQuery in the header relies on to find the
// latest request.
QList<LoopbackHttpServer::Request> HubTestServer::requests(const QByteArray& path) const {
    QList<LoopbackHttpServer::Request> matching;
    for (const auto& request : server_.requests()) {
        if (apiPath(request.path) == path)
            matching.append(request);
    }
    return matching;
}

QList<QUrlQuery> HubTestServer::queries(const QByteArray& path) const {
    QList<QUrlQuery> queries;
    for (const auto& request : requests(path))
        queries.append(queryOf(request.path));
    return queries;
}

// The ids appear in the order given, so the caller is responsible for newest first. Apart from id,
// title and category id, the messages are alike. The list of accessible categories is empty; a
// test that needs one has to fill it in.
QByteArray pageJson(const QList<qint64>& ids, bool hasMore,
                    const std::optional<QString>& nextCursor, const QString& categoryID) {
    nlohmann::json messages = nlohmann::json::array();
    for (const qint64 id : ids) {
        messages.push_back({{"id", id},
                            {"title", "Title " + std::to_string(id)},
                            {"category", "Category"},
                            {"details", "Details"},
                            {"icon", "https://icons.test/i.png"},
                            {"category_id", categoryID.toStdString()},
                            {"created_at", "2026-01-01T00:00:00Z"},
                            {"expires_at", "2027-01-01T00:00:00Z"}});
    }
    nlohmann::json page{{"messages", messages},
                        {"has_more", hasMore},
                        {"accessible_category_ids", nlohmann::json::array()},
                        {"server_time", "2026-01-01T00:00:00Z"}};
    // Without a cursor the key is left out rather than sent as null.
    if (nextCursor)
        page["next_cursor"] = nextCursor->toStdString();
    return QByteArray::fromStdString(page.dump());
}

QByteArray categoriesJson(const QList<HubCategory>& categories) {
    nlohmann::json list = nlohmann::json::array();
    for (const HubCategory& category : categories) {
        list.push_back({{"id", category.id.toStdString()},
                        {"category", category.category.toStdString()},
                        {"icon", category.icon.toStdString()},
                        {"latest_message_id", category.latestMessageID}});
    }
    // The inner pair begins with a string, so the library builds an object with the key
    // "categories" and not a nested array.
    return QByteArray::fromStdString(nlohmann::json{{"categories", list}}.dump());
}

void respondJson(const HubTestServer::Exchange& exchange, const QByteArray& json, int status) {
    exchange->respond(status, "application/json", json);
}

// The refresh interval and the stale threshold are one hour, so neither acts during a test unless
// it is shortened. Zero jitter makes reconnect delays predictable, and tests derive their waiting
// times from the two 160 ms maximums. The request and stream timeouts use the general hang guard,
// which keeps them from ending a held exchange early.
HubServiceTimings fastTimings() {
    using ms = std::chrono::milliseconds;
    HubServiceTimings timings;
    timings.refreshInterval = ms(3600000);
    timings.changeRefreshDelay = ms(30);
    timings.firstReconnectDelay = ms(20);
    timings.maximumReconnectDelay = ms(160);
    timings.reconnectJitter = ms(0);
    timings.staleStreamThreshold = ms(3600000);
    timings.firstRegistrationRetryDelay = ms(20);
    timings.maximumRegistrationRetryDelay = ms(160);
    timings.requestTimeout = ms(hangGuardMs);
    timings.streamTimeout = ms(hangGuardMs);
    return timings;
}

} // namespace quillmar::test
