/*
 * Runs the completion-handler client, the streaming client and the queue behind them against
 * servers on the loopback interface. A typical test scripts the server's answer, starts a request
 * whose callbacks fill a Recorder, waits with waitUntil, and then checks the results, the
 * completion and what the server received. Callbacks may come from another thread and at any time,
 * so values are read only after a wait. Where a test counts completions, it often also waits until
 * the recorder's callbacks are released, because only then can a surplus call no longer arrive.
 */
#include "LocalConfiguration.h"
#include "LoopbackHttpServer.h"
#include "Recorder.h"
#include "SelfSignedCertificate.h"
#include "TestRecords.h"
#include "llm/client/Client.h"
#include "llm/client/ClientQueue.h"
#include "llm/client/JSONRequest.h"
#include "llm/client/StreamingClient.h"
#include "llm/client/URLBuilder.h"
#include "platform/core/PeerBufferLimit.h"
#include "support/TestSupport.h"

#include <QSslConfiguration>
#include <QSslServer>
#include <QThread>
#include <gtest/gtest.h>
#include <mutex>

namespace quillmar {
namespace {

using test::LoopbackHttpServer;
using test::SampleChunk;
using test::SampleQuery;
using test::waitUntil;

using test::Recorder;

// The loopback settings with an idle time-out that only guards against hangs.
LLMClientConfiguration transportConfiguration(const LoopbackHttpServer& server) {
    LLMClientConfiguration configuration = test::localConfiguration(server);
    // The configuration takes seconds, the guard is in milliseconds.
    configuration.timeoutInterval = test::hangGuardMs / 1000.0;
    return configuration;
}

// A request that works for both clients. The query asks for a stream and leaves the temperature
// unset, and the path can be changed for speech or for a server that answers by path.
JSONRequest<SampleChunk> chunkRequest(const LLMClientConfiguration& configuration,
                                      const QString& path = QStringLiteral("/chat/completions")) {
    return makeJSONRequest<SampleChunk>(SampleQuery{QStringLiteral("m"), true, {}},
                                        apiURL(configuration, path), "POST");
}

// False for no error, for an error of another type and for another kind of transport error, so a
// test can pass it whatever it received.
bool hasTransportError(const std::optional<ClientError>& error, TransportError::Kind kind) {
    return error && error->as<TransportError>() && error->as<TransportError>()->kind == kind;
}

// Waits until the request or stream has let go of the recorder's callbacks,
// so nothing further (a second completion, a late result) can arrive.
template <class Result> void settle(const Recorder<Result>& recorder) {
    // A failed ASSERT leaves only this function. The calling test goes on, with the failure
    // recorded.
    ASSERT_TRUE(waitUntil([&] { return recorder.released(); }));
}

// --- Completion-handler client ---

struct Answer {
    int status;
    QByteArray contentType;
    QByteArray body;
};

// Sends one request to a server that gives the answer and returns what the handler received. The
// server, the client and the variables captured by the handler live in this function, so it has to
// wait for the result before it returns.
ClientResult<SampleChunk> requestOnce(const Answer& answer) {
    LoopbackHttpServer server([&](const auto& exchange) {
        exchange->respond(answer.status, answer.contentType, answer.body);
    });
    const Client client(transportConfiguration(server), {});
    std::optional<ClientResult<SampleChunk>> received;
    std::mutex mutex;
    client.performRequest(chunkRequest(client.configuration()),
                          [&](ClientResult<SampleChunk> result) {
                              // The handler may run on another thread while the wait below polls
                              // the same variable, so both sides take the mutex.
                              std::lock_guard lock(mutex);
                              received = std::move(result);
                          });
    EXPECT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return received.has_value();
    }));
    std::lock_guard lock(mutex);
    // If the wait ran out, an empty-data error takes the place of the result. The caller then
    // fails in its own checks instead of reading an empty optional.
    return received.value_or(std::unexpected(ClientError(LLMClientError::emptyData())));
}

TEST(Client, JudgesAnAnswerByItsBodyAlone) {
    const auto success = requestOnce({200, "application/json", R"({"id":"a","object":"x"})"});
    ASSERT_TRUE(success);
    EXPECT_EQ(success->id, "a");

    // The status is 500 and there is an error member, but id and object make a complete result,
    // and the result is tried first.
    const auto errorStatusWithResult =
        requestOnce({500, "application/json", R"({"id":"b","object":"x","error":{}})"});
    ASSERT_TRUE(errorStatusWithResult);
    EXPECT_EQ(errorStatusWithResult->id, "b");

    // The code is the string "401" here; as a number it would keep the object form from being
    // recognised.
    const auto apiError = requestOnce(
        {401, "application/json", R"({"error":{"message":"bad key","type":"auth","code":"401"}})"});
    ASSERT_FALSE(apiError);
    ASSERT_NE(apiError.error().as<APIErrorResponse>(), nullptr);
    EXPECT_EQ(apiError.error().localizedDescription(), "bad key");

    // The array form is reported as its own error type, so a caller can tell the two forms apart.
    const auto gemini = requestOnce(
        {400, "application/json", R"([{"error":{"code":400,"message":"m","status":"S"}}])"});
    ASSERT_FALSE(gemini);
    EXPECT_NE(gemini.error().as<GeminiAPIErrorResponse>(), nullptr);

    // A body that is not JSON is neither a result nor an error body, so what arrives is a decoding
    // error and not one about the status 502.
    const auto html = requestOnce({502, "text/html", "<html>Bad gateway</html>"});
    ASSERT_FALSE(html);
    EXPECT_NE(html.error().as<wire::DecodingError>(), nullptr);

    // An empty body is decoded (and fails), not reported as empty data.
    const auto empty = requestOnce({200, "application/json", ""});
    ASSERT_FALSE(empty);
    EXPECT_NE(empty.error().as<wire::DecodingError>(), nullptr);
}

TEST(Client, SendsTheBuiltRequestThroughTheMiddlewares) {
    // Changes both directions: it adds a header to the request and swaps the body of the response,
    // so each end of the exchange shows whether the middleware was used.
    struct Stamp final : LLMClientMiddleware {
        URLRequest intercept(URLRequest request) const override {
            request.setHeader("X-Stamp", "1");
            return request;
        }
        std::pair<std::optional<URLResponse>, std::optional<QByteArray>>
        intercept(std::optional<URLResponse> response, const URLRequest& request,
                  std::optional<QByteArray>) const override {
            // The response side is given the request as the middleware changed it, not as the
            // caller built it.
            EXPECT_EQ(request.header("X-Stamp"), "1");
            return {response, QByteArray(R"({"id":"replaced","object":"x"})")};
        }
    };
    LoopbackHttpServer server([](const auto& exchange) {
        exchange->respond(200, "application/json", R"({"id":"a","object":"x"})");
    });
    LLMClientConfiguration configuration = transportConfiguration(server);
    configuration.organizationIdentifier = QStringLiteral("org");
    const Client client(configuration, {std::make_shared<Stamp>()});
    Recorder<SampleChunk> recorder;
    client.performRequest(chunkRequest(configuration), recorder.onResult());
    ASSERT_TRUE(waitUntil([&] { return !recorder.results().empty(); }));
    ASSERT_TRUE(recorder.results().front());
    // The server answered with the id "a", so "replaced" proves that the body is decoded after the
    // middleware has run.
    EXPECT_EQ(recorder.results().front()->id, "replaced");
    const auto& request = server.requests().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/chat/completions");
    EXPECT_EQ(request.header("Authorization"), "Bearer sk");
    EXPECT_EQ(request.header("OpenAI-Organization"), "org");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("X-Stamp"), "1");
    // The unset temperature is left out of the body and not written as null.
    EXPECT_EQ(request.body, R"({"model":"m","stream":true})");
}

TEST(Client, RequestThatCannotBeBuiltCompletesBeforeReturning) {
    const Client client(LLMClientConfiguration::standard(QStringLiteral("sk")), {});
    Recorder<SampleChunk> recorder;
    // JSON has no form for NaN, so encoding the query fails and nothing can be sent.
    const auto request = makeJSONRequest<SampleChunk>(
        SampleQuery{QStringLiteral("m"), {}, std::nan("")}, QUrl("http://127.0.0.1:1/"), "POST");
    // Turns the result into a completion, with no value for success, so the recorder's list of
    // completions can be used.
    const auto handle = client.performRequest(request, [&](ClientResult<SampleChunk> result) {
        recorder.complete(result ? std::nullopt : std::optional(result.error()));
    });
    // There is no wait before this line on purpose: the handler must have run by the time
    // performRequest returned.
    ASSERT_EQ(recorder.completions().size(), 1u);
    EXPECT_NE(recorder.completions().front()->as<wire::EncodingError>(), nullptr);
    // The caller still gets a handle that is not null, so it can cancel without first asking
    // whether the request was started.
    EXPECT_NE(dynamic_cast<NoOpCancellableRequest*>(handle.get()), nullptr);
    handle->cancel();
}

TEST(Client, ReportsTransportFailures) {
    // Our cancel, right after the call, before the server answers.
    LoopbackHttpServer silent([](const auto&) {});
    const Client client(transportConfiguration(silent), {});
    Recorder<SampleChunk> cancelled;
    const auto handle =
        client.performRequest(chunkRequest(client.configuration()), cancelled.onResult());
    handle->cancel();
    ASSERT_TRUE(waitUntil([&] { return !cancelled.results().empty(); }));
    // The first result alone would not show a second one on its way, so the count is taken once
    // the callbacks are released.
    settle(cancelled);
    ASSERT_EQ(cancelled.results().size(), 1u);
    EXPECT_TRUE(cancelled.results().front().error().isCancelled());
    handle->cancel(); // after the end: nothing happens

    // A transfer time-out is told apart from a cancel.
    LLMClientConfiguration quick = transportConfiguration(silent);
    // Short enough for a quick test; since this server does not answer, the limit is bound to be
    // reached.
    quick.timeoutInterval = 0.2;
    Recorder<SampleChunk> timedOut;
    // The client is a temporary that is gone after this statement, yet the request has to go on
    // and report its time-out.
    Client(quick, {}).performRequest(chunkRequest(quick), timedOut.onResult());
    ASSERT_TRUE(waitUntil([&] { return !timedOut.results().empty(); }));
    const auto timeOutError = timedOut.results().front().error();
    EXPECT_TRUE(hasTransportError(timeOutError, TransportError::Kind::TimedOut));
    EXPECT_FALSE(timeOutError.isCancelled());

    // Only http and https are fetched.
    for (const QString& url : {QStringLiteral("file:///etc/passwd"),
                               QStringLiteral("ftp://127.0.0.1/"), unformableURL().toString()}) {
        SCOPED_TRACE(url.toStdString());
        Recorder<SampleChunk> refused;
        // Unlike a request that cannot be encoded, a refused address need not have been reported
        // when the call returns, so its result is waited for.
        client.performRequest(makeJSONRequest<SampleChunk>(QUrl(url), "GET"), refused.onResult());
        ASSERT_TRUE(waitUntil([&] { return !refused.results().empty(); }));
        EXPECT_TRUE(
            hasTransportError(refused.results().front().error(), TransportError::Kind::InvalidURL));
    }
}

TEST(Client, ReportsARefusedConnection) {
    quint16 closedPort = 0;
    {
        // Port 0 lets the system pick a free port. The probe closes when its scope ends, which
        // leaves a number on which it no longer listens.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    const Client client(LLMClientConfiguration::standard({}), {});
    Recorder<SampleChunk> recorder;
    client.performRequest(makeJSONRequest<SampleChunk>(
                              QUrl("http://127.0.0.1:" + QString::number(closedPort) + "/"), "GET"),
                          recorder.onResult());
    ASSERT_TRUE(waitUntil([&] { return !recorder.results().empty(); }));
    EXPECT_TRUE(
        hasTransportError(recorder.results().front().error(), TransportError::Kind::CannotConnect));
}

// A server whose certificate is not trusted is refused: the handshake fails
// and no request reaches it.
TEST(Client, NeverIgnoresAnUntrustedCertificate) {
    // The key pair is made during the test, so no certificate has to be stored with the tests or
    // renewed.
    const auto identity = test::SelfSignedCertificate::make();
    ASSERT_FALSE(identity.key.isNull());
    ASSERT_FALSE(identity.certificate.isNull());
    QSslServer server;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(identity.certificate);
    tls.setPrivateKey(identity.key);
    server.setSslConfiguration(tls);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    bool requestArrived = false;
    // QSslServer offers a connection once its handshake is done. The inner handler then notes any
    // decrypted byte, so the flag tells whether part of the request got through.
    QObject::connect(&server, &QSslServer::pendingConnectionAvailable, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection())
            QObject::connect(socket, &QTcpSocket::readyRead, [&] { requestArrived = true; });
    });

    const Client client(LLMClientConfiguration::standard(QStringLiteral("sk")), {});
    Recorder<SampleChunk> recorder;
    client.performRequest(
        makeJSONRequest<SampleChunk>(
            QUrl("https://127.0.0.1:" + QString::number(server.serverPort()) + "/v1/models"),
            "GET"),
        recorder.onResult());
    ASSERT_TRUE(waitUntil([&] { return !recorder.results().empty(); }));
    // The failure has its own kind, so it can be told apart from a server that is not there.
    EXPECT_TRUE(hasTransportError(recorder.results().front().error(),
                                  TransportError::Kind::SecureConnectionFailed));
    // The error alone would not show that nothing was sent before the refusal.
    EXPECT_FALSE(requestArrived);
}

TEST(Client, SpeechRequestDeliversTheBodyWhateverTheStatus) {
    LoopbackHttpServer server([](const auto& exchange) {
        exchange->respond(500, "application/json", R"({"error":{"message":"m","type":"t"}})");
    });
    const Client client(transportConfiguration(server), {});
    Recorder<QByteArray> recorder;
    // Speech is delivered as raw bytes, so the same error body that performRequest would turn into
    // an APIErrorResponse arrives here as a successful result, even under status 500.
    client.performSpeechRequest(chunkRequest(client.configuration(), "/audio/speech"),
                                recorder.onResult());
    ASSERT_TRUE(waitUntil([&] { return !recorder.results().empty(); }));
    EXPECT_EQ(recorder.results().front(), R"({"error":{"message":"m","type":"t"}})");
}

TEST(ClientQueue, RunsWorkFromAnyThreadOneAtATimeInOrder) {
    // The vector has no lock of its own: it is written only by work on the queue, which must not
    // overlap, and read only after the last item is done.
    std::vector<int> order;
    std::atomic<int> inside = 0;
    std::atomic<bool> overlapped = false;
    std::atomic<int> done = 0;
    const auto work = [&](int value) {
        return [&, value] {
            // A count above one means that another item is still running, and isCurrent checks
            // that the item runs on the queue itself.
            if (++inside > 1 || !ClientQueue::shared().isCurrent())
                overlapped = true;
            order.push_back(value);
            --inside;
            // Counted last, so that when the test sees 200 the entry of the final item is already
            // in the vector.
            ++done;
        };
    };
    // One producer thread queues odd values while this thread queues even
    // ones; each producer's own items keep their order.
    QThread* producer = QThread::create([&] {
        // The producer queues the 100 odd values from 1 to 199 and the loop below the 100 even
        // values from 0 to 198.
        for (int i = 1; i < 200; i += 2)
            ClientQueue::shared().dispatch(work(i));
    });
    producer->start();
    for (int i = 0; i < 200; i += 2)
        ClientQueue::shared().dispatch(work(i));
    // A QThread must have finished before it is deleted.
    producer->wait();
    delete producer;
    ASSERT_TRUE(waitUntil([&] { return done == 200; }));
    EXPECT_FALSE(overlapped);
    std::vector<int> odd, even;
    // The two producers race, so no order between odd and even values can be expected. Split by
    // parity, each half must be sorted.
    for (const int value : order)
        (value % 2 ? odd : even).push_back(value);
    EXPECT_TRUE(std::is_sorted(odd.begin(), odd.end()));
    EXPECT_TRUE(std::is_sorted(even.begin(), even.end()));
    // Sorted halves could still lack a value, so the total is checked as well.
    EXPECT_EQ(order.size(), 200u);
}

// --- Streaming client ---

std::shared_ptr<StreamingClient> streamingClient(const LLMClientConfiguration& configuration,
                                                 LLMClientMiddlewares middlewares = {}) {
    return StreamingClient::make(configuration, std::move(middlewares),
                                 std::make_shared<ClientQueueExecutionSerializer>());
}

// Two chunks that spell "Hello" together, followed by the end marker, which yields no result of
// its own. Tests below cut this text at fixed positions, so a change of its length moves their
// cuts.
const QByteArray twoChunks = "data: {\"id\":\"1\",\"object\":\"chunk\",\"content\":\"Hel\"}\n\n"
                             "data: {\"id\":\"1\",\"object\":\"chunk\",\"content\":\"lo\"}\n\n"
                             "data: [DONE]\n\n";

// The key goes only to the server it was configured for: a redirect to
// another origin (here another port) is refused before a byte reaches it,
// for whole answers and for streams; one within the origin is followed.
TEST(Client, FollowsRedirectsOnlyWithinTheOrigin) {
    // The id would show up in a result if the redirect were followed after all.
    LoopbackHttpServer elsewhere([](const auto& exchange) {
        exchange->respond(200, "application/json", R"({"id":"leaked","object":"x"})");
    });
    LoopbackHttpServer server([&](const auto& exchange) {
        const QByteArray path = exchange->request().path;
        if (path.endsWith("/away")) {
            // Status 307 makes a client repeat the same method and body at the new address, so
            // following it would hand over the prompt as well as the key. The port alone makes
            // this another origin.
            exchange->redirect(307, elsewhere.baseUrl() + "/v1/chat/completions");
        } else if (path.endsWith("/moved")) {
            // A path without a host stays on the same server.
            exchange->redirect(307, "/v1/here");
        } else {
            exchange->respond(200, "application/json", R"({"id":"here","object":"x"})");
        }
    });
    const LLMClientConfiguration configuration = transportConfiguration(server);
    const Client client(configuration, {});

    Recorder<SampleChunk> refused;
    client.performRequest(chunkRequest(configuration, QStringLiteral("/away")), refused.onResult());
    ASSERT_TRUE(waitUntil([&] { return !refused.results().empty(); }));
    const auto refusal = refused.results().front().error();
    EXPECT_TRUE(hasTransportError(refusal, TransportError::Kind::RedirectRefused));
    // The refusal names the address that the server pointed to, so a person can see why the
    // request was stopped.
    EXPECT_TRUE(refusal.localizedDescription().contains(QString::fromLatin1(elsewhere.baseUrl())))
        << refusal.localizedDescription().toStdString();

    const auto streams = streamingClient(configuration);
    Recorder<SampleChunk> refusedStream;
    streams->performStreamingRequest(chunkRequest(configuration, QStringLiteral("/away")),
                                     refusedStream.onResult(), refusedStream.completion());
    ASSERT_TRUE(waitUntil([&] { return refusedStream.completed(); }));
    EXPECT_TRUE(hasTransportError(refusedStream.completions().front(),
                                  TransportError::Kind::RedirectRefused));
    // Checked after both the whole answer and the stream were refused; neither may have reached
    // the other server.
    EXPECT_TRUE(elsewhere.requests().empty());

    Recorder<SampleChunk> followed;
    client.performRequest(chunkRequest(configuration, QStringLiteral("/moved")),
                          followed.onResult());
    ASSERT_TRUE(waitUntil([&] { return !followed.results().empty(); }));
    ASSERT_TRUE(followed.results().front());
    EXPECT_EQ(followed.results().front()->id, "here");
    // The last request is the one that followed the redirect, and within the origin it must still
    // carry the key.
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer sk");
    EXPECT_TRUE(elsewhere.requests().empty());
}

// A server decides how much we would buffer: a whole body, an error body, or
// a line that never ends. Past the bound the transfer ends as too large, even
// while the server keeps the connection open.
TEST(StreamingClient, AnswersPastTheBufferBoundEndAsTooLarge) {
    // Sets the bound to 1024 bytes while this object lives. It is declared before the servers and
    // clients and so outlives them.
    const PeerBufferLimit::Override bound(1024);
    // The line is four times the bound and has no line end, so the parser would have to keep
    // buffering it.
    const QByteArray endless = "data: {\"content\":\"" + QByteArray(4096, 'x');
    const struct {
        const char* name;
        int status;
        QByteArray contentType;
        QByteArray body;
        bool stream;
    } rows[] = {
        {"whole body", 200, "application/json", QByteArray(4096, ' '), false},
        {"unended line", 200, "text/event-stream", endless, true},
        {"unended event", 200, "text/event-stream", QByteArray("data: x\n").repeated(600), true},
        {"error body", 400, "application/json", QByteArray(4096, ' '), true},
    };
    // In the "unended event" row each line is complete, but the 600 lines of 8 bytes make 4800
    // bytes of data without the empty line that would deliver them. The bound must therefore hold
    // for a collected event as well as for a single line.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LoopbackHttpServer server([&](const auto& exchange) {
            exchange->sendHead(row.status, {{"Content-Type", row.contentType}});
            exchange->sendBody(row.body); // and never closes
        });
        const LLMClientConfiguration configuration = transportConfiguration(server);
        std::optional<ClientError> error;
        // A stream reports the error through its completion, a whole answer through its result;
        // both end up in the same variable for the shared checks.
        if (row.stream) {
            Recorder<SampleChunk> recorder;
            streamingClient(configuration)
                ->performStreamingRequest(chunkRequest(configuration), recorder.onResult(),
                                          recorder.completion());
            ASSERT_TRUE(waitUntil([&] { return recorder.completed(); }));
            error = recorder.completions().front();
        } else {
            Recorder<SampleChunk> recorder;
            Client(configuration, {})
                .performRequest(chunkRequest(configuration), recorder.onResult());
            ASSERT_TRUE(waitUntil([&] { return !recorder.results().empty(); }));
            error = recorder.results().front().error();
        }
        EXPECT_TRUE(hasTransportError(error, TransportError::Kind::ResponseTooLarge));
        // The bound is shown in MiB: 1024 / 1048576 is about 0.000977.
        EXPECT_TRUE(error->localizedDescription().contains(u"larger than 0.000977 MiB"))
            << error->localizedDescription().toStdString();
    }
}

TEST(StreamingClient, DeliversEveryChunkAndCompletesOnce) {
    LoopbackHttpServer server([](const auto& exchange) {
        exchange->sendHead(200, {{"Content-Type", "text/event-stream"}});
        // Pieces that cut events, lines and the CR LF apart.
        exchange->sendBody(twoChunks.first(20));
        // The first event is 51 bytes long, so the cuts at 20 and 70 fall inside the "object" key
        // of the first and of the second event. Neither chunk can be decoded from a single piece.
        exchange->sendBody(twoChunks.sliced(20, 50));
        exchange->sendBody(twoChunks.sliced(70));
        exchange->close();
    });
    const auto client = streamingClient(transportConfiguration(server));
    Recorder<SampleChunk> recorder;
    client->performStreamingRequest(chunkRequest(transportConfiguration(server)),
                                    recorder.onResult(), recorder.completion());
    ASSERT_TRUE(waitUntil([&] { return recorder.completed(); }));
    // The session is dropped separately from the completion, so it gets a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return client->streamingSessionCount() == 0; }));
    settle(recorder);
    const auto results = recorder.results();
    // Three events were sent, but the end marker is not delivered as a chunk.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0]->content, "Hel");
    EXPECT_EQ(results[1]->content, "lo");
    ASSERT_EQ(recorder.completions().size(), 1u);
    // A completion without an error means that the stream ended normally.
    EXPECT_EQ(recorder.completions().front(), std::nullopt);
    EXPECT_EQ(server.requests().front().header("Authorization"), "Bearer sk");
}

TEST(StreamingClient, ServerErrorStatusGivesOneStatusErrorAndNoChunk) {
    LoopbackHttpServer server([](const auto& exchange) {
        exchange->sendHead(503, {{"Content-Type", "text/event-stream"}});
        // The body holds valid chunks, so the test fails if a server error does not keep them from
        // being delivered.
        exchange->sendBody(twoChunks);
        exchange->close();
    });
    const auto client = streamingClient(transportConfiguration(server));
    Recorder<SampleChunk> recorder;
    client->performStreamingRequest(chunkRequest(transportConfiguration(server)),
                                    recorder.onResult(), recorder.completion());
    ASSERT_TRUE(waitUntil([&] { return recorder.completed(); }));
    settle(recorder);
    // Kept in a local because the status pointer below is taken from it.
    const auto results = recorder.results();
    ASSERT_EQ(results.size(), 1u);
    const auto* status = results.front().error().as<LLMClientError>();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->kind, LLMClientError::Kind::StatusError);
    EXPECT_EQ(status->statusCode, 503);
    ASSERT_EQ(recorder.completions().size(), 1u);
    // After the status error has been delivered as a result, the stream is broken off, and its
    // completion says cancelled. Answers in the 4xx range behave differently, as the next test
    // shows.
    EXPECT_TRUE(recorder.completions().front()->isCancelled());
}

// A 4xx answer completes exactly once, with the vendor's error read from the
// whole body, however the body was cut, and never as cancelled.
TEST(StreamingClient, ClientErrorStatusCompletesOnceWithTheWholeErrorBody) {
    const struct {
        const char* name;
        int status;
        QByteArray body;
        QString description;
    } rows[] = {
        {"ApiErrorObject", 401,
         R"({"error":{"message":"Incorrect API key provided","type":"invalid_request_error","param":null,"code":"invalid_api_key"}})",
         "Incorrect API key provided"},
        {"PlainText", 429, "Rate limit reached, try again in a minute.",
         "Rate limit reached, try again in a minute."},
        {"NoBody", 401, "", "The server refused the request (HTTP status 401)."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LoopbackHttpServer server([&](const auto& exchange) {
            exchange->sendHead(row.status, {{"Content-Type", "application/json"}});
            // The cut is limited by the body's length, so the row without a body sends two empty
            // pieces.
            const qsizetype cut = std::min<qsizetype>(10, row.body.size());
            exchange->sendBody(row.body.first(cut));
            exchange->sendBody(row.body.sliced(cut));
            exchange->close();
        });
        const auto client = streamingClient(transportConfiguration(server));
        Recorder<SampleChunk> recorder;
        client->performStreamingRequest(chunkRequest(transportConfiguration(server)),
                                        recorder.onResult(), recorder.completion());
        ASSERT_TRUE(waitUntil(
            [&] { return client->streamingSessionCount() == 0 && recorder.completed(); }));
        settle(recorder);
        // The error belongs to the completion alone. Delivered as a result too, it would be shown
        // twice.
        EXPECT_TRUE(recorder.results().empty());
        ASSERT_EQ(recorder.completions().size(), 1u);
        const auto error = recorder.completions().front();
        ASSERT_TRUE(error);
        EXPECT_FALSE(error->isCancelled());
        // An error object gives its message and plain text is used as it stands, while an empty
        // body falls back to a sentence with the status.
        EXPECT_EQ(error->localizedDescription(), row.description);
        // Only the row with an error object keeps the vendor's record and its code. The other two
        // get an APIError made up for them, whose type is "error".
        if (std::string_view(row.name) == "ApiErrorObject") {
            ASSERT_NE(error->as<APIErrorResponse>(), nullptr);
            EXPECT_EQ(error->as<APIErrorResponse>()->error.code, "invalid_api_key");
        } else {
            ASSERT_NE(error->as<APIError>(), nullptr);
            EXPECT_EQ(error->as<APIError>()->type, "error");
        }
    }
}

TEST(StreamingClient, CancelBeforeTheFirstByteCompletesOnceAsCancelled) {
    LoopbackHttpServer server([](const auto&) {});
    const auto client = streamingClient(transportConfiguration(server));
    Recorder<SampleChunk> recorder;
    const auto handle = client->performStreamingRequest(
        chunkRequest(transportConfiguration(server)), recorder.onResult(), recorder.completion());
    // Waits until the request has reached the server, so the cancel meets a transfer that is open
    // but unanswered.
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }));
    EXPECT_EQ(client->streamingSessionCount(), 1);
    handle->cancel();
    ASSERT_TRUE(waitUntil([&] { return recorder.completed(); }));
    ASSERT_TRUE(waitUntil([&] { return client->streamingSessionCount() == 0; }));
    settle(recorder);
    // A cancel is told through the completion and adds no result.
    EXPECT_TRUE(recorder.results().empty());
    ASSERT_EQ(recorder.completions().size(), 1u);
    EXPECT_TRUE(recorder.completions().front()->isCancelled());
}

TEST(StreamingClient, TransferTimeOutIsReportedAsATimeOut) {
    LoopbackHttpServer server([](const auto& exchange) {
        exchange->sendHead(200, {{"Content-Type", "text/event-stream"}});
        // The first "\n\n" starts at byte 49, so these 51 bytes are exactly the first event with
        // its empty line.
        exchange->sendBody(twoChunks.first(twoChunks.indexOf("\n\n") + 2));
        // ... and then nothing more.
    });
    LLMClientConfiguration configuration = transportConfiguration(server);
    // The limit is on silence: the first event arrives at once, and the quiet that follows runs
    // into the 0.3 seconds.
    configuration.timeoutInterval = 0.3;
    const auto client = streamingClient(configuration);
    Recorder<SampleChunk> recorder;
    client->performStreamingRequest(chunkRequest(configuration), recorder.onResult(),
                                    recorder.completion());
    ASSERT_TRUE(waitUntil([&] { return recorder.completed(); }));
    settle(recorder);
    // What arrived before the time-out stays delivered, and the failure follows as the completion.
    EXPECT_EQ(recorder.results().size(), 1u);
    ASSERT_EQ(recorder.completions().size(), 1u);
    EXPECT_TRUE(hasTransportError(recorder.completions().front(), TransportError::Kind::TimedOut));
}

TEST(StreamingClient, RequestThatCannotBeBuiltCompletesBeforeReturning) {
    const auto client = streamingClient(LLMClientConfiguration::standard({}));
    Recorder<SampleChunk> recorder;
    const auto handle = client->performStreamingRequest(
        makeJSONRequest<SampleChunk>(SampleQuery{QStringLiteral("m"), {}, std::nan("")},
                                     QUrl("http://127.0.0.1:1/"), "POST"),
        recorder.onResult(), recorder.completion());
    // As with the completion-handler client, the error is there before the call returns, so there
    // is no wait. It comes through the completion, and the result handler is not called.
    ASSERT_EQ(recorder.completions().size(), 1u);
    EXPECT_NE(recorder.completions().front()->as<wire::EncodingError>(), nullptr);
    EXPECT_TRUE(recorder.results().empty());
    EXPECT_NE(dynamic_cast<NoOpCancellableRequest*>(handle.get()), nullptr);
}

TEST(StreamingClient, ReportsErrorsInsideTheStreamAndGoesOn) {
    LoopbackHttpServer server([](const auto& exchange) {
        exchange->sendHead(200, {{"Content-Type", "text/event-stream"}});
        // The first event has empty data and is passed over without a result, while the second has
        // a type that the client does not know.
        exchange->sendBody("data:\n\nevent: ping\ndata: {}\n\n");
        exchange->sendBody(
            "data: {\"error\":{\"message\":\"overloaded\",\"type\":\"server\"}}\n\n");
        // The numeric id is a value of the wrong kind, which the parsing option set below does not
        // forgive.
        exchange->sendBody("data: {\"id\":7}\n\n");
        exchange->sendBody("data: {\"id\":\"2\"}\n\n");
        exchange->close();
    });
    LLMClientConfiguration configuration = transportConfiguration(server);
    configuration.parsingOptions.rawValue = wire::ParsingOptions::fillRequiredFieldIfKeyNotFound;
    const auto client = streamingClient(configuration);
    Recorder<SampleChunk> recorder;
    client->performStreamingRequest(chunkRequest(configuration), recorder.onResult(),
                                    recorder.completion());
    ASSERT_TRUE(waitUntil([&] { return recorder.completed(); }));
    const auto results = recorder.results();
    // Five events were sent and four results are expected: the unknown type, the error body, the
    // failed decoding and the good chunk. An error inside the stream does not end it.
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].error().as<UnhandledStreamEventTypeError>()->eventType, "ping");
    EXPECT_EQ(results[1].error().localizedDescription(), "overloaded");
    EXPECT_NE(results[2].error().as<wire::DecodingError>(), nullptr);
    // The missing "object" is forgiven by the configuration's options.
    ASSERT_TRUE(results[3]);
    EXPECT_EQ(results[3]->id, "2");
    // The errors were reported one by one as results, so the stream itself still ends normally.
    EXPECT_EQ(recorder.completions().front(), std::nullopt);
}

// An error answered as plain JSON under a 2xx status (a chunk that is a whole
// error body), for events and for speech alike: one error, nothing else.
TEST(StreamingClient, ReportsAnErrorBodyAnsweredWithoutEvents) {
    LoopbackHttpServer server([](const auto& exchange) {
        // The body has no field lines and no empty line, so the event parser alone would find
        // nothing in it and the error would be lost.
        exchange->respond(200, "application/json",
                          R"({"error":{"message":"quota","type":"insufficient_quota"}})");
    });
    const auto client = streamingClient(transportConfiguration(server));
    Recorder<SampleChunk> events;
    client->performStreamingRequest(chunkRequest(transportConfiguration(server)), events.onResult(),
                                    events.completion());
    // The speech stream passes bytes through unread in other cases, yet here it must recognise the
    // error and not deliver it as audio.
    Recorder<QByteArray> speech;
    client->performSpeechStreamingRequest(
        chunkRequest(transportConfiguration(server), "/audio/speech"), speech.onResult(),
        speech.completion());
    ASSERT_TRUE(waitUntil([&] { return events.completed() && speech.completed(); }));
    for (const auto& results : {events.results().size(), speech.results().size()})
        EXPECT_EQ(results, 1u);
    EXPECT_EQ(events.results().front().error().localizedDescription(), "quota");
    EXPECT_EQ(speech.results().front().error().localizedDescription(), "quota");
    EXPECT_EQ(events.completions().front(), std::nullopt);
}

TEST(StreamingClient, StreamOutlivesItsClient) {
    // Keeps the exchange so that the test can answer after the client is gone.
    std::shared_ptr<LoopbackHttpServer::Exchange> held;
    LoopbackHttpServer server([&](const auto& exchange) { held = exchange; });
    auto client = streamingClient(transportConfiguration(server));
    Recorder<SampleChunk> recorder;
    client->performStreamingRequest(chunkRequest(transportConfiguration(server)),
                                    recorder.onResult(), recorder.completion());
    ASSERT_TRUE(waitUntil([&] { return held != nullptr; }));
    // Gives up the test's reference while the request is open and unanswered, so what follows
    // shows that the running stream does not depend on it.
    client.reset();
    held->sendHead(200, {{"Content-Type", "text/event-stream"}});
    held->sendBody(twoChunks);
    held->close();
    ASSERT_TRUE(waitUntil([&] { return recorder.completed(); }));
    EXPECT_EQ(recorder.results().size(), 2u);
}

TEST(StreamingClient, TwoStreamsInterleaveButNeverRunAtOnce) {
    std::vector<std::shared_ptr<LoopbackHttpServer::Exchange>> exchanges;
    LoopbackHttpServer server([&](const auto& exchange) {
        // The heads are sent at once, but the bodies are left to the test, which decides when each
        // stream gets its next event.
        exchange->sendHead(200, {{"Content-Type", "text/event-stream"}});
        exchanges.push_back(exchange);
    });
    const auto client = streamingClient(transportConfiguration(server));
    std::atomic<int> inside = 0;
    std::atomic<bool> overlapped = false;
    std::vector<int> order;
    std::mutex mutex;
    Recorder<SampleChunk> first;
    Recorder<SampleChunk> second;
    // Wraps a recorder's result handler to note which stream was called and whether a call of the
    // other stream was still running.
    const auto watch = [&](int stream, Recorder<SampleChunk>& recorder) {
        return [&, stream](ClientResult<SampleChunk> result) {
            if (++inside > 1)
                overlapped = true;
            QThread::msleep(2); // widen the window a concurrent call would need
            {
                std::lock_guard lock(mutex);
                order.push_back(stream);
            }
            // Recorded after the order is noted, because the loop below takes a new result as the
            // sign to send the next event.
            recorder.result(std::move(result));
            --inside;
        };
    };
    client->performStreamingRequest(chunkRequest(transportConfiguration(server)), watch(1, first),
                                    first.completion());
    client->performStreamingRequest(chunkRequest(transportConfiguration(server)), watch(2, second),
                                    second.completion());
    ASSERT_TRUE(waitUntil([&] { return exchanges.size() == 2; }));
    const QByteArray event = "data: {\"id\":\"x\",\"object\":\"o\"}\n\n";
    for (int round = 0; round < 3; ++round) {
        for (int stream = 0; stream < 2; ++stream) {
            // Each event is sent only when the one before it has arrived. That makes the expected
            // order certain: three rounds over two streams give 1, 2, 1, 2, 1, 2.
            const size_t before = first.results().size() + second.results().size();
            exchanges[size_t(stream)]->sendBody(event);
            ASSERT_TRUE(waitUntil(
                [&] { return first.results().size() + second.results().size() > before; }));
        }
    }
    for (const auto& exchange : exchanges)
        exchange->close();
    ASSERT_TRUE(waitUntil([&] { return first.completed() && second.completed(); }));
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 1, 2, 1, 2}));
}

TEST(StreamingClient, PassesChunksThroughTheMiddlewares) {
    struct Rename final : LLMClientMiddleware {
        QByteArray interceptStreamingData(const std::optional<URLRequest>& request,
                                          QByteArray data) const override {
            // The middleware is told which request the data belongs to, with the full path it was
            // sent to.
            EXPECT_TRUE(request && request->url.path() == "/v1/chat/completions");
            // The change is made before the chunk is decoded, so it appears in the typed content.
            return data.replace("Hel", "Jel");
        }
    };
    LoopbackHttpServer server([](const auto& exchange) {
        exchange->sendHead(200, {{"Content-Type", "text/event-stream"}});
        exchange->sendBody(twoChunks);
        exchange->close();
    });
    const auto client =
        streamingClient(transportConfiguration(server), {std::make_shared<Rename>()});
    Recorder<SampleChunk> recorder;
    client->performStreamingRequest(chunkRequest(transportConfiguration(server)),
                                    recorder.onResult(), recorder.completion());
    ASSERT_TRUE(waitUntil([&] { return recorder.completed(); }));
    ASSERT_EQ(recorder.results().size(), 2u);
    EXPECT_EQ(recorder.results().front()->content, "Jel");
}

TEST(StreamingClient, SpeechStreamDeliversEveryPieceUnchanged) {
    // The length is given because the fourth byte is NUL, at which a plain character pointer would
    // end after "ID3".
    const QByteArray audio("ID3\x00\x01\x02", 6);
    LoopbackHttpServer server([&](const auto& exchange) {
        exchange->sendHead(200, {{"Content-Type", "audio/mpeg"}});
        exchange->sendBody(audio);
        exchange->close();
    });
    const auto client = streamingClient(transportConfiguration(server));
    Recorder<QByteArray> recorder;
    client->performSpeechStreamingRequest(
        chunkRequest(transportConfiguration(server), "/audio/speech"), recorder.onResult(),
        recorder.completion());
    ASSERT_TRUE(waitUntil([&] { return recorder.completed(); }));
    QByteArray received;
    // How many pieces arrive depends on the transport, so only the joined bytes are compared. An
    // error among them would make value() throw and fail the test.
    for (const auto& piece : recorder.results())
        received += piece.value();
    EXPECT_EQ(received, audio);
}

} // namespace
} // namespace quillmar
