/*
 * Exercises the agent service through its callbacks: which tool servers it hands over, how it
 * reports a missing command, the handshake test, the model listing and the cancelling of a chat
 * turn. Where an agent is needed, a script runs under Node. Results arrive later, so each test
 * polls with test::waitUntil until a callback has filled a local variable, and only then checks
 * it.
 */
#include "AgentTestSupport.h"
#include "agents/ACPAgentService.h"
#include "storage/VendorModel.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace quillmar;
using namespace std::chrono_literals;

namespace {

// The command line ends with the script, so a test picks a scenario by appending a space and its
// name. The fallback "node" is not run, because SetUp() fails the test first when Node is not
// found.
QString agentCommand(const char* script) {
    return test::nodePath().value_or("node") + u' ' +
           test::testDataPath(QStringLiteral("fixtures/") + script);
}

std::shared_ptr<MCPServer> server(QVariantMap entry) {
    return MCPServer::fromDictionary(entry);
}

class ACPAgentServiceTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::nodePath()) << "node is needed to run the scripted agents";
        ASSERT_TRUE(QFile::exists(QUILLMAR_SOURCE_DIR
                                  "/tests/node_modules/@agentclientprotocol/sdk/package.json"))
            << "missing npm peer @agentclientprotocol/sdk: run `npm ci` in tests/";
    }

    // Only the first entry is usable: the second is disabled and the command of the third is just
    // white space, so the lists below hold one server.
    MCPServerList servers_{
        server({{"name", "notes"},
                {"command", "notes-server"},
                {"args", QStringList{"--stdio"}},
                {"env", QVariantMap{{"PORT", 5}, {"MODE", "x"}}},
                {"disabledTools", QStringList{"wipe"}}}),
        server({{"name", "off"}, {"command", "off-server"}, {"disable", true}}),
        server({{"name", "blank"}, {"command", "  \n"}}),
    };
    // The callback reads servers_ through this, so servers_ is declared first: it exists before
    // the service and is destroyed after it.
    ACPAgentService service_{[this] { return servers_; }, {}, {}};
};

TEST_F(ACPAgentServiceTest, HandsOnlyEnabledServersWithACommandToTheAgent) {
    const JSONValue::Array list = service_.mcpServerList();
    ASSERT_EQ(list.size(), 1u);
    // The environment map becomes a list of pairs in key order, so MODE comes before PORT, and the
    // number 5 becomes the string "5". The disabled tools are not part of what the agent gets.
    EXPECT_EQ(JSONValue(list), JSONValue::parse(R"([{"name": "notes", "command": "notes-server",
        "args": ["--stdio"], "env": [{"name": "MODE", "value": "x"}, {"name": "PORT", "value": "5"}]}])"));
    // The approvable tools are those the server listed to us, less the disabled.
    const auto listed = [](const char* name, bool enabled) {
        auto tool = std::make_shared<MCPTool>();
        tool->name = QString::fromUtf8(name);
        tool->enabeld = enabled;
        return tool;
    };
    servers_[0]->setTools({listed("search", true), listed("wipe", false)});
    const auto allowed = service_.allowedServers();
    ASSERT_EQ(allowed.size(), 1);
    EXPECT_EQ(allowed[0].name, "notes");
    EXPECT_EQ(allowed[0].tools, QStringList{"search"});
    EXPECT_EQ(allowed[0].disabledTools, QStringList{"wipe"});
}

TEST_F(ACPAgentServiceTest, VendorWithoutCommand) {
    VendorModel vendor;
    vendor.id = "acp_empty";
    vendor.agentCommand = "  ";
    // The outer optional tells whether the callback ran, the inner one whether it brought an
    // error.
    std::optional<std::optional<AgentError>> completion;
    const auto request = service_.startSession(
        vendor, "", "hi", {}, [](const QString&) {},
        [&](const std::optional<AgentError>& error) { completion = error; });
    // There is no request to cancel, yet the completion still comes, so a caller waiting for it is
    // not left hanging.
    EXPECT_EQ(request, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return completion.has_value(); }));
    EXPECT_EQ(*completion, AgentError("ACPAgentService", 1,
                                      "No command is configured for this agent. Set it in "
                                      "Settings > Vendor."));

    std::optional<QList<ACPModelInfo>> models;
    // The model callback has no error parameter, so the missing command shows only as an empty
    // list.
    EXPECT_EQ(service_.fetchModels(vendor, [&](const QList<ACPModelInfo>& list) { models = list; }),
              nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return models.has_value(); }));
    EXPECT_TRUE(models->isEmpty());

    std::optional<ACPAgentService::HandshakeResult> tested;
    service_.testAgent(vendor,
                       [&](const ACPAgentService::HandshakeResult& result) { tested = result; });
    ASSERT_TRUE(test::waitUntil([&] { return tested.has_value(); }));
    ASSERT_FALSE(tested->has_value());
    EXPECT_EQ(tested->error(), AgentError("ACPAgentService", 1, "Enter a command first."));
}

TEST_F(ACPAgentServiceTest, AgentTestReportsTheHandshakeOnceWithACommandInTheArguments) {
    VendorModel vendor;
    // The command itself stays empty: the whole command line stands in the arguments and is run
    // all the same.
    vendor.agentArguments = agentCommand("acp-agent.mjs") + " chat";
    int reports = 0;
    std::optional<ACPAgentService::HandshakeResult> tested;
    service_.testAgent(vendor, [&](const ACPAgentService::HandshakeResult& result) {
        ++reports;
        tested = result;
    });
    ASSERT_TRUE(test::waitUntil([&] { return tested.has_value(); }));
    ASSERT_TRUE(tested->has_value());
    EXPECT_EQ((*tested)->displayText(), "Scripted Agent 1.2 (protocol v1)");
    // A handshake without an agent name shows "ACP agent" and leaves out the version.
    EXPECT_EQ(ACPAgentHandshake().displayText(), "ACP agent (protocol v1)");

    vendor.agentArguments = agentCommand("acp-raw-agent.js") + " exit-3";
    tested.reset();
    service_.testAgent(vendor, [&](const ACPAgentService::HandshakeResult& result) {
        ++reports;
        tested = result;
    });
    ASSERT_TRUE(test::waitUntil([&] { return tested.has_value(); }));
    ASSERT_FALSE(tested->has_value());
    EXPECT_EQ(tested->error().code, 3);
    // One report for each of the two runs. The counter is not reset between them, so a repeated
    // report from the first would show here too.
    EXPECT_EQ(reports, 2);
}

TEST_F(ACPAgentServiceTest, ModelListingReloadsTheEnvironmentAndReportsOnce) {
    VendorModel vendor;
    vendor.id = "acp_never_stored";
    vendor.agentCommand = agentCommand("acp-agent.mjs");
    vendor.agentEnvironment = "UNSAVED=1";
    // Built from the server source alone, whereas service_ also gets two empty arguments.
    // fetchModels() replaces the unsaved environment in the vendor passed to it.
    ACPAgentService keychainBacked(ACPAgentService::ServerSource([this] { return servers_; }));
    QList<QList<ACPModelInfo>> reports;
    const auto request = keychainBacked.fetchModels(
        vendor, [&](const QList<ACPModelInfo>& models) { reports.append(models); });
    ASSERT_NE(request, nullptr);
    // Nothing was stored in the keychain for this vendor.
    EXPECT_EQ(vendor.agentEnvironment, "");
    ASSERT_TRUE(test::waitUntil([&] { return !reports.isEmpty(); }));
    EXPECT_EQ(reports.value(0), (QList<ACPModelInfo>{{"fast", "Fast"}, {"deep", "Deep"}}));

    // An agent that fails its handshake lists nothing, once.
    vendor.agentCommand = agentCommand("acp-raw-agent.js") + " exit-3";
    // Without this the wait below would end at once on the report of the first run.
    reports.clear();
    keychainBacked.fetchModels(vendor,
                               [&](const QList<ACPModelInfo>& models) { reports.append(models); });
    ASSERT_TRUE(test::waitUntil([&] { return !reports.isEmpty(); }));
    EXPECT_EQ(reports, QList<QList<ACPModelInfo>>{{}});
}

TEST_F(ACPAgentServiceTest, CancelledChatTurnEndsWithCancelled) {
    VendorModel vendor;
    vendor.agentCommand = agentCommand("acp-agent.mjs") + " hang";
    std::optional<std::optional<AgentError>> completion;
    QStringList deltas;
    const auto request = service_.startSession(
        vendor, " fast ", "hi", {}, [&](const QString& text) { deltas.append(text); },
        [&](const std::optional<AgentError>& error) { completion = error; });
    ASSERT_NE(request, nullptr);
    // The first delta shows that the turn is running, so the cancel falls in the middle of it.
    ASSERT_TRUE(test::waitUntil([&] { return !deltas.isEmpty(); }));
    request->cancel();
    ASSERT_TRUE(test::waitUntil([&] { return completion.has_value(); }));
    EXPECT_EQ(*completion, AgentError("ACPAgentService", 2, "Cancelled."));
}

} // namespace
