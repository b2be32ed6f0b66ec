/*
 * Checks the publisher form of the client: when a request is built and sent, what each subscriber
 * hears and what cancelling does. A publisher of a single answer builds its request at once and
 * sends it anew for each subscription, while a chat stream's publisher runs one request that its
 * subscribers share. The tests attach Sinks to publishers and wait for them to end, and a loopback
 * server either answers at once or keeps the exchange so that the test picks the moment.
 */
#include "ChatSamples.h"
#include "LocalConfiguration.h"
#include "LoopbackHttpServer.h"
#include "llm/client/ClientQueue.h"
#include "llm/client/LLMClientCombine.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <mutex>

namespace quillmar {
namespace {

using test::chunkEvent;
using test::helloQuery;
using test::localConfiguration;
using test::LoopbackHttpServer;
using test::waitUntil;

// What one subscriber heard, read from the test's thread.
template <class T> class Sink {
public:
    // The callbacks hold a bare pointer to this Sink, so it has to outlive every delivery. The
    // returned handle is needed only to cancel: most tests drop it and still hear everything.
    std::shared_ptr<Subscription> attach(const Publisher<T>& publisher) {
        return publisher.subscribe(
            [this](T value) {
                std::lock_guard lock(mutex_);
                // Once a value arrives off the client queue this stays false. Ends are not
                // checked, since one may be delivered on the subscriber's own thread during
                // subscribe.
                onQueue_ = onQueue_ && ClientQueue::shared().isCurrent();
                values_.push_back(std::move(value));
            },
            [this](std::optional<ClientError> error) {
                std::lock_guard lock(mutex_);
                // Each end is kept, so a test can see that there was exactly one.
                ends_.push_back(std::move(error));
            });
    }
    std::vector<T> values() const {
        std::lock_guard lock(mutex_);
        return values_;
    }
    std::vector<std::optional<ClientError>> ends() const {
        std::lock_guard lock(mutex_);
        return ends_;
    }
    // Goes through ends(), which takes the lock; calling this with mutex_ already held would
    // deadlock.
    bool ended() const { return !ends().empty(); }
    bool deliveredOnQueue() const {
        std::lock_guard lock(mutex_);
        return onQueue_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<T> values_;
    std::vector<std::optional<ClientError>> ends_;
    // Starts true, so it tells something only once a value has arrived.
    bool onQueue_ = true;
};

// Stamps each request it sees with a running number, so a request at the server shows which pass
// through the middleware it came from.
struct CountingMiddleware final : LLMClientMiddleware {
    URLRequest intercept(URLRequest request) const override {
        ++requests;
        request.setHeader("X-Count", QByteArray::number(requests.load()));
        return request;
    }
    using LLMClientMiddleware::intercept;
    // Mutable because intercept() is const, atomic so that it can be counted and read on different
    // threads.
    mutable std::atomic<int> requests = 0;
};

TEST(LLMClientCombine, EachSubscriptionSendsTheRequestBuiltOnce) {
    LoopbackHttpServer server(
        [](const auto& exchange) { exchange->respond(200, "application/json", R"({"id":"t1"})"); });
    const auto middleware = std::make_shared<CountingMiddleware>();
    const LLMClient client(localConfiguration(server), {middleware});
    const auto publisher = client.combineClient().threads({});
    // The middleware has run before anyone subscribed, yet nothing has been sent: building belongs
    // to making the publisher, sending to subscribing.
    EXPECT_EQ(middleware->requests, 1);
    EXPECT_TRUE(server.requests().empty());
    Sink<ThreadsResult> first, second;
    first.attach(publisher);
    second.attach(publisher);
    ASSERT_TRUE(waitUntil([&] { return first.ended() && second.ended(); }));
    for (const auto* sink : {&first, &second}) {
        ASSERT_EQ(sink->values().size(), 1u);
        EXPECT_EQ(sink->values().front().id, "t1");
        EXPECT_EQ(sink->ends(), std::vector<std::optional<ClientError>>{std::nullopt});
        EXPECT_TRUE(sink->deliveredOnQueue());
    }
    EXPECT_EQ(middleware->requests, 1);
    // Two subscriptions make two requests. Both carry X-Count 1 because the one built request was
    // sent twice; building it again would have made the second say 2.
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[0].header("X-Count"), "1");
    EXPECT_EQ(server.requests()[1].header("X-Count"), "1");
    EXPECT_EQ(server.requests()[0].body, server.requests()[1].body);
}

TEST(LLMClientCombine, AnUnbuildableRequestFailsEverySubscriberAndSendsNothing) {
    LoopbackHttpServer server(
        [](const auto& exchange) { exchange->respond(200, "text/plain", ""); });
    const auto middleware = std::make_shared<CountingMiddleware>();
    const LLMClient client(localConfiguration(server), {middleware});
    AudioSpeechQuery query{QStringLiteral("tts-1"), QStringLiteral("Hi")};
    // JSON has no form for NaN, so this query cannot be encoded.
    query.speed = std::nan("");
    const auto publisher = client.combineClient().audioCreateSpeech(query);
    Sink<AudioSpeechResult> sink;
    sink.attach(publisher);
    // Read without waiting: the failure is already known to the publisher and reaches the sink
    // inside attach().
    ASSERT_EQ(sink.ends().size(), 1u);
    ASSERT_TRUE(sink.ends().front());
    EXPECT_TRUE(sink.ends().front()->as<wire::EncodingError>());
    EXPECT_TRUE(sink.values().empty());
    // Encoding fails before the middleware gets its turn, so the count stays at zero.
    EXPECT_EQ(middleware->requests, 0);
    EXPECT_TRUE(server.requests().empty());
}

TEST(LLMClientCombine, FailsWithTheAPIErrorOfTheBody) {
    LoopbackHttpServer server([](const auto& exchange) {
        // The status is 200 on purpose: the error has to be recognised from the body alone.
        exchange->respond(200, "application/json",
                          R"({"error":{"message":"no such run","type":"invalid_request_error"}})");
    });
    const LLMClient client(localConfiguration(server));
    Sink<RunResult> sink;
    // The publisher is a temporary that is gone after this statement; the subscription carries on
    // without it.
    sink.attach(client.combineClient().runRetrieve(QStringLiteral("t1"), QStringLiteral("r1")));
    ASSERT_TRUE(waitUntil([&] { return sink.ended(); }));
    ASSERT_TRUE(sink.ends().front());
    EXPECT_EQ(sink.ends().front()->localizedDescription(), "no such run");
    EXPECT_EQ(server.requests().front().path, "/v1/threads/t1/runs/r1");
}

TEST(LLMClientCombine, ACancelledSubscriptionHearsNothingMore) {
    // Declared before the server, so it outlives the handler that fills it.
    std::vector<std::shared_ptr<LoopbackHttpServer::Exchange>> held;
    LoopbackHttpServer server([&](const auto& exchange) { held.push_back(exchange); });
    const LLMClient client(localConfiguration(server));
    Sink<ModelsResult> sink;
    const auto subscription = sink.attach(client.combineClient().models());
    // Makes sure the request is under way, so that cancel() meets a running request and not one
    // still to be sent.
    ASSERT_TRUE(waitUntil([&] { return !held.empty(); }));
    subscription->cancel();
    held.front()->respond(200, "application/json", R"({"object":"list","data":[]})");
    // A second subscription's answer arrives after the first one's would have.
    Sink<ModelsResult> later;
    later.attach(client.combineClient().models());
    ASSERT_TRUE(waitUntil([&] { return held.size() == 2; }));
    held.back()->respond(200, "application/json", R"({"object":"list","data":[]})");
    ASSERT_TRUE(waitUntil([&] { return later.ended(); }));
    // Cancelling is silent for the one who cancels: neither a value nor an end, not even a
    // cancellation error.
    EXPECT_TRUE(sink.values().empty());
    EXPECT_TRUE(sink.ends().empty());
}

using ChatSink = Sink<ClientResult<ChatStreamResult>>;

// Gives one text per element, so the length also shows how many arrived: a failed element becomes
// "error" and a chunk without content an empty text.
std::vector<QString> contents(const ChatSink& sink) {
    std::vector<QString> texts;
    for (const auto& value : sink.values())
        texts.push_back(value ? value->choices.front().delta.content.value_or(QString()) : "error");
    return texts;
}

TEST(LLMClientCombine, StreamRelaysToTheSubscribersAttachedAndEndsForLaterOnes) {
    std::shared_ptr<LoopbackHttpServer::Exchange> held;
    LoopbackHttpServer server([&](const auto& exchange) {
        held = exchange;
        exchange->sendHead(200, {{"Content-Type", "text/event-stream"}});
    });
    const LLMClient client(localConfiguration(server));
    const auto publisher = client.combineClient().chatsStream(helloQuery());
    // The request reaches the server with no subscriber attached, so making the stream's publisher
    // is what starts it.
    ASSERT_TRUE(waitUntil([&] { return held != nullptr; }));
    ChatSink first, second;
    first.attach(publisher);
    second.attach(publisher);
    // Sent only after both have attached, because a stream's publisher does not replay earlier
    // chunks to those who come later.
    held->sendBody(chunkEvent("Hel") + chunkEvent("lo"));
    held->close();
    ASSERT_TRUE(waitUntil([&] { return first.ended() && second.ended(); }));
    for (const auto* sink : {&first, &second}) {
        EXPECT_EQ(contents(*sink), (std::vector<QString>{"Hel", "lo"}));
        EXPECT_EQ(sink->ends(), std::vector<std::optional<ClientError>>{std::nullopt});
        EXPECT_TRUE(sink->deliveredOnQueue());
    }
    // Attached after the end, it gets no chunks, only the stored end, and causes no second
    // request.
    ChatSink late;
    late.attach(publisher);
    EXPECT_TRUE(late.values().empty());
    EXPECT_EQ(late.ends(), std::vector<std::optional<ClientError>>{std::nullopt});
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(LLMClientCombine, OneSubscriberCancellingStopsTheStreamForAll) {
    std::shared_ptr<LoopbackHttpServer::Exchange> held;
    LoopbackHttpServer server([&](const auto& exchange) {
        held = exchange;
        exchange->sendHead(200, {{"Content-Type", "text/event-stream"}});
    });
    const LLMClient client(localConfiguration(server));
    const auto publisher = client.combineClient().chatsStream(helloQuery());
    ChatSink leaving, staying;
    const auto subscription = leaving.attach(publisher);
    staying.attach(publisher);
    ASSERT_TRUE(waitUntil([&] { return held != nullptr; }));
    held->sendBody(chunkEvent("Hel"));
    // The chunk has to be delivered before the cancel, or there would be nothing to compare
    // afterwards.
    ASSERT_TRUE(waitUntil([&] { return staying.values().size() == 1; }));
    subscription->cancel();
    // The request was cancelled: the one who stayed hears the cancellation.
    ASSERT_TRUE(waitUntil([&] { return staying.ended(); }));
    ASSERT_TRUE(staying.ends().front());
    EXPECT_TRUE(staying.ends().front()->isCancelled());
    // The one who cancelled keeps the chunk heard before but gets no end, unlike the one who
    // stayed.
    EXPECT_TRUE(leaving.ends().empty());
    EXPECT_EQ(contents(leaving), std::vector<QString>{"Hel"});
}

TEST(LLMClientCombine, RefusedResponsesStreamFailsWithoutAnElement) {
    LoopbackHttpServer server(
        [](const auto& exchange) { exchange->respond(200, "text/plain", ""); });
    const LLMClient client(localConfiguration(server));
    responses::CreateModelResponseQuery query;
    query.input.value = QStringLiteral("Hello");
    query.model = QStringLiteral("gpt-test");
    Sink<ClientResult<responses::ResponseStreamEvent>> sink;
    // Each element is itself a result that could hold an error, but a refused query yields no
    // element: its error comes as the end of the stream, and no request goes out.
    sink.attach(client.combineClient().createResponseStreaming(query));
    ASSERT_TRUE(waitUntil([&] { return sink.ended(); }));
    EXPECT_TRUE(sink.values().empty());
    ASSERT_TRUE(sink.ends().front());
    EXPECT_TRUE(sink.ends().front()->as<CreateResponseError>());
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
} // namespace quillmar
