/*
 * Drives a HubService through push token upload, notification permission and registration,
 * announcements of new messages, clicks on notifications and the marks for new arrivals. The
 * fixture tests set up server handlers or the state behind the fake notification access, bring the
 * service up with startAndSettle, then call it and poll with waitUntil, because requests and
 * answers pass through the event loop. The fake writes its counters and presented messages into
 * notificationState, which the tests share with it and which outlives a stop and restart. The
 * payload test needs no service and checks the reading of ids directly.
 */
#include "HubServiceTestFixture.h"
#include "hub/HubNotificationPayload.h"

#include <QCoreApplication>
#include <nlohmann/json.hpp>

namespace quillmar::test {
namespace {

using HubServicePush = HubServiceFixture;

TEST_F(HubServicePush, UploadsTheTokenAsLowerCaseHex) {
    server.on("push-token", [](const auto& exchange, const QUrlQuery&) {
        // An empty 204 is enough for the upload to count as done; no JSON body is expected back.
        exchange->respond(204, "application/json", "");
    });
    HubService& hub = startAndSettle();
    // The explicit length keeps the final zero byte. Built as a plain C string, the token would
    // end after two bytes and the body would hold "0aff".
    hub.registerPushToken(QByteArray("\x0a\xff\x00", 3));
    ASSERT_TRUE(waitUntil([&] { return hub.isPushTokenUploaded(); }));
    const auto request = server.requests("push-token").first();
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    // Both sides are compared as parsed JSON, so key order and spacing in the body do not matter,
    // but an extra or missing key does.
    EXPECT_EQ(nlohmann::json::parse(request.body.toStdString()),
              (nlohmann::json{{"token", "0aff00"},
                              {"environment", "production"},
                              {"bundle_id", "com.corvantis.Quillmar"}}));
    // The same token again clears the mark and is uploaded again.
    hub.registerPushToken(QByteArray("\x0a\xff\x00", 3));
    // Both conditions are needed: the count rises when the request arrives, before its answer has
    // been handled, and the flag alone does not show that a second request was made.
    EXPECT_TRUE(
        waitUntil([&] { return server.count("push-token") == 2 && hub.isPushTokenUploaded(); }));
}

TEST_F(HubServicePush, FailedUploadWaitsForTheNextTick) {
    // The handler captures this by reference, so the later change to 200 alters the answer without
    // installing a new handler.
    int status = 500;
    server.on("push-token", [&](const auto& exchange, const QUrlQuery&) {
        exchange->respond(status, "application/json", "");
    });
    HubService& hub = startAndSettle();
    // The capture has to exist before the token is registered, or the failure line could be
    // missed. The log is what the test waits for because isPushTokenUploaded() is false both
    // before and after a failed upload.
    const StandardOutputCapture log;
    hub.registerPushToken("\x01");
    ASSERT_TRUE(waitUntil([&] { return log.text().contains("APNs token upload failed"); }));
    // Past every retry delay after the failure: nothing went out again.
    ASSERT_TRUE(waitForTimersDueWithin(2 * fastTimings().maximumRegistrationRetryDelay));
    // The wait covered 2 * 160 = 320 ms with the delays of fastTimings, so a retry on the
    // registration delays would have shown up as a second request.
    EXPECT_EQ(server.count("push-token"), 1);
    EXPECT_FALSE(hub.isPushTokenUploaded());
    status = 200;
    // The tick is called by hand because fastTimings puts the refresh interval at one hour.
    hub.timerFired();
    EXPECT_TRUE(waitUntil([&] { return hub.isPushTokenUploaded(); }));
}

TEST_F(HubServicePush, TokenArrivingDuringAnUploadIsUploadedAfterIt) {
    // Keeping the exchanges unanswered holds the first upload open for as long as the test needs
    // it.
    std::vector<HubTestServer::Exchange> held;
    server.on("push-token",
              [&](const auto& exchange, const QUrlQuery&) { held.push_back(exchange); });
    HubService& hub = startAndSettle();
    hub.registerPushToken("\x01");
    ASSERT_TRUE(waitUntil([&] { return held.size() == 1; }));
    // The first upload is still open here, so the new token has to wait; the second request
    // appears after the first one is answered.
    hub.registerPushToken("\x02");
    held[0]->respond(200, "application/json", "{}");
    ASSERT_TRUE(waitUntil([&] { return held.size() == 2; }));
    // The follow-up request must carry the token that came in meanwhile, not repeat "01".
    EXPECT_EQ(nlohmann::json::parse(held[1]->request().body.toStdString())["token"], "02");
    held[1]->respond(200, "application/json", "{}");
    EXPECT_TRUE(waitUntil([&] { return hub.isPushTokenUploaded(); }));
    EXPECT_EQ(hub.pushToken(), "02");
}

TEST_F(HubServicePush, PermissionDecidesTheRegistration) {
    // The state must be set before the start, since the service already asks for the status once
    // while starting; that is the first of the two status queries counted below.
    notificationState->status = HubAuthorizationStatus::notDetermined;
    notificationState->grant = true;
    HubService& hub = startAndSettle();
    ASSERT_TRUE(waitUntil([&] { return notificationState->registrations == 1; }));
    EXPECT_EQ(notificationState->authorizationRequests, 1);
    // One permission request per service lifetime.
    hub.checkNotificationSettings();
    // Waiting for the second query proves that the check really ran, which gives the unchanged
    // request count its meaning. The fake still reports notDetermined after the grant, so the
    // service itself must remember that it has asked.
    EXPECT_TRUE(waitUntil([&] { return notificationState->statusQueries == 2; }));
    EXPECT_EQ(notificationState->authorizationRequests, 1);
    // With permission already given, a check registers without another request.
    notificationState->status = HubAuthorizationStatus::authorized;
    hub.checkNotificationSettings();
    EXPECT_TRUE(waitUntil([&] { return notificationState->registrations == 2; }));
}

TEST_F(HubServicePush, RegistrationFailureRetriesUnlessOffline) {
    notificationState->status = HubAuthorizationStatus::authorized;
    HubService& hub = startAndSettle();
    ASSERT_TRUE(waitUntil([&] { return notificationState->registrations == 1; }));
    // Online, the failure is followed by a new registration after the short retry delay, which
    // takes the count from 1 to 2.
    hub.handleRegistrationFailure(3);
    EXPECT_TRUE(waitUntil([&] { return notificationState->registrations == 2; }));

    network->report(true);
    network->report(false);
    // Runs whatever the two reports put on the event loop, so that the service knows it is offline
    // before the failure arrives.
    QCoreApplication::processEvents();
    hub.handleRegistrationFailure(3);
    // Twice the longest retry delay passes without a registration. The attempt is made up for when
    // the network is reported as available again.
    ASSERT_TRUE(waitForTimersDueWithin(2 * fastTimings().maximumRegistrationRetryDelay));
    EXPECT_EQ(notificationState->registrations, 2);
    network->report(true);
    EXPECT_TRUE(waitUntil([&] { return notificationState->registrations == 3; }));
}

// A newest page of messages (id, category id), newest first; the server lets
// the user receive only the category "news".
QByteArray followedFeedPage(const QList<std::pair<qint64, QString>>& feed) {
    // An empty page supplies the other keys a page needs, such as has_more and server_time.
    nlohmann::json page = nlohmann::json::parse(pageJson({}).toStdString());
    // The feed is kept oldest first so that tests can append to it; walking it backwards gives the
    // newest-first order of a page.
    for (auto it = feed.rbegin(); it != feed.rend(); ++it) {
        const QList<qint64> one{it->first};
        // pageJson puts all its messages into one category, so each message is built in a page of
        // its own and then lifted out of it.
        nlohmann::json message =
            nlohmann::json::parse(pageJson(one, false, std::nullopt, it->second).toStdString());
        page["messages"].push_back(message["messages"][0]);
    }
    page["accessible_category_ids"] = {"news"};
    return QByteArray::fromStdString(page.dump());
}

// Messages that were there when the Hub started are not announced; each new
// message of a followed category is, once, also across reloads and restarts.
TEST_F(HubServicePush, NewMessagesOfFollowedCategoriesAreAnnouncedOnceEach) {
    // Captured by reference in the handler, so appending to the feed changes what the next load
    // receives.
    QList<std::pair<qint64, QString>> feed{{1, "news"}, {2, "other"}};
    server.on("messages", [&](const auto& exchange, const QUrlQuery&) {
        respondJson(exchange, followedFeedPage(feed));
    });
    HubService& hub = startAndSettle();
    // Loads the newest page and waits until the feed holds the expected number of messages,
    // including those of categories that are not announced.
    const auto reload = [&](qsizetype count) {
        hub.loadLatestMessages();
        EXPECT_TRUE(waitUntil([&] { return !hub.isLoading() && hub.messages().size() == count; }));
    };
    EXPECT_TRUE(notificationState->presented.isEmpty());
    feed.append({{3, "news"}, {4, "other"}, {5, "news"}, {6, ""}});
    reload(6);
    // Of the four new messages, 4 is in a category the user cannot receive and 6 has an empty
    // category id. The remaining two are presented oldest first, although the page lists them
    // newest first.
    EXPECT_EQ(idsOf(notificationState->presented), (QList<qint64>{3, 5}));
    reload(6);
    EXPECT_EQ(notificationState->presented.size(), 2);

    // What came while the Hub was stopped is not announced afterwards.
    hub.stop();
    feed.append({7, "news"});
    // The fixture creates a service when it has none, so this restarts the same object rather than
    // building a second one.
    startAndSettle();
    EXPECT_EQ(hub.messages().size(), 7);
    EXPECT_EQ(notificationState->presented.size(), 2);
    feed.append({8, "news"});
    reload(8);
    // Message 7 stays out even after a later reload, while 8, which came after the restart, is
    // announced.
    EXPECT_EQ(idsOf(notificationState->presented), (QList<qint64>{3, 5, 8}));
}

TEST_F(HubServicePush, ClickOpensTheFeedAtTheMessage) {
    server.on("categories", [](const auto& exchange, const QUrlQuery&) {
        respondJson(exchange, categoriesJson({{"a", "A", "i", 1}}));
    });
    HubService& hub = startAndSettle();
    // A category filter is set first so that the click has something to clear; the clicked message
    // might not be in the filtered feed.
    hub.selectCategory(QStringLiteral("a"));
    ASSERT_TRUE(waitUntil([&] { return !hub.isLoading(); }));
    std::vector<std::optional<qint64>> opened;
    // The callback has to be in place before the click, since it is how the test learns that the
    // Hub was asked to open.
    hub.setOnOpenHub([&](std::optional<qint64> id) { opened.push_back(id); });
    notificationState->delegate.didReceiveResponse({{"message_id", "+42"}});
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    EXPECT_FALSE(hub.selectedCategoryID());
    EXPECT_EQ(opened[0], 42);
    // The page is asked for with "before" set to 42 + 1, because that bound is exclusive: 43 makes
    // message 42 the newest one that can be returned. The category filter must be gone from the
    // same request.
    EXPECT_TRUE(waitUntil([&] {
        const QUrlQuery last = server.lastQuery("messages");
        return last.queryItemValue("before") == "43" && !last.hasQueryItem("category_id");
    }));

    hub.setBrowsingHistory(true);
    // For the largest id, adding 1 would overflow, so no message is left pending. History browsing
    // still ends and the callback still receives the id.
    hub.openHubForNotification(std::numeric_limits<qint64>::max());
    EXPECT_FALSE(hub.pendingNotificationMessageID());
    EXPECT_FALSE(hub.isBrowsingHistory());
    EXPECT_EQ(opened.back(), std::numeric_limits<qint64>::max());
}

TEST(HubNotificationPayload, ReadsMessageAndCategoryIDs) {
    struct Case {
        QVariant messageID;
        std::optional<qint64> expected;
    };
    // Numbers and text are both accepted, with an optional sign, but the whole text must be the
    // number: a trailing letter, a leading space or an empty text gives no id. A list is refused
    // even if it holds a single number.
    const Case cases[] = {
        {42, 42},
        {QStringLiteral("42"), 42},
        {QStringLiteral("+42"), 42},
        {QStringLiteral("-7"), -7},
        {QStringLiteral("42a"), std::nullopt},
        {QStringLiteral(" 42"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QVariantList{42}, std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const Case& c : cases) {
        QVariantMap payload;
        // An invalid QVariant means that the key is left out of the payload altogether.
        if (c.messageID.isValid())
            payload.insert("message_id", c.messageID);
        EXPECT_EQ(HubNotificationPayload::messageID(payload), c.expected)
            << c.messageID.toString().toStdString();
    }
    // A category id may come as a number and is turned into text; a list gives no id.
    EXPECT_EQ(HubNotificationPayload::categoryID({{"category_id", 7}}), "7");
    EXPECT_EQ(HubNotificationPayload::categoryID({{"category_id", "news"}}), "news");
    EXPECT_FALSE(HubNotificationPayload::categoryID({{"category_id", QVariantList{}}}));
}

TEST_F(HubServicePush, ArrivalsMarkNewAndUnseenMessages) {
    server.on("categories", [](const auto& exchange, const QUrlQuery&) {
        respondJson(exchange, categoriesJson({{"a", "A", "i", 10}, {"b", "B", "i", 10}}));
    });
    HubService& hub = startAndSettle();
    const int before = updates;
    // Zero, negative ids and the largest id are ignored completely: no mark is set and no update
    // is posted.
    for (const qint64 id : {qint64(0), qint64(-5), std::numeric_limits<qint64>::max()})
        hub.recordArrival(id, QStringLiteral("a"));
    EXPECT_EQ(updates, before);
    EXPECT_FALSE(hub.hasUnseenMessages());

    hub.selectCategory(QStringLiteral("a"));
    ASSERT_TRUE(waitUntil([&] { return !hub.isLoading(); }));
    // With "a" selected, an arrival in "b" counts as unseen for the Hub as a whole and marks "b",
    // but it is not new for the feed on display.
    hub.recordArrival(20, QStringLiteral("b"));
    EXPECT_TRUE(hub.hasUnseenMessages());
    EXPECT_FALSE(hub.hasNewMessages());
    EXPECT_TRUE(hub.categoriesWithNewMessages().contains("b"));

    // Not newer than what was seen: posts only when it newly marks a category.
    const int afterArrival = updates;
    // 15 is below the 20 already recorded and "b" is already marked, so nothing changes.
    hub.recordArrival(15, QStringLiteral("b"));
    EXPECT_EQ(updates, afterArrival);
    // "c" is not in the category list the server sent, and an old id for it posts nothing either.
    hub.recordArrival(15, QStringLiteral("c"));
    EXPECT_EQ(updates, afterArrival);
    // 21 is above the 20 recorded before and belongs to the selected category, so now the
    // displayed feed has new messages too.
    hub.recordArrival(21, QStringLiteral("a"));
    EXPECT_TRUE(hub.hasNewMessages());
}

} // namespace
} // namespace quillmar::test
