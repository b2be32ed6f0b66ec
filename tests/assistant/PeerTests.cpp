// The chat-completion path against npm peers: the mock vendor
// @dwmkerr/mock-llm and the reference MCP server
// @modelcontextprotocol/server-everything, pinned in tests/package.json.
#include "LoopbackHttpServer.h"
#include "NodePeer.h"
#include "agents/MCPService.h"
#include "assistant/ChatModel.h"
#include "assistant/ChatModelCodec.h"
#include "assistant/LLMService.h"
#include "llm/client/LLMClient.h"
#include "storage/FileModel.h"
#include "storage/Global.h"
#include "storage/SystemService.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillmar {
namespace {

using json = nlohmann::json;
using test::waitUntil;

// A chat with a user message, bound to a custom vendor at host.
struct PeerChat {
    // Only the vendor's id goes into the chat. The vendor object itself joins a global list that
    // outlives this object, so the destructor has to take it out again.
    PeerChat(const QString& host, std::shared_ptr<LLMService> llm)
        : service(std::move(llm)) {
        vendor->id = QStringLiteral("peer_test");
        vendor->host = host;
        vendor->subPath = QStringLiteral("/v1");
        Global::configuredVendors().append(vendor);
        chat->vendor = vendor->id;
        chat->model = QStringLiteral("gpt-test");
        chat->setService(service);
        chat->messages.append(MessageModel::make("user", "Round trip please", "text", "", true));
    }
    // Removal compares the shared pointers, so vendors that other code put in the list stay there.
    ~PeerChat() { Global::configuredVendors().removeAll(vendor); }

    // Sends the chat and blocks until the reply is finished. False means either that the vendor
    // gave no client configuration or that the wait ran out, so callers must assert the result
    // before they read the reply.
    bool send() {
        const auto configuration = service->clientConfiguration(*vendor);
        if (!configuration) {
            return false;
        }
        chat->sendChatCompletion(std::make_shared<LLMClient>(*configuration));
        // Both conditions are needed: the stream must have ended and the last message must be
        // marked as completed. A tool round goes through several requests, and the wait has to
        // cover them all.
        return waitUntil(
            [&] { return !chat->activeStreamID() && chat->messages.last()->completed; });
    }

    std::shared_ptr<VendorModel> vendor = std::make_shared<VendorModel>();
    std::shared_ptr<LLMService> service;
    ChatPointer chat = ChatModel::make();
};

TEST(ChatWithPeers, ARoundTripWithTheMockVendorSurvivesSavingAndLoading) {
    ASSERT_TRUE(test::requireNodePackage(QStringLiteral("@dwmkerr/mock-llm")));
    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child gets a copy of the test's own environment plus this one variable, so that settings
    // such as PATH still reach node.
    environment.insert(QStringLiteral("QUILLMAR_NODE_MODULES"), test::nodeModulesPath());
    server.setProcessEnvironment(environment);
    server.start(
        QStringLiteral("node"),
        {QStringLiteral(QUILLMAR_SOURCE_DIR "/tests/llm/client/peers/mock-llm-server.cjs")});
    // Output gathers over several polls, because the line with the port can arrive in pieces.
    QByteArray output;
    int port = 0;
    ASSERT_TRUE(waitUntil([&] {
        output += server.readAllStandardOutput();
        const qsizetype at = output.indexOf("PORT ");
        // Without the newline the number may be cut short: "PORT 51" could be the start of "PORT
        // 5123".
        if (at < 0 || output.indexOf('\n', at) < 0) {
            return false;
        }
        // For "PORT 5123\n" at is 0 and the newline is at 9, so 9 - 0 - 5 = 4 characters are taken
        // from position 5, which gives 5123.
        port = output.sliced(at + 5, output.indexOf('\n', at) - at - 5).toInt();
        return true;
    }));

    // The environment takes a plain pointer to this service, so it is declared before the peer and
    // outlives it.
    MCPService noServers({});
    PeerChat peer(QStringLiteral("http://127.0.0.1:%1").arg(port),
                  std::make_shared<LLMService>(LLMService::Environment{.mcp = &noServers}));
    ASSERT_TRUE(peer.send());
    // The reply is in memory by now and the rest needs no server. If an assertion fails earlier,
    // the destructor of QProcess kills the process instead.
    server.kill();
    server.waitForFinished();
    ASSERT_EQ(peer.chat->messages.size(), 2);
    // The expected answer is the question itself, so this shows that the user's words reached the
    // server and came back.
    EXPECT_EQ(peer.chat->messages.last()->content, QStringLiteral("Round trip please"));
    EXPECT_FALSE(peer.chat->messages.last()->error.value_or(false));

    test::TemporaryFolder folder;
    const auto file = FileModel::create(QUrl::fromLocalFile(folder.filePath("chat.llm")));
    ASSERT_TRUE(SystemService::saveChat(*peer.chat, *file, std::nullopt));
    QFile saved(folder.filePath("chat.llm"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The view points into the temporary from readAll, which lives only until the end of this
    // statement. The bytes are decoded straight from disk, so the check covers what was really
    // written.
    const auto reread = ChatModelCodec::decode(QByteArrayView(saved.readAll()));
    ASSERT_TRUE(reread);
    // Comparing whole records also catches a field other than the text that is lost on the way
    // through the file.
    EXPECT_EQ((*reread)->record(), peer.chat->record());
}

TEST(ChatWithPeers, AnMCPToolOfTheEverythingServerRunsThroughAToolRound) {
    ASSERT_TRUE(
        test::requireNodePackage(QStringLiteral("@modelcontextprotocol/server-everything")));
    // The server is started as a child process by running its script with node, and "stdio" makes
    // it talk over its standard streams.
    auto everything = MCPServer::fromDictionary(
        {{"name", "everything"},
         {"command", QStandardPaths::findExecutable(QStringLiteral("node"))},
         {"args", QVariantList{test::nodeModulesPath() +
                                   "/@modelcontextprotocol/server-everything/dist/index.js",
                               "stdio"}}});
    MCPService mcp({everything});
    // The tools are read right after this call without a wait, and they must be known before the
    // send for the first request to offer them.
    mcp.refreshTools(*everything);
    ASSERT_FALSE(everything->tools().isEmpty());

    // Wraps one delta as a server-sent event. The blank line at the end is what closes the event
    // for the reader.
    const auto chunk = [](const json& delta) {
        const json body{{"id", "c"},
                        {"object", "chat.completion.chunk"},
                        {"created", 1},
                        {"model", "m"},
                        {"choices", json::array({{{"index", 0}, {"delta", delta}}})}};
        return "data: " + QByteArray::fromStdString(body.dump()) + "\n\n";
    };
    // The handler refers to the model it is being passed to. That works because it runs only when
    // a request arrives, after construction.
    test::LoopbackHttpServer model([&](const auto& exchange) {
        exchange->sendHead(200, {{"Content-Type", "text/event-stream"}});
        // The request being answered is already counted, so 1 means the first one. It gets a tool
        // call, and the one after it gets plain text, which ends the round.
        if (model.requests().size() == 1) {
            exchange->sendBody(chunk(
                {{"tool_calls",
                  json::array({{{"index", 0},
                                {"id", "call_sum"},
                                {"type", "function"},
                                {"function",
                                 {{"name", "get-sum"}, {"arguments", R"({"a":2,"b":3})"}}}}})}}));
        } else {
            exchange->sendBody(chunk({{"content", "Five."}}));
        }
        exchange->sendBody("data: [DONE]\n\n");
        exchange->close();
    });
    PeerChat peer(QStringLiteral("http://127.0.0.1:%1").arg(model.port()),
                  std::make_shared<LLMService>(LLMService::Environment{.mcp = &mcp}));
    ASSERT_TRUE(peer.send());

    // One request carries the question and one carries the tool's result. A third would mean that
    // the round did not stop at the text answer.
    ASSERT_EQ(model.requests().size(), 2u);
    const json first = json::parse(model.requests()[0].body.toStdString());
    bool offered = false;
    for (const json& tool : first["tools"]) {
        offered = offered || tool["function"]["name"] == "get-sum";
    }
    EXPECT_TRUE(offered);
    const json second = json::parse(model.requests()[1].body.toStdString());
    // Index 0 is the question, 1 the assistant's call and 2 the tool's result. The sentence looked
    // for below is written by the real MCP server from a = 2 and b = 3, not by the loopback model.
    const std::string result = second["messages"][2]["content"];
    EXPECT_NE(result.find("The sum of 2 and 3 is 5."), std::string::npos) << result;
    EXPECT_EQ(peer.chat->messages.last()->content, QStringLiteral("Five."));
}

} // namespace
} // namespace quillmar
