/*
 * Exercises LLMClient and its responses endpoint from the caller's side, mostly against a real
 * HTTP server on the loopback address. A typical test scripts the server's answer in a handler,
 * points a client at it with localConfiguration and collects the callbacks in a Recorder. The
 * server lives on the test's own thread, so requests and answers move only while waitUntil runs;
 * checks on them come after that wait. The tests then compare both ends: what the server received
 * and what the callbacks were given.
 */
#include "ChatSamples.h"
#include "LocalConfiguration.h"
#include "LoopbackHttpServer.h"
#include "Recorder.h"
#include "llm/client/LLMClient.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

using test::helloQuery;
using test::localConfiguration;
using test::LoopbackHttpServer;
using test::Recorder;
using test::waitUntil;

// A body that is not a JSON object gives an empty object, so a check for a key's value fails as an
// ordinary mismatch instead of crashing.
QJsonObject jsonBody(const LoopbackHttpServer::Request& request) {
    return QJsonDocument::fromJson(request.body).object();
}

// Needs no server: the configuration is read back and the requests are built but not sent.
TEST(LLMClient, TokenAloneGivesTheStandardConfiguration) {
    const LLMClient client(QStringLiteral("sk-1"));
    const auto& configuration = client.configuration();
    EXPECT_EQ(configuration.token, "sk-1");
    EXPECT_EQ(configuration.organizationIdentifier, std::nullopt);
    EXPECT_EQ(configuration.host, "api.openai.com");
    EXPECT_EQ(configuration.basePath, "/v1");
    EXPECT_EQ(configuration.port, 443);
    EXPECT_EQ(configuration.scheme, "https");
    EXPECT_EQ(configuration.timeoutInterval, 60.0);
    EXPECT_TRUE(configuration.customHeaders.empty());
    EXPECT_EQ(configuration.parsingOptions, wire::ParsingOptions{});
    // The port is written into the URL even though 443 is the default for https, so the expected
    // strings must contain it.
    EXPECT_EQ(client.modelsRequest().url().toString(), "https://api.openai.com:443/v1/models");
    EXPECT_EQ(client.modelRequest(ModelQuery{QStringLiteral("m")}).url().toString(),
              "https://api.openai.com:443/v1/models/m");
    // A model id is one segment of the path, whatever it holds.
    EXPECT_EQ(client.modelRequest(ModelQuery{QStringLiteral("org/../m")})
                  .url()
                  .toString(QUrl::FullyEncoded),
              "https://api.openai.com:443/v1/models/org%2F..%2Fm");
    EXPECT_EQ(client.chatCompletionsRequest(helloQuery()).url().path(), "/v1/chat/completions");
}

// Four data events go out: "Hel", a ping, "lo" and [DONE]. The first three each become a result,
// while [DONE] gives none.
TEST(LLMClient, StreamsAChatCompletionWithTheStreamFlagSetOnACopy) {
    const QByteArray chunk =
        R"({"id":"c1","object":"chat.completion.chunk","created":1,"model":"gpt-test","choices":[{"index":0,"delta":{"content":"%1"}}]})";
    LoopbackHttpServer server([&](const auto& exchange) {
        exchange->sendHead(200, {{"Content-Type", "text/event-stream"}});
        // replace() edits in place, so each event is filled in on a temporary copy and the %1 in
        // chunk remains for the next one. The empty line made by the two newlines ends the event.
        exchange->sendBody("data: " + QByteArray(chunk).replace("%1", "Hel") + "\n\n");
        exchange->sendBody("data: {\"type\":\"ping\"}\n\n");
        exchange->sendBody("data: " + QByteArray(chunk).replace("%1", "lo") +
                           "\n\ndata: [DONE]\n\n");
        // The head announced no length, so closing the connection is what ends the body.
        exchange->close();
    });
    const LLMClient client(localConfiguration(server));
    const ChatQuery query = helloQuery();
    Recorder<ChatStreamResult> recorder;
    client.chatsStream(query, recorder.onResult(), recorder.completion());
    ASSERT_TRUE(waitUntil([&] { return recorder.completed(); }));

    EXPECT_FALSE(query.stream);
    const auto& request = server.requests().front();
    // localConfiguration changes the scheme, host and port but keeps the standard base path, which
    // is why "/v1" still leads the path here.
    EXPECT_EQ(request.path, "/v1/chat/completions");
    EXPECT_EQ(jsonBody(request)["stream"], true);
    EXPECT_EQ(jsonBody(request)["model"], "gpt-test");
    const auto results = recorder.results();
    // Asserted rather than expected, because the lines below index into the list and dereference
    // its results.
    ASSERT_EQ(results.size(), 3u);
    ASSERT_TRUE(results[0] && results[1] && results[2]);
    EXPECT_EQ(results[0]->choices.front().delta.content, "Hel");
    // A keep-alive chunk arrives as the empty ping chunk.
    EXPECT_TRUE(results[1]->isPing());
    EXPECT_TRUE(results[1]->choices.empty());
    EXPECT_EQ(results[2]->choices.front().delta.content, "lo");
    // The stream ends with both [DONE] and a closed connection, yet completion must come once, and
    // without an error.
    ASSERT_EQ(recorder.completions().size(), 1u);
    EXPECT_EQ(recorder.completions().front(), std::nullopt);
}

// Three requests are in flight together, each on its own connection, so their arrival order is not
// fixed. The handler and the final loop therefore tell them apart by path, not by position.
TEST(LLMClient, SendsSingleCompletionsAndModelRequestsAsTheCallerSetThem) {
    LoopbackHttpServer server([](const auto& exchange) {
        const QByteArray path = exchange->request().path;
        if (path == "/v1/models")
            exchange->respond(
                200, "application/json",
                R"({"object":"list","data":[{"id":"a","object":"model"},{"id":"b"}]})");
        else if (path == "/v1/models/a")
            exchange->respond(200, "application/json", R"({"id":"a","owned_by":"me"})");
        else
            exchange->respond(
                200, "application/json",
                R"({"id":"x","object":"chat.completion","created":1,"model":"gpt-test","choices":[{"index":0,"message":{"role":"assistant","content":"Hi"},"finish_reason":"stop"}]})");
    });
    const LLMClient client(localConfiguration(server));
    Recorder<ModelsResult> models;
    Recorder<ModelResult> model;
    Recorder<ChatResult> chat;
    client.models(models.onResult());
    client.model(ModelQuery{QStringLiteral("a")}, model.onResult());
    ChatQuery query = helloQuery();
    query.stream = true;
    // Sends the built request directly instead of through chatsStream. The stream flag must go out
    // as the caller set it, and the plain JSON answer is still decoded as one ChatResult.
    client.client().performRequest(client.chatCompletionsRequest(query), chat.onResult());
    ASSERT_TRUE(waitUntil([&] {
        return !models.results().empty() && !model.results().empty() && !chat.results().empty();
    }));
    ASSERT_TRUE(models.results().front());
    // The second entry has an id but no "object" field, and it must still be counted.
    EXPECT_EQ(models.results().front()->data.size(), 2u);
    ASSERT_TRUE(model.results().front());
    EXPECT_EQ(model.results().front()->ownedBy, "me");
    ASSERT_TRUE(chat.results().front());
    EXPECT_EQ(chat.results().front()->id, "x");
    for (const auto& request : server.requests()) {
        if (request.path == "/v1/chat/completions")
            EXPECT_EQ(jsonBody(request)["stream"], true);
        else
            EXPECT_EQ(request.method, "GET");
    }
}

// An empty optional leaves the flag unset, which is a different state from an explicit false; the
// refusal test below covers both.
responses::CreateModelResponseQuery responseQuery(std::optional<bool> stream) {
    responses::CreateModelResponseQuery query;
    query.input.value = QStringLiteral("Hello");
    query.model = QStringLiteral("gpt-test");
    query.stream = stream;
    return query;
}

TEST(ResponsesEndpoint, RefusesAStreamedCreateThatDoesNotAskForStreaming) {
    LoopbackHttpServer server(
        [](const auto& exchange) { exchange->respond(200, "text/plain", ""); });
    const LLMClient client(localConfiguration(server));
    for (const auto stream : {std::optional<bool>(), std::optional<bool>(false)}) {
        Recorder<responses::ResponseStreamEvent> recorder;
        std::vector<std::optional<ClientError>> completions;
        const auto handle = client.responses().createResponseStreaming(
            responseQuery(stream), recorder.onResult(),
            [&](std::optional<ClientError> error) { completions.push_back(std::move(error)); });
        // Checked without waiting: the refusal must already have reached the completion callback,
        // once, when the call returns.
        ASSERT_EQ(completions.size(), 1u);
        ASSERT_TRUE(completions.front());
        EXPECT_NE(completions.front()->as<CreateResponseError>(), nullptr);
        EXPECT_EQ(completions.front()->localizedDescription(),
                  "The response request was not made as a streamed request.");
        // A refused call still returns a handle that can be cancelled, so callers need no null
        // check before cancel().
        EXPECT_NE(dynamic_cast<NoOpCancellableRequest*>(handle.get()), nullptr);
        handle->cancel();
        EXPECT_TRUE(recorder.results().empty());
    }
    EXPECT_TRUE(server.requests().empty());
}

// Four events give four results: a decoded text delta, a decoding error, an unknown type error and
// a decoded error event. A failure in one event is reported in its place and does not stop the
// ones after it.
TEST(ResponsesEndpoint, StreamsResponsesEventsByTheirType) {
    LoopbackHttpServer server([](const auto& exchange) {
        exchange->sendHead(200, {{"Content-Type", "text/event-stream"}});
        exchange->sendBody(
            "event: response.output_text.delta\n"
            R"(data: {"type":"response.output_text.delta","item_id":"i","output_index":0,"content_index":0,"delta":"Hi"})"
            "\n\n");
        // The type is known but the other fields, such as item_id and delta, are absent, so
        // decoding fails.
        exchange->sendBody("event: response.output_text.delta\ndata: "
                           "{\"type\":\"response.output_text.delta\"}\n\n");
        // With no event line, the type falls back to "message", the default for server-sent
        // events. Here [DONE] is thus reported as an unknown type, not taken as the end as in the
        // chat stream.
        exchange->sendBody("data: [DONE]\n\n");
        exchange->sendBody("event: error\n"
                           R"(data: {"type":"error","code":"c","message":"m","param":null})"
                           "\n\n");
        exchange->close();
    });
    const LLMClient client(localConfiguration(server));
    Recorder<responses::ResponseStreamEvent> recorder;
    client.responses().createResponseStreaming(responseQuery(true), recorder.onResult(),
                                               recorder.completion());
    ASSERT_TRUE(waitUntil([&] { return recorder.completed(); }));
    EXPECT_EQ(server.requests().front().path, "/v1/responses");
    EXPECT_EQ(jsonBody(server.requests().front())["stream"], true);
    const auto results = recorder.results();
    ASSERT_EQ(results.size(), 4u);
    ASSERT_TRUE(results[0]);
    EXPECT_EQ(results[0]->kind(), responses::ResponseStreamEvent::Case::outputText);
    EXPECT_NE(results[1].error().as<wire::DecodingError>(), nullptr);
    EXPECT_EQ(results[2].error().as<UnknownResponseEventTypeError>()->eventType, "message");
    EXPECT_EQ(results[2].error().localizedDescription(),
              "The server sent a response event of the unknown type “message”.");
    ASSERT_TRUE(results[3]);
    // An error event from the server is a successfully decoded result of its own kind; the
    // completion below still carries no error.
    EXPECT_EQ(results[3]->kind(), responses::ResponseStreamEvent::Case::error);
    EXPECT_EQ(recorder.completions().front(), std::nullopt);
}

// Unlike createResponseStreaming, createResponse does not look at the stream flag: true goes out
// as given, and it is the server that turns the request down.
TEST(ResponsesEndpoint, PlainCreatePostsTheQueryUnchanged) {
    LoopbackHttpServer server([](const auto& exchange) {
        exchange->respond(
            400, "application/json",
            R"({"error":{"message":"stream is not allowed here","type":"invalid_request_error"}})");
    });
    const LLMClient client(localConfiguration(server));
    Recorder<responses::ResponseObject> recorder;
    client.responses().createResponse(responseQuery(true), recorder.onResult());
    ASSERT_TRUE(waitUntil([&] { return !recorder.results().empty(); }));
    EXPECT_EQ(server.requests().front().path, "/v1/responses");
    EXPECT_EQ(jsonBody(server.requests().front())["stream"], true);
    // The description is the message from the JSON error body, not a text made from status 400.
    EXPECT_EQ(recorder.results().front().error().localizedDescription(),
              "stream is not allowed here");
}

} // namespace
} // namespace quillmar
