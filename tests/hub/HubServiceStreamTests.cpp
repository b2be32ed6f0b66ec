/*
 * Checks the life of the event stream: how it opens, which events lead to a load, when it is
 * reconnected, renewed or replaced, and what stop, sleep, inactivity and network changes do to it.
 * The tests act as the server by answering, holding or ending the "events" request, and count
 * requests per path to see what the service did. Where something must not happen, they first wait
 * past the delay after which it would have happened. Several tests change single timings from
 * fastTimings, so that one timer acts while the others stay out of the way.
 */
#include "HubServiceTestFixture.h"

namespace quillmar::test {
namespace {

using HubServiceStream = HubServiceFixture;

const QByteArray streamHead = "text/event-stream";

TEST_F(HubServiceStream, ChangedEventsRecordTheArrivalAndCoalesceIntoOneLoad) {
    // Holding the exchanges lets the test decide when the head and each piece of the body are
    // sent.
    std::vector<HubTestServer::Exchange> streams;
    server.on("events",
              [&](const auto& exchange, const QUrlQuery&) { streams.push_back(exchange); });
    HubService& hub = startAndSettle();
    ASSERT_TRUE(waitUntil([&] { return streams.size() == 1; }));
    EXPECT_EQ(server.requests("events").first().header("Accept"), "text/event-stream");
    // The opened stream first catches up on what it missed.
    const int opened = server.count("messages");
    // The charset parameter must not keep the content type from being recognized.
    streams[0]->sendHead(200, {{"Content-Type", "text/event-stream; charset=utf-8"}});
    ASSERT_TRUE(
        waitUntil([&] { return server.count("messages") == opened + 1 && !hub.isLoading(); }));
    const int before = server.count("messages");
    // Two hub_changed events, one with CRLF line ends and ids, one with LF, no space after the
    // colons and empty data. Between them stands a comment line, and after them a ready event and
    // an unknown event, which must not cause a load of their own.
    const QByteArray events = "event: hub_changed\r\ndata: {\"message_id\": 42, \"category_id\": "
                              "\"c1\"}\r\n\r\n: keep-alive\nevent:hub_changed\ndata:{}\n\n"
                              "event: ready\n\nevent: other\ndata: {\"message_id\": 99}\n\n";
    // Split inside a line, as the network may deliver it.
    streams[0]->sendBody(events.first(30));
    // The first 30 bytes end within the key, after "data: {" and the first letters of message_id,
    // so the received part has to be kept until the rest of the line arrives.
    streams[0]->sendBody(events.sliced(30));
    ASSERT_TRUE(waitUntil([&] { return hub.hasUnseenMessages(); }));
    EXPECT_TRUE(hub.hasNewMessages());
    ASSERT_TRUE(
        waitUntil([&] { return server.count("messages") == before + 1 && !hub.isLoading(); }));
    // Twice the 30 ms refresh delay: a separate load for the second hub_changed event would have
    // started by now.
    ASSERT_TRUE(waitForTimersDueWithin(2 * fastTimings().changeRefreshDelay));
    EXPECT_FALSE(hub.isLoading());
    EXPECT_EQ(server.count("messages"), before + 1);
    EXPECT_TRUE(hub.isEventStreamOpen());
}

TEST_F(HubServiceStream, RejectedOrEndedStreamsReconnect) {
    struct Case {
        const char* name;
        std::function<void(const HubTestServer::Exchange&)> answer;
    };
    // Covers a failing status, a wrong content type on an otherwise valid body, a regular end by
    // the server and too much data without a line end.
    const Case cases[] = {
        {"503", [](const auto& e) { e->respond(503, "text/event-stream", ""); }},
        {"wrong type", [](const auto& e) { e->respond(200, "text/html", "event: ready\n\n"); }},
        {"server end", [](const auto& e) { e->respond(200, "text/event-stream", ": hi\n"); }},
        {"oversized",
         [](const auto& e) {
             // Here the server leaves the exchange open, so a reconnect depends on the service
             // giving up the stream itself. 65537 bytes are one more than 64 KiB.
             e->sendHead(200, {{"Content-Type", "text/event-stream"}});
             e->sendBody(QByteArray(65537, 'x'));
         }},
    };
    for (const Case& c : cases) {
        // The handler refers to the current case, so it is replaced at the end of the round, after
        // the service that uses it is gone.
        server.on("events", [&](const auto& exchange, const QUrlQuery&) { c.answer(exchange); });
        make();
        service->start();
        EXPECT_TRUE(waitUntil([&] { return server.count("events") >= 3; })) << c.name;
        service.reset();
        server.on("events", [](const auto&, const QUrlQuery&) {});
    }
}

TEST_F(HubServiceStream, StopCancelsAScheduledReconnect) {
    server.on("events", [](const auto& exchange, const QUrlQuery&) {
        exchange->respond(503, "text/plain", "");
    });
    HubServiceTimings timings = fastTimings();
    // Raised from 20 to 100 ms so that the pending reconnect can be seen and cancelled before it
    // is due.
    timings.firstReconnectDelay = std::chrono::milliseconds(100);
    HubService& hub = make(true, true, timings);
    hub.start();
    ASSERT_TRUE(waitUntil([&] { return hub.isReconnectPending(); }));
    hub.stop();
    EXPECT_FALSE(hub.isReconnectPending());
    // Waits 200 ms, twice the delay; the single request counted below shows that the cancelled
    // reconnect did not run.
    ASSERT_TRUE(waitForTimersDueWithin(2 * timings.firstReconnectDelay));
    EXPECT_FALSE(hub.isEventStreamOpen());
    EXPECT_EQ(server.count("events"), 1);
}

TEST_F(HubServiceStream, DisconnectedStreamDoesNotReconnect) {
    HubService& hub = startAndSettle();
    // No handler is set, so the request is held without an answer. The stream counts as open even
    // before a response head arrives.
    ASSERT_TRUE(waitUntil([&] { return server.count("events") == 1 && hub.isEventStreamOpen(); }));
    hub.disconnectEventStream();
    EXPECT_FALSE(hub.isEventStreamOpen());
    // Waits 320 ms, twice the longest reconnect delay, to tell a deliberate disconnect from a lost
    // stream.
    ASSERT_TRUE(waitForTimersDueWithin(2 * fastTimings().maximumReconnectDelay));
    EXPECT_FALSE(hub.isReconnectPending());
    EXPECT_FALSE(hub.isEventStreamOpen());
    // A second connect while one is open does nothing.
    hub.connectEventStream();
    hub.connectEventStream();
    EXPECT_TRUE(waitUntil([&] { return server.count("events") == 2; }));
    // Gives a surplus request from the second connect a chance to show up before the count is
    // checked again.
    ASSERT_TRUE(waitForNextTurn());
    EXPECT_EQ(server.count("events"), 2);
}

TEST_F(HubServiceStream, StreamIsRenewedAfterItsMaximumDuration) {
    server.on("events", [](const auto& exchange, const QUrlQuery&) {
        exchange->sendHead(200, {{"Content-Type", "text/event-stream"}});
        // The stream is healthy and stays open on the server's side, so further requests can only
        // come from the 50 ms limit. Three requests mean the first stream and two renewals.
        exchange->sendBody(": open\n");
    });
    HubServiceTimings timings = fastTimings();
    timings.maximumStreamDuration = std::chrono::milliseconds(50);
    make(true, true, timings);
    service->start();
    EXPECT_TRUE(waitUntil([&] { return server.count("events") >= 3; }));
}

TEST_F(HubServiceStream, SilentStreamIsReplacedAtTheNextTick) {
    HubServiceTimings timings = fastTimings();
    // The threshold is shorter than the interval, so the first tick at 50 ms already finds a
    // stream that has been silent for longer than 30 ms.
    timings.refreshInterval = std::chrono::milliseconds(50);
    timings.staleStreamThreshold = std::chrono::milliseconds(30);
    make(true, true, timings);
    service->start();
    EXPECT_TRUE(waitUntil([&] { return server.count("events") >= 2; }));
}

TEST_F(HubServiceStream, InactiveServiceKeepsNoStreamUnlessAllowedInBackground) {
    for (const bool keeps : {false, true}) {
        // The first argument makes the application inactive; the second decides whether the stream
        // may stay open in that state.
        make(false, keeps);
        service->start();
        EXPECT_FALSE(service->isActive());
        EXPECT_EQ(service->isEventStreamOpen(), keeps);
        service.reset();
    }
}

TEST_F(HubServiceStream, SleepClosesTheStreamAndWakeReopensIt) {
    HubService& hub = startAndSettle();
    ASSERT_TRUE(hub.isEventStreamOpen());
    // The fixture allows a stream in the background, yet sleep closes it all the same. The checks
    // follow without waiting because both calls take effect before they return.
    hub.willSleep();
    EXPECT_FALSE(hub.isActive());
    EXPECT_FALSE(hub.isEventStreamOpen());
    hub.didWake();
    EXPECT_TRUE(hub.isActive());
    EXPECT_TRUE(hub.isEventStreamOpen());
    // A stopped service must not get a stream from a later sleep call.
    hub.stop();
    hub.willSleep();
    EXPECT_FALSE(hub.isEventStreamOpen());
}

TEST_F(HubServiceStream, NetworkRecoveryAfterALossReloadsButTheFirstReportDoesNot) {
    HubService& hub = startAndSettle();
    const int before = server.count("messages");
    // The first report only tells the service where it stands; a reload needs a change from
    // unavailable to available.
    network->report(true);
    // A reload shows as loading from the moment its request goes out.
    EXPECT_FALSE(hub.isLoading());
    network->report(false);
    network->report(true);
    EXPECT_TRUE(waitUntil([&] { return server.count("messages") > before; }));
    EXPECT_TRUE(waitUntil([&] { return !hub.isLoading(); }));
}

} // namespace
} // namespace quillmar::test
