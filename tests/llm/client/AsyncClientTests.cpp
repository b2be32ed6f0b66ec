/*
 * Checks the streams and futures of the asynchronous client: how results travel from a producer to
 * a reader, and how a cancel travels back to the request. The ResultStream tests need no network,
 * as a scripted or hand-driven producer fills the stream and a counting request records cancels.
 * The LLMClientAsync tests run a client against a loopback server that answers, holds the exchange
 * open or must not be reached at all. What fails before sending has to be ready on return and is
 * read without waiting, while answers from the server are waited for.
 */
#include "ChatSamples.h"
#include "LocalConfiguration.h"
#include "LoopbackHttpServer.h"
#include "llm/client/LLMClientAsync.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace quillmar {
namespace {

using test::chunkEvent;
using test::helloQuery;
using test::localConfiguration;
using test::LoopbackHttpServer;
using test::waitUntil;

// A request that only counts its cancels.
struct CountingRequest final : CancellableRequest {
    // A count, unlike a flag, also shows a second cancel.
    void cancel() override { ++cancels; }
    std::atomic<int> cancels = 0;
};

using Stream = ResultStream<int>;
using Yield = std::function<void(ClientResult<int>)>;
using Finish = std::function<void(std::optional<ClientError>)>;

// A stream whose producer has already handed over `script`, then finished
// when `finish` is set.
Stream scriptedStream(const std::shared_ptr<CountingRequest>& request,
                      std::vector<ClientResult<int>> script, bool finish) {
    // The lambda refers to this function's parameters, so it has to run before streamOf returns.
    // That is also why the elements are waiting before the first read.
    return streamOf<int>([&](Yield onResult, Finish completion) {
        for (auto& result : script)
            onResult(std::move(result));
        // nullopt means an end without an error. Without this call the stream stays open, which
        // leaves something to cancel.
        if (finish)
            completion(std::nullopt);
        // This is the request the stream cancels when its consumer stops early.
        return request;
    });
}

// For answers that must already be there: QFuture::result blocks while a future is unfinished, so
// a read that still has to wait would hang here.
Stream::Read readNow(Stream& stream) {
    auto future = stream.next();
    EXPECT_TRUE(future.isFinished());
    return future.result();
}

TEST(ResultStream, DeliversEverythingHandedOverBeforeTheFirstRead) {
    const auto request = std::make_shared<CountingRequest>();
    Stream stream = scriptedStream(request, {1, 2, 3}, true);
    for (int expected : {1, 2, 3})
        EXPECT_EQ(readNow(stream), Stream::Read(expected));
    // A successful read holding nullopt marks the end, and reading again gives the same answer.
    EXPECT_EQ(readNow(stream), Stream::Read(std::nullopt));
    EXPECT_EQ(readNow(stream), Stream::Read(std::nullopt));
    EXPECT_EQ(request->cancels, 0);
}

// The producer hands over 1, 2, the error, 3 and a normal end. The error closes the stream, so the
// 3 is dropped and the read after the error finds the end.
TEST(ResultStream, AnErrorEndsTheStreamAfterTheElementsBeforeIt) {
    const auto request = std::make_shared<CountingRequest>();
    const ClientError error(LLMClientError::emptyData());
    Stream stream = scriptedStream(request, {1, 2, std::unexpected(error), 3}, true);
    EXPECT_EQ(readNow(stream), Stream::Read(1));
    EXPECT_EQ(readNow(stream), Stream::Read(2));
    EXPECT_EQ(readNow(stream), Stream::Read(std::unexpected(error)));
    EXPECT_EQ(readNow(stream), Stream::Read(std::nullopt));
    EXPECT_EQ(request->cancels, 0);
}

TEST(ResultStream, AConsumerThatStopsCancelsTheRequestExactlyOnce) {
    const auto request = std::make_shared<CountingRequest>();
    {
        Stream stream = scriptedStream(request, {1, 2, 3}, false);
        EXPECT_EQ(readNow(stream), Stream::Read(1));
        EXPECT_EQ(readNow(stream), Stream::Read(2));
        // Element 3 is still unread, yet the read after the cancel is cancelled too and does not
        // deliver it.
        stream.cancel();
        stream.cancel();
        EXPECT_TRUE(stream.next().isCanceled());
    }
    // Checked after the block so that the stream's destruction is included: two cancels and one
    // destruction make one cancel of the request.
    EXPECT_EQ(request->cancels, 1);

    const auto dropped = std::make_shared<CountingRequest>();
    // The returned stream is a temporary that dies with this statement. Dropping an unfinished
    // stream counts as stopping.
    scriptedStream(dropped, {}, false);
    EXPECT_EQ(dropped->cancels, 1);

    const auto ended = std::make_shared<CountingRequest>();
    Stream finished = scriptedStream(ended, {1}, true);
    // The producer has finished, so there is nothing left to cancel although element 1 was not
    // read.
    finished.cancel();
    EXPECT_EQ(ended->cancels, 0);
}

TEST(ResultStream, AWaitingReadIsAnsweredByTheNextHandOver) {
    std::optional<ResultStream<int>::Continuation> producer;
    // The continuation is copied out so that the test can hand over an element after a read has
    // begun to wait.
    ResultStream<int> stream([&](const auto& continuation) { producer = continuation; });
    auto first = stream.next();
    EXPECT_FALSE(first.isFinished());
    // The element comes from another thread. After join the yield has returned, so the waiting
    // read must be finished at once.
    std::thread([&] { producer->yield(7); }).join();
    ASSERT_TRUE(first.isFinished());
    EXPECT_EQ(first.result(), Stream::Read(7));
    auto end = stream.next();
    // A waiting read is answered by the end of the stream just as by an element.
    producer->finish();
    ASSERT_TRUE(end.isFinished());
    EXPECT_EQ(end.result(), Stream::Read(std::nullopt));
}

// Reads the stream's next element, waiting on the test's thread.
template <class T> ClientResult<std::optional<T>> read(ResultStream<T>& stream) {
    auto future = stream.next();
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
    return future.result();
}

TEST(LLMClientAsync, ChatStreamDeliversChunksAsTheyCameUntilItsConsumerStops) {
    // Declared before the server so that it outlives the handler that assigns it.
    std::shared_ptr<LoopbackHttpServer::Exchange> held;
    LoopbackHttpServer server([&](const auto& exchange) {
        held = exchange;
        exchange->sendHead(200, {{"Content-Type", "text/event-stream"}});
        // Both events go out in one write and must still be read as two elements. The exchange is
        // not closed, so they have to arrive before the answer ends.
        exchange->sendBody(chunkEvent("Hel") + chunkEvent("lo"));
    });
    const LLMClient client(localConfiguration(server));
    auto stream = client.asyncClient().chatsStream(helloQuery());
    for (const char* expected : {"Hel", "lo"}) {
        const auto element = read(stream);
        // Rules out an error first and the end of the stream second, before the chunk is used.
        ASSERT_TRUE(element && *element);
        EXPECT_EQ((*element)->choices.front().delta.content, expected);
    }
    // helloQuery leaves the flag alone, so chatsStream has set it.
    EXPECT_EQ(QJsonDocument::fromJson(server.requests().front().body).object()["stream"], true);
    stream.cancel();
    EXPECT_TRUE(stream.next().isCanceled());
}

TEST(LLMClientAsync, ChatStreamOfAnUnencodableQueryHasAlreadyFailed) {
    LoopbackHttpServer server(
        [](const auto& exchange) { exchange->respond(200, "text/plain", ""); });
    const LLMClient client(localConfiguration(server));
    ChatQuery query = helloQuery();
    // JSON has no NaN, so encoding fails and no request comes about.
    query.temperature = std::nan("");
    auto stream = client.asyncClient().chatsStream(query);
    auto first = stream.next();
    ASSERT_TRUE(first.isFinished());
    ASSERT_FALSE(first.result());
    EXPECT_TRUE(first.result().error().as<wire::EncodingError>());
    EXPECT_TRUE(server.requests().empty());
}

// Shows every answer's request to the test and adds a header to requests.
struct MarkingMiddleware final : LLMClientMiddleware {
    // Changes the copy it was given and returns it; the header therefore reaches the server.
    URLRequest intercept(URLRequest request) const override {
        ++requests;
        request.setHeader("X-Mark", "1");
        return request;
    }
    std::pair<std::optional<URLResponse>, std::optional<QByteArray>>
    intercept(std::optional<URLResponse> response, const URLRequest& request,
              std::optional<QByteArray> data) const override {
        // The test reads shown under the same mutex, so an answer handled on another thread cannot
        // change the list meanwhile.
        std::lock_guard lock(mutex);
        shown.push_back(request);
        return {std::move(response), std::move(data)};
    }
    // These are mutable because both intercept methods are const.
    mutable std::atomic<int> requests = 0;
    mutable std::mutex mutex;
    mutable std::vector<URLRequest> shown;
};

TEST(LLMClientAsync, ResolvesWithTheDecodedResultAndShowsTheRequestAsBuilt) {
    LoopbackHttpServer server([](const auto& exchange) {
        // Status 500 with a body that decodes still gives a result: here the body decides, not the
        // status.
        exchange->respond(500, "application/json",
                          R"({"object":"list","data":[{"id":"a","object":"model"}]})");
    });
    const auto middleware = std::make_shared<MarkingMiddleware>();
    const LLMClient client(localConfiguration(server), {middleware});
    auto future = client.asyncClient().models();
    ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }));
    ASSERT_TRUE(future.result());
    EXPECT_EQ(future.result()->data.size(), 1u);
    EXPECT_EQ(server.requests().front().header("X-Mark"), "1");
    std::lock_guard lock(middleware->mutex);
    ASSERT_EQ(middleware->shown.size(), 1u);
    // The request shown along with the answer is the one from before the middleware's change, so
    // the mark the server saw is absent.
    EXPECT_EQ(middleware->shown.front().header("X-Mark"), std::nullopt);
}

TEST(LLMClientAsync, AnUnbuildableRequestIsReadyWithItsErrorAndSendsNothing) {
    LoopbackHttpServer server(
        [](const auto& exchange) { exchange->respond(200, "text/plain", ""); });
    const auto middleware = std::make_shared<MarkingMiddleware>();
    const LLMClient client(localConfiguration(server), {middleware});
    AudioSpeechQuery query{QStringLiteral("tts-1"), QStringLiteral("Hi")};
    query.speed = std::nan("");
    auto future = client.asyncClient().audioCreateSpeech(query);
    ASSERT_TRUE(future.isFinished());
    ASSERT_FALSE(future.result());
    EXPECT_TRUE(future.result().error().as<wire::EncodingError>());
    // Encoding comes before the middlewares, so they do not see a request that is never sent.
    EXPECT_EQ(middleware->requests, 0);
    EXPECT_TRUE(server.requests().empty());
}

TEST(LLMClientAsync, CancellingTheFutureStopsTheTransfer) {
    std::shared_ptr<LoopbackHttpServer::Exchange> held;
    // The handler keeps the exchange and answers nothing, so the future cannot finish by itself.
    LoopbackHttpServer server([&](const auto& exchange) { held = exchange; });
    const LLMClient client(localConfiguration(server));
    auto future = client.asyncClient().runRetrieve(QStringLiteral("t1"), QStringLiteral("r1"));
    // Cancelling waits until the request has arrived, so that a transfer is really under way.
    ASSERT_TRUE(waitUntil([&] { return held && held->isOpen(); }));
    future.cancel();
    // The future ends only once the transfer has ended, which the server
    // never ends here.
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
    EXPECT_TRUE(future.isCanceled());
}

TEST(LLMClientAsync, RefusedResponsesStreamHasFailedBeforeAnyEvent) {
    LoopbackHttpServer server(
        [](const auto& exchange) { exchange->respond(200, "text/plain", ""); });
    const LLMClient client(localConfiguration(server));
    responses::CreateModelResponseQuery query;
    query.input.value = QStringLiteral("Hello");
    query.model = QStringLiteral("gpt-test");
    auto stream = client.asyncClient().createResponseStreaming(query);
    auto first = stream.next();
    ASSERT_TRUE(first.isFinished());
    ASSERT_FALSE(first.result());
    // The client itself turns the query down, with an error of its own type, and the server sees
    // no request.
    EXPECT_TRUE(first.result().error().as<CreateResponseError>());
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
} // namespace quillmar
