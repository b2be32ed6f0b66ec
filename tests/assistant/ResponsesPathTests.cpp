/*
 * Runs chat turns over the Responses API against a loopback HTTP server that plays the vendor.
 * Each test scripts the server-sent events for a request, sends the chat, waits for the stream to
 * end, and then checks both the reply message and the JSON bodies the server recorded. Small
 * builders make the events, and the fixture registers a vendor whose host is set to the server's
 * port at each send. The server must therefore exist before the send.
 */
#include "LoopbackHttpServer.h"
#include "SendWithThePoolHeld.h"
#include "agents/MCPService.h"
#include "assistant/ChatModel.h"
#include "assistant/LLMService.h"
#include "llm/client/LLMClient.h"
#include "storage/Global.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillmar {
namespace {

using json = nlohmann::json;
using test::LoopbackHttpServer;

// The type stands in both the event line and the JSON body. It is taken from the body, so the two
// cannot differ, and a body without a string type throws.
QByteArray event(const json& body) {
    return "event: " + QByteArray::fromStdString(body["type"].get<std::string>()) +
           "\ndata: " + QByteArray::fromStdString(body.dump()) + "\n\n";
}

// Delivers an output item whole, as finished, so the tests need no deltas for reasoning or calls.
QByteArray itemDone(int index, const json& item) {
    return event({{"type", "response.output_item.done"}, {"output_index", index}, {"item", item}});
}

json reasoning(const char* id) {
    return {{"type", "reasoning"},
            {"id", id},
            {"summary", json::array({{{"type", "summary_text"}, {"text", "thought"}}})}};
}

// id names the output item, while callID is what pairs the call with its function_call_output in
// the next request.
json functionCall(const char* id, const char* callID, const char* name) {
    return {{"type", "function_call"}, {"id", id},
            {"call_id", callID},       {"name", name},
            {"arguments", "{}"},       {"status", "completed"}};
}

QByteArray textDelta(const char* text) {
    return event({{"type", "response.output_text.delta"},
                  {"item_id", "m"},
                  {"output_index", 0},
                  {"content_index", 0},
                  {"delta", text}});
}

class ResponsesPath : public ::testing::Test {
protected:
    // The vendor has no host yet, since the port is known only once a test has made its server.
    void SetUp() override {
        vendor_->id = QStringLiteral("loopback_responses");
        vendor_->subPath = QStringLiteral("/v1");
        Global::configuredVendors().append(vendor_);
        chat_->vendor = vendor_->id;
        chat_->model = QStringLiteral("m");
        chat_->setService(service_);
        chat_->messages.append(MessageModel::make("user", "Go", "text", "", true));
    }
    void TearDown() override { Global::configuredVendors().removeAll(vendor_); }

    // Returns as soon as the request is on its way. Tests that act in the middle of a stream use
    // this, and the others use sendAndWait.
    void send(LoopbackHttpServer& server) {
        vendor_->host = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
        const auto configuration = service_->clientConfiguration(*vendor_);
        ASSERT_TRUE(configuration);
        // The configuration is made after the host is set, so it points at this test's server.
        chat_->sendResponses(std::make_shared<LLMClient>(*configuration));
    }

    // Only for servers that end every answer. With a connection left open the wait would run out
    // and fail the test.
    void sendAndWait(LoopbackHttpServer& server) {
        send(server);
        ASSERT_TRUE(test::waitUntil(
            [&] { return !chat_->activeStreamID() && chat_->messages.last()->completed; }));
    }

    // Sends a complete answer and closes the connection, which ends the stream, as no terminal
    // event is sent.
    static void stream(const std::shared_ptr<LoopbackHttpServer::Exchange>& exchange,
                       const QByteArray& body) {
        exchange->sendHead(200, {{"Content-Type", "text/event-stream"}});
        exchange->sendBody(body);
        exchange->close();
    }

    // Declared before service_, whose environment keeps a plain pointer to it, so it is destroyed
    // after the fixture's handle on the service.
    MCPService mcp_{{}};
    std::shared_ptr<LLMService> service_ =
        std::make_shared<LLMService>(LLMService::Environment{.mcp = &mcp_});
    std::shared_ptr<VendorModel> vendor_ = std::make_shared<VendorModel>();
    ChatPointer chat_ = ChatModel::make();
};

// Two rounds of calls are followed by a text answer, and the input of the third request shows how
// the rounds were gathered.
TEST_F(ResponsesPath, ReasoningPrecedesItsCallOnceAndResultsFollowAllCalls) {
    LoopbackHttpServer server([&](const auto& exchange) {
        // The count includes the request being answered, so case 1 is the first round.
        switch (server.requests().size()) {
        case 1:
            stream(exchange, itemDone(0, reasoning("rs_1")) +
                                 itemDone(1, functionCall("fc_1", "call_a", "alpha")) +
                                 itemDone(2, functionCall("fc_2", "call_b", "beta")));
            break;
        // This round repeats the reasoning item of the first and ends with one that has no call
        // after it. Neither may appear as an extra item in the next request.
        case 2:
            stream(exchange, itemDone(0, reasoning("rs_1")) +
                                 itemDone(1, functionCall("fc_3", "call_c", "gamma")) +
                                 itemDone(2, reasoning("rs_late")));
            break;
        default:
            stream(exchange,
                   textDelta("Done ") + event({{"type", "response.output_text.annotation.added"},
                                               {"item_id", "m"},
                                               {"output_index", 0},
                                               {"content_index", 0},
                                               {"annotation_index", 0},
                                               {"annotation",
                                                {{"type", "url_citation"},
                                                 {"url", "https://example.com/a"},
                                                 {"title", "A"},
                                                 {"start_index", 0},
                                                 {"end_index", 4}}}}));
        }
    });
    sendAndWait(server);
    ASSERT_EQ(server.requests().size(), 3u);

    const json first = json::parse(server.requests()[0].body.toStdString());
    EXPECT_EQ(first["stream"], true);
    // No MCP server is configured, so web search is the only tool on offer.
    EXPECT_EQ(first["tools"], json::parse(R"([{"type":"web_search_preview"}])"));
    EXPECT_EQ(first["tool_choice"], "auto");

    const json third = json::parse(server.requests()[2].body.toStdString());
    // Each input item is reduced to its type and the id that tells it apart, so one comparison
    // checks order, repeats and missing items together.
    std::vector<std::string> kinds;
    for (const json& item : third["input"]) {
        const std::string type = item.value("type", std::string());
        if (type == "message") {
            kinds.push_back("message:" + item["role"].get<std::string>());
        } else if (type == "reasoning") {
            kinds.push_back("reasoning:" + item["id"].get<std::string>());
        } else {
            kinds.push_back(type + ":" + item["call_id"].get<std::string>());
        }
    }
    // rs_1 stands once although it arrived twice, and rs_late is absent. The call of round two
    // comes before the results of round one, since all calls go ahead of all outputs. The outputs
    // keep the order of their calls.
    EXPECT_EQ(kinds,
              (std::vector<std::string>{
                  "message:user", "reasoning:rs_1", "function_call:call_a", "function_call:call_b",
                  "function_call:call_c", "function_call_output:call_a",
                  "function_call_output:call_b", "function_call_output:call_c"}));
    const MessageModel& reply = *chat_->messages.last();
    // The reply stays a tool message after its rounds, even though its last answer was text.
    EXPECT_EQ(reply.kind, QStringLiteral("tool"));
    // The delta was "Done " and the trailing space is gone from the finished reply. The citation's
    // end index of 4 still matches the end of the word.
    EXPECT_EQ(reply.content, QStringLiteral("Done"));
    ASSERT_TRUE(reply.annotations);
    ASSERT_EQ(reply.annotations->size(), 1);
    EXPECT_EQ(reply.annotations->first().url, QStringLiteral("https://example.com/a"));
    EXPECT_EQ(reply.annotations->first().endIndex, 4);
}

// The background pool builds and encodes the request, attached files read
// in, from the messages as they were when the question went.
TEST_F(ResponsesPath, TheRequestIsBuiltInTheBackgroundFromTheChatAsSent) {
    test::TemporaryFolder folder;
    const QString path = folder.write(QStringLiteral("notes.txt"), "attached words");
    LoopbackHttpServer server([&](const auto& exchange) { stream(exchange, textDelta("Answer")); });
    // The helper puts the file message in front, which moves the question to index 1, and rewrites
    // the question while the pool is held. The body checked below must still show "Go".
    test::sendWithThePoolHeld(*chat_, path, [&] { send(server); });
    ASSERT_TRUE(test::waitUntil(
        [&] { return !chat_->activeStreamID() && chat_->messages.last()->completed; }));
    ASSERT_EQ(server.requests().size(), 1u);
    const json input = json::parse(server.requests()[0].body.toStdString())["input"];
    // The file message and the question are both the user's, and they go out joined as one input
    // item.
    ASSERT_EQ(input.size(), 1u);
    const std::string question = input[0]["content"];
    EXPECT_NE(question.find("attached words"), std::string::npos);
    // The question comes last, after a blank line. Had the request been built from the live chat,
    // it would end with "Changed after sending".
    EXPECT_TRUE(question.ends_with("\n\nGo")) << question;
}

TEST_F(ResponsesPath, AnErrorEventEndsTheReplyWithTheTextSoFarAndTheMessage) {
    LoopbackHttpServer server([&](const auto& exchange) {
        stream(exchange,
               textDelta("Partial ") + event({{"type", "error"}, {"message", "quota exceeded"}}));
    });
    sendAndWait(server);
    // The error's message is put directly after the streamed text. The space between them is the
    // one that ended the delta.
    EXPECT_EQ(chat_->messages.last()->content, QStringLiteral("Partial quota exceeded"));
    EXPECT_EQ(chat_->messages.last()->error, true);
}

// Stop closes the vendor's connection at once, and the words so far stay.
TEST_F(ResponsesPath, StopClosesTheVendorsConnectionAndKeepsTheWordsSoFar) {
    // Keeps the exchange after the handler returns, so the test can watch the connection from the
    // outside.
    std::shared_ptr<LoopbackHttpServer::Exchange> answering;
    LoopbackHttpServer server([&](const auto& exchange) {
        answering = exchange;
        exchange->sendHead(200, {{"Content-Type", "text/event-stream"}});
        // The exchange is not closed here, so the reply is still streaming when the test stops it.
        exchange->sendBody(textDelta("Porto, then"));
    });
    send(server);
    ASSERT_TRUE(test::waitUntil(
        [&] { return chat_->messages.last()->content == QStringLiteral("Porto, then"); }));
    // Without this check, a connection that had already dropped would make the wait for its
    // closing pass for nothing.
    ASSERT_TRUE(answering->isOpen());
    chat_->stopStreaming(true);
    EXPECT_TRUE(test::waitUntil([&] { return !answering->isOpen(); }));
    EXPECT_EQ(chat_->messages.last()->content, QStringLiteral("Porto, then"));
    EXPECT_TRUE(chat_->messages.last()->completed);
}

// A reply stopped while the vendor searched the web kept "Searching on the
// internet" as its answer, which the next question sent as the assistant's
// words. The reply has no words, and the next request holds the questions
// alone.
TEST_F(ResponsesPath, AReplyStoppedBeforeItsFirstWordHasNoneAndIsNotSent) {
    LoopbackHttpServer server([&](const auto& exchange) {
        // The second request gets a normal answer. The first gets only a search event and stays
        // open, so its reply has a status but no words.
        if (server.requests().size() > 1) {
            stream(exchange, textDelta("Done"));
            return;
        }
        exchange->sendHead(200, {{"Content-Type", "text/event-stream"}});
        exchange->sendBody(event({{"type", "response.web_search_call.searching"},
                                  {"output_index", 0},
                                  {"item_id", "w"}}));
    });
    send(server);
    // The stop must come after the status has shown, or the test would not cover a status being
    // mistaken for an answer.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto& status = chat_->messages.last()->status;
        return status && status->text() == QStringLiteral("Searching on the internet");
    }));
    chat_->stopReply(true);
    EXPECT_EQ(chat_->messages.last()->content, QString());
    EXPECT_FALSE(chat_->messages.last()->status);
    EXPECT_TRUE(chat_->messages.last()->completed);

    // The stopped reply is still in the chat, between the two questions, when the next request is
    // built.
    chat_->messages.append(MessageModel::make("user", "Again", "text", "", true));
    sendAndWait(server);
    EXPECT_EQ(chat_->messages.last()->content, QStringLiteral("Done"));
    ASSERT_EQ(server.requests().size(), 2u);
    const json request = json::parse(server.requests()[1].body.toStdString());
    std::vector<std::pair<std::string, std::string>> sent;
    for (const json& item : request["input"]) {
        sent.emplace_back(item["role"], item["content"]);
    }
    // With nothing sent for the stopped reply, the two questions are neighbours of the same role
    // and are joined by a blank line into one item.
    EXPECT_EQ(sent, (std::vector<std::pair<std::string, std::string>>{{"user", "Go\n\nAgain"}}));
}

} // namespace
} // namespace quillmar
