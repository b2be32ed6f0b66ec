/*
 * Drives a HubService against a local test server and checks how its message and category lists
 * follow the answers. Each test scripts the server's replies by endpoint, starts the service and
 * then compares the service's state with the queries the server received. Where timing matters,
 * the handler stores the exchange instead of answering, so the test can act in the middle of a
 * load and reply later. The service works asynchronously, so results are read after waitUntil has
 * seen the load end; state that must change at once is read straight after the call.
 */
#include "HubServiceTestFixture.h"

#include <QPointer>

namespace quillmar::test {
namespace {

using HubServiceFeed = HubServiceFixture;

TEST_F(HubServiceFeed, StartLoadsCategoriesAndTheNewestPageNewestFirst) {
    server.on("messages", [](const auto& exchange, const QUrlQuery&) {
        // The page arrives unsorted, so the falling order checked below is the service's own work.
        respondJson(exchange, pageJson({3, 5, 4}));
    });
    server.on("categories", [](const auto& exchange, const QUrlQuery&) {
        // The entries test sorting and filtering together. Case is ignored, so both spellings of
        // alpha come first, and y stands before z although it arrived later. Plain text order
        // would put Item 10 before Item 2. The repeated id a appears once in the result, and the
        // entry with an empty id is dropped.
        respondJson(exchange, categoriesJson({{"b", "Item 10", "i", 1},
                                              {"a", "Item 2", "i", 1},
                                              {"z", "alpha", "i", 1},
                                              {"y", "Alpha", "i", 1},
                                              {"a", "Duplicate", "i", 9},
                                              {"", "No id", "i", 1}}));
    });
    HubService& hub = startAndSettle();
    EXPECT_EQ(idsOf(hub.messages()), (QList<qint64>{5, 4, 3}));
    QStringList order;
    for (const HubCategory& category : hub.categories())
        order.append(category.id);
    EXPECT_EQ(order, (QStringList{"y", "z", "a", "b"}));
    // The first load sends only a limit: no cursor, since it wants the newest page, and no
    // category, since the whole feed is selected.
    const QUrlQuery query = server.queries("messages").value(0);
    EXPECT_EQ(query.toString(), "limit=50");
    EXPECT_EQ(server.requests("messages").value(0).header("Accept"), "application/json");
    EXPECT_GT(updates, 0);
    // The page did not announce further messages, so there is nothing older to ask for.
    EXPECT_FALSE(hub.hasMore());
}

TEST_F(HubServiceFeed, FailuresSetTheirTextsAndKeepTheList) {
    struct Case {
        const char* name;
        std::function<void(const HubTestServer::Exchange&)> answer;
        QString text;
    };
    const Case cases[] = {
        {"500", [](const auto& e) { respondJson(e, "{}", 500); },
         "Hub is temporarily unavailable (HTTP 500). Quillmar will retry automatically."},
        {"401", [](const auto& e) { respondJson(e, "{}", 401); },
         "Hub is temporarily unavailable (HTTP 401). Quillmar will retry automatically."},
        {"429", [](const auto& e) { respondJson(e, "{}", 429); },
         "Hub is receiving too many requests. Quillmar will retry automatically."},
        {"garbage", [](const auto& e) { respondJson(e, "{\"messages\": 3}"); },
         "The server returned an invalid Hub response. Quillmar will retry automatically."},
        {"no answer", [](const auto& e) { e->close(); },
         "Hub is waiting for a connection. It will sync automatically."},
        // A good page that goes on past the bound of a few MiB.
        {"oversized",
         [](const auto& e) {
             // JSON allows white space after the value, so this body would parse as a valid page.
             // Only its size, just over 4 MiB, can make it fail, and ids 3, 2 and 1 must not
             // replace the list.
             respondJson(e, pageJson({3, 2, 1}) + QByteArray(4 << 20, ' '));
         },
         "The answer was larger than 4 MiB, so it was not read further. Quillmar will retry "
         "automatically."},
    };
    for (const Case& c : cases) {
        bool first = true;
        server.on("messages", [&](const auto& exchange, const QUrlQuery&) {
            // The first request gets a good page and each later one the answer of the case, so
            // there is a loaded list that the failure could damage.
            if (std::exchange(first, false))
                respondJson(exchange, pageJson({2, 1}));
            else
                c.answer(exchange);
        });
        make();
        HubService& hub = startAndSettle();
        hub.loadLatestMessages();
        // Waiting for the error as well as for the end of loading keeps the check from passing in
        // the moment before the new load has begun.
        ASSERT_TRUE(waitUntil([&] { return !hub.isLoading() && hub.errorMessage(); })) << c.name;
        EXPECT_EQ(*hub.errorMessage(), c.text) << c.name;
        EXPECT_EQ(idsOf(hub.messages()), (QList<qint64>{2, 1})) << c.name;
        // The service retries by itself, and the handler holds first and c by reference, so the
        // service is destroyed before they go out of scope.
        service.reset();
    }
}

TEST_F(HubServiceFeed, LoadAskedDuringALoadRunsAfterSuccessOnly) {
    // The body is a good page in both rounds, so the status alone decides whether the remembered
    // load runs.
    for (const int status : {200, 500}) {
        std::vector<HubTestServer::Exchange> held;
        server.on("messages",
                  [&](const auto& exchange, const QUrlQuery&) { held.push_back(exchange); });
        make();
        // The plain start is used because the first answer is held back, so the service could not
        // settle yet.
        service->start();
        ASSERT_TRUE(waitUntil([&] { return held.size() == 1; }));
        // This call comes while the first request is still open. It is remembered and not sent in
        // parallel, and a success then leads to the second held request.
        service->loadLatestMessages();
        respondJson(held[0], pageJson({1}), status);
        if (status == 200) {
            EXPECT_TRUE(waitUntil([&] { return held.size() == 2; }));
        } else {
            ASSERT_TRUE(waitUntil([&] { return service->errorMessage().has_value(); }));
            // Past the delay of the reload a success schedules: none began.
            ASSERT_TRUE(waitForTimersDueWithin(2 * fastTimings().changeRefreshDelay));
            EXPECT_FALSE(service->isLoading());
            EXPECT_EQ(held.size(), 1u);
        }
        service.reset();
    }
}

TEST_F(HubServiceFeed, NewestLoadCatchesUpToTheOldestLoadedMessageBeforeApplying) {
    // With 50 messages a page, the start loads 200 to 151 and the older page 150 to 101. The
    // cursor is the oldest loaded id, and the next page begins just below it.
    FeedModel feed{200};
    QList<QList<qint64>> messagesSeenPerRequest;
    server.on("messages", [&](const auto& exchange, const QUrlQuery& query) {
        // Records the list as it stands when each request arrives, which shows whether a
        // half-finished catch-up was already visible.
        if (service)
            messagesSeenPerRequest.append(idsOf(service->messages()));
        respondJson(exchange, feed.page(query));
    });
    HubService& hub = startAndSettle();
    hub.loadOlderMessages();
    ASSERT_TRUE(waitUntil([&] { return !hub.isLoading() && hub.messages().size() == 100; }));
    EXPECT_EQ(hub.nextCursor(), "101");

    // Sixty new messages are more than one page. The catch-up loads 260 to 211, 210 to 161, 160 to
    // 111 and 110 to 61. It stops there because 61 lies below 101, the oldest message loaded
    // before, so no gap can remain between new and old.
    feed.newest = 260;
    const int before = server.count("messages");
    hub.loadLatestMessages();
    ASSERT_TRUE(waitUntil([&] { return !hub.isLoading(); }));
    QStringList cursors;
    for (const QUrlQuery& query : server.queries("messages").mid(before))
        cursors.append(query.queryItemValue("before"));
    EXPECT_EQ(cursors, (QStringList{"", "211", "161", "111"}));
    // The list stayed as it was until the last page came.
    for (qsizetype i = before + 1; i < messagesSeenPerRequest.size(); ++i)
        EXPECT_EQ(messagesSeenPerRequest[i].size(), 100);
    // The last page reached further back than the old list, so the result runs from 260 to 61, and
    // the cursor moves down with it.
    EXPECT_EQ(hub.messages().size(), 200);
    EXPECT_EQ(hub.messages().first().id, 260);
    EXPECT_EQ(hub.messages().last().id, 61);
    EXPECT_EQ(hub.latestAppliedMessageID(), 260);
    EXPECT_TRUE(hub.hasMore());
    EXPECT_EQ(hub.nextCursor(), "61");
}

TEST_F(HubServiceFeed, OlderPagesBeyondAThousandMessagesDropTheNewest) {
    FeedModel feed{1100};
    server.on("messages", [&](const auto& exchange, const QUrlQuery& query) {
        respondJson(exchange, feed.page(query));
    });
    HubService& hub = startAndSettle();
    // The start loads 1100 to 1051 and twenty older pages reach down to 51, which is 1,050
    // messages. The limit of 1,000 then removes the newest fifty. Trimming the old end instead
    // would throw away the page just asked for, and paging could never advance.
    for (int page = 0; page < 20; ++page) {
        hub.loadOlderMessages();
        ASSERT_TRUE(waitUntil([&] { return !hub.isLoading(); }));
    }
    EXPECT_EQ(hub.messages().size(), 1000);
    EXPECT_EQ(hub.messages().first().id, 1050);
    EXPECT_EQ(hub.messages().last().id, 51);
    EXPECT_TRUE(hub.hasMore());
    EXPECT_EQ(hub.nextCursor(), "51");
}

TEST_F(HubServiceFeed, CatchUpWithoutAUsableCursorIsAnInvalidResponse) {
    int calls = 0;
    // The second answer claims more messages but gives no cursor. Its ids 20 and 19 do not reach
    // down to the loaded 10, so messages may lie between them and the service cannot ask for them.
    // It reports an error and keeps the old list instead of showing one with a gap.
    server.on("messages", [&](const auto& exchange, const QUrlQuery&) {
        ++calls;
        if (calls == 1)
            respondJson(exchange, pageJson({10, 9}));
        else
            respondJson(exchange, pageJson({20, 19}, true, std::nullopt));
    });
    HubService& hub = startAndSettle();
    hub.loadLatestMessages();
    ASSERT_TRUE(waitUntil([&] { return !hub.isLoading() && hub.errorMessage(); }));
    EXPECT_EQ(*hub.errorMessage(),
              "The server returned an invalid Hub response. Quillmar will retry automatically.");
    EXPECT_EQ(idsOf(hub.messages()), (QList<qint64>{10, 9}));
}

TEST_F(HubServiceFeed, PageWithMoreButNoCursorEndsPaging) {
    // On a first load there is no older list to join, so the same kind of answer is accepted. Its
    // claim of more messages is ignored, since without a cursor no further page could be
    // requested.
    server.on("messages", [](const auto& exchange, const QUrlQuery&) {
        respondJson(exchange, pageJson({5, 4}, true, std::nullopt));
    });
    HubService& hub = startAndSettle();
    EXPECT_FALSE(hub.hasMore());
    EXPECT_FALSE(hub.nextCursor());
}

TEST_F(HubServiceFeed, SwitchingSelectionRestoresTheSavedViewAndStillLoads) {
    std::vector<HubTestServer::Exchange> categoryPages;
    server.on("categories", [](const auto& exchange, const QUrlQuery&) {
        respondJson(exchange, categoriesJson({{"a", "A", "i", 1}}));
    });
    server.on("messages", [&](const auto& exchange, const QUrlQuery& query) {
        // Category requests stay unanswered, so the category view remains empty while the test
        // switches back. Feed requests are answered at once.
        if (query.hasQueryItem("category_id"))
            categoryPages.push_back(exchange);
        else
            respondJson(exchange, pageJson({30, 20}, true, QStringLiteral("20")));
    });
    HubService& hub = startAndSettle();
    const int feedRequests = server.count("messages");
    hub.selectCategory(QStringLiteral("a"));
    EXPECT_EQ(hub.selectedCategoryID(), "a");
    // The feed's messages must not stay visible under the category, even before its first page
    // arrives.
    EXPECT_TRUE(hub.messages().isEmpty());
    EXPECT_FALSE(hub.hasLoadedMessages());
    ASSERT_TRUE(waitUntil([&] { return categoryPages.size() == 1; }));
    EXPECT_EQ(server.lastQuery("messages").queryItemValue("category_id"), "a");

    // The checks follow without a turn of the event loop, so the list, its cursor and the latest
    // id can only come from the saved view and not from a new answer.
    hub.selectCategory(std::nullopt);
    EXPECT_EQ(idsOf(hub.messages()), (QList<qint64>{30, 20}));
    EXPECT_TRUE(hub.hasLoadedMessages());
    EXPECT_TRUE(hub.hasMore());
    EXPECT_EQ(hub.nextCursor(), "20");
    EXPECT_EQ(hub.latestAppliedMessageID(), 30);
    // One of the two further requests was for the category and the other is the feed's refresh, so
    // a restored view does not replace loading.
    EXPECT_TRUE(waitUntil([&] { return server.count("messages") == feedRequests + 2; }));

    // An unknown id means the whole feed, which is already selected.
    const int updatesBefore = updates;
    // The selection does not change, so no further update may be announced either.
    hub.selectCategory(QStringLiteral("unknown"));
    EXPECT_FALSE(hub.selectedCategoryID());
    EXPECT_EQ(updates, updatesBefore);
}

TEST_F(HubServiceFeed, RefusedCategoryIsRemovedAndTheFeedSelected) {
    server.on("categories", [](const auto& exchange, const QUrlQuery&) {
        respondJson(exchange, categoriesJson({{"a", "A", "i", 1}, {"b", "B", "i", 1}}));
    });
    server.on("messages", [](const auto& exchange, const QUrlQuery& query) {
        // Only category a is refused. The feed still answers, so the service has somewhere to fall
        // back to.
        if (query.queryItemValue("category_id") == "a")
            respondJson(exchange, "{}", 403);
        else
            respondJson(exchange, pageJson({3, 2, 1}));
    });
    HubService& hub = startAndSettle();
    // Selecting loads the category list again; holding that answer keeps it
    // from bringing the category back before the refusal is looked at.
    std::vector<HubTestServer::Exchange> heldCategories;
    // The handler is replaced after the service has settled, so the first category list has
    // already arrived with both entries.
    server.on("categories",
              [&](const auto& exchange, const QUrlQuery&) { heldCategories.push_back(exchange); });
    hub.selectCategory(QStringLiteral("a"));
    ASSERT_TRUE(waitUntil([&] { return !hub.selectedCategoryID() && hub.hasLoadedMessages(); }));
    // The refusal removes a from the list, so it cannot be chosen again from there. It is handled
    // by changing the selection and leaves no error text behind.
    EXPECT_EQ(hub.categories().size(), 1);
    EXPECT_EQ(hub.categories().first().id, "b");
    EXPECT_FALSE(hub.errorMessage());
    // The feed is loaded again for the remembered refresh.
    EXPECT_TRUE(waitUntil([&] {
        return !server.lastQuery("messages").hasQueryItem("category_id") && !hub.isLoading();
    }));
}

TEST_F(HubServiceFeed, CategoryListWithoutTheSelectedCategorySelectsTheFeed) {
    // The handler reads this flag at each request, so the same endpoint can later answer with a
    // list that lacks the selected category.
    bool withA = true;
    server.on("categories", [&](const auto& exchange, const QUrlQuery&) {
        respondJson(exchange, withA ? categoriesJson({{"a", "A", "i", 1}})
                                    : categoriesJson({{"b", "B", "i", 1}}));
    });
    HubService& hub = startAndSettle();
    hub.selectCategory(QStringLiteral("a"));
    // The load started by the selection has to end first, so that the change of selection below
    // comes from the new category list.
    ASSERT_TRUE(waitUntil([&] { return !hub.isLoading(); }));
    withA = false;
    hub.loadCategories();
    ASSERT_TRUE(waitUntil([&] { return !hub.selectedCategoryID(); }));
    EXPECT_EQ(hub.categories().first().id, "b");
}

TEST_F(HubServiceFeed, BrowsingProbesTheNewestThenReloadsTheBrowsedWindow) {
    FeedModel feed{100};
    server.on("messages", [&](const auto& exchange, const QUrlQuery& query) {
        respondJson(exchange, feed.page(query));
    });
    HubService& hub = startAndSettle();
    // The start loaded 100 to 51. Twenty newer messages now exist that a reader of older ones
    // should hear about without the list moving.
    feed.newest = 120;
    hub.setBrowsingHistory(true);
    const int before = server.count("messages");
    hub.loadLatestMessages();
    ASSERT_TRUE(
        waitUntil([&] { return !hub.isLoading() && server.count("messages") == before + 2; }));
    const QList<QUrlQuery> queries = server.queries("messages").mid(before);
    // The probe asks for a single message and learns that 120 is newer than 100. The second
    // request then reloads the window being read: its cursor is 101, one above the first loaded
    // id, because the cursor itself is not part of the page. The new messages are only flagged,
    // and the list still begins at 100.
    EXPECT_EQ(queries[0].toString(), "limit=1");
    EXPECT_EQ(queries[1].toString(), "limit=50&before=101");
    EXPECT_TRUE(hub.hasNewMessages());
    EXPECT_TRUE(hub.hasUnseenMessages());
    EXPECT_EQ(hub.messages().first().id, 100);
}

TEST_F(HubServiceFeed, InactiveServiceSendsNothingButStillTakesCategoryReplies) {
    std::vector<HubTestServer::Exchange> held;
    server.on("categories",
              [&](const auto& exchange, const QUrlQuery&) { held.push_back(exchange); });
    HubService& hub = make();
    hub.start();
    ASSERT_TRUE(waitUntil([&] { return held.size() == 1; }));
    // The category request is already on its way here. Neither switching the service off nor
    // cancelling the loads may discard its answer.
    hub.setActive(false);
    hub.cancelLoading();
    respondJson(held[0], categoriesJson({{"a", "A", "i", 1}}));
    EXPECT_TRUE(waitUntil([&] { return hub.hasLoadedCategories(); }));
    // Both calls must return without starting anything while the service is inactive.
    hub.loadLatestMessages();
    hub.loadOlderMessages();
    // A load that sends its request shows as loading from that moment.
    EXPECT_FALSE(hub.isLoading());
}

TEST_F(HubServiceFeed, CancelledNotificationLoadBecomesPendingAgain) {
    std::vector<HubTestServer::Exchange> held;
    server.on("messages",
              [&](const auto& exchange, const QUrlQuery&) { held.push_back(exchange); });
    HubService& hub = make();
    hub.start();
    // The answers stay held, so the load for the notification is still running when it is
    // cancelled.
    hub.openHubForNotification(42);
    ASSERT_TRUE(waitUntil([&] { return hub.loadingNotificationMessageID() == 42; }));
    // The cursor is 43, one above the message wanted, so that the page can begin with message 42
    // itself.
    ASSERT_TRUE(
        waitUntil([&] { return server.lastQuery("messages").queryItemValue("before") == "43"; }));
    // Cancelling moves the id from loading back to pending instead of dropping it, so the opened
    // notification is not forgotten and can be loaded later.
    hub.cancelLoading();
    EXPECT_EQ(hub.pendingNotificationMessageID(), 42);
    EXPECT_FALSE(hub.loadingNotificationMessageID());
}

} // namespace
} // namespace quillmar::test
