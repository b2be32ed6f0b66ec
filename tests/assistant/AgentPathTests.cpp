#include "agents/ACPAgentService.h"
#include "agents/MCPService.h"
#include "assistant/ChatModel.h"
#include "assistant/LLMService.h"
#include "assistant/tools/NoteAssistantToolPrompt.h"
#include "storage/Global.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

TEST(CodexFinalStep, ErrorAndTextDecideHowTheTurnEnds) {
    const QString error = QStringLiteral("Codex failed");
    const QString envelope = QStringLiteral("<quillmar_tool_call>{");
    const struct {
        const char* name;
        std::optional<QString> error;
        QString text;
        bool noteAssistant;
        std::optional<QString> expected;
    } rows[] = {
        {"text", std::nullopt, "Answer", true, std::nullopt},
        {"unparsed envelope", std::nullopt, envelope, true, "Codex CLI returned an error."},
        {"envelope outside the assistant", std::nullopt, envelope, false, std::nullopt},
        {"empty", std::nullopt, "", true, "Codex CLI returned an empty response."},
        {"error, empty", error, "", false, error},
        {"error with envelope", error, envelope, true, error},
        {"error with text", error, "Answer", true, std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ChatModel::codexFinalError(row.error, row.text, row.noteAssistant), row.expected)
            << row.name;
    }
    EXPECT_EQ(ChatModel::acpFinalError(error, "Answer"), std::nullopt);
    EXPECT_EQ(ChatModel::acpFinalError(error, ""), error);
    EXPECT_EQ(ChatModel::acpFinalError(std::nullopt, ""),
              QStringLiteral("The agent returned an empty response."));
}

TEST(AgentPrompt, ComposesInstructionsRuleAndTranscript) {
    auto usable = MCPServer::fromDictionary({{"name", "s"}, {"command", " tool "}});
    MCPService withServer({usable});
    MCPService none({});
    const LLMService plain(LLMService::Environment{.mcp = &none});
    const LLMService serving(LLMService::Environment{.mcp = &withServer});
    ChatModel chat;
    chat.messages.append(MessageModel::make("user", "Q", "text", "P", true));

    const QString instruction = QStringLiteral(
        "Use this Quillmar chat as the source of truth. Answer note-writing, summarizing, "
        "editing, and Q&A requests directly and briefly.");
    const QString noCommands = QStringLiteral(
        "Do not execute commands, edit files, or run scripts. If file content is provided, treat "
        "it as context only.");
    const QString tail = QStringLiteral("Conversation:\n\nContext:\nP\n\nUser:\nQ");
    EXPECT_EQ(plain.agentPrompt(chat, LLMService::AgentKind::acp),
              instruction + "\n\n" + noCommands + "\n\n" + tail);
    EXPECT_EQ(serving.agentPrompt(chat, LLMService::AgentKind::codex),
              instruction + "\n\n" + noCommands + "\n\n" + tail);
    EXPECT_TRUE(serving.agentPrompt(chat, LLMService::AgentKind::acp)
                    .startsWith(instruction + "\n\nYou may use the tools provided by the connected "
                                              "MCP servers"));
    chat.noteAssistantEnabled = true;
    EXPECT_EQ(plain.agentPrompt(chat, LLMService::AgentKind::codex),
              noteAssistantTextToolPrompt() + "\n\n" + instruction + "\n\n" + tail);
}

TEST(ACPAgentPath, StreamsTheScriptedAgentsDeltasIntoTheReply) {
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    ASSERT_FALSE(node.isEmpty()) << "node is needed to run the scripted agent";
    ASSERT_TRUE(QFile::exists(QUILLMAR_SOURCE_DIR
                              "/tests/node_modules/@agentclientprotocol/sdk/package.json"))
        << "missing npm peer @agentclientprotocol/sdk: run `npm ci` in tests/";
    auto vendor = std::make_shared<VendorModel>();
    vendor->id = QStringLiteral("acp_scripted_test");
    vendor->agentCommand = node;
    vendor->agentArguments =
        QStringLiteral(QUILLMAR_SOURCE_DIR "/tests/agents/fixtures/acp-agent.mjs chat");
    Global::configuredVendors().append(vendor);

    MCPService none({});
    ACPAgentService agents([] { return MCPServerList{}; }, [](VendorModel&) {});
    const auto chat = ChatModel::make();
    chat->vendor = vendor->id;
    chat->setService(
        std::make_shared<LLMService>(LLMService::Environment{.mcp = &none, .acp = &agents}));
    chat->messages.append(MessageModel::make("user", "Hi", "text", "", true));
    chat->sendWithACPAgent();
    const bool finished = test::waitUntil(
        [&] { return !chat->activeStreamID() && chat->messages.last()->completed; });
    Global::configuredVendors().removeAll(vendor);
    ASSERT_TRUE(finished);
    EXPECT_EQ(chat->messages.last()->content, QStringLiteral("Hello, world!"));
    EXPECT_FALSE(chat->messages.last()->error.value_or(false));
}

TEST(ACPAgentPath, AnAgentWithoutCommandEndsTheTurnWithTheBackEndsMessage) {
    auto vendor = std::make_shared<VendorModel>();
    vendor->id = QStringLiteral("acp_empty_test");
    Global::configuredVendors().append(vendor);
    MCPService none({});
    ACPAgentService agents([] { return MCPServerList{}; }, [](VendorModel&) {});
    const auto chat = ChatModel::make();
    chat->vendor = vendor->id;
    chat->setService(
        std::make_shared<LLMService>(LLMService::Environment{.mcp = &none, .acp = &agents}));
    chat->messages.append(MessageModel::make("user", "Hi", "text", "", true));
    chat->sendWithACPAgent();
    const bool finished = test::waitUntil([&] { return !chat->activeStreamID(); });
    Global::configuredVendors().removeAll(vendor);
    ASSERT_TRUE(finished);
    EXPECT_EQ(
        chat->messages.last()->content,
        QStringLiteral("No command is configured for this agent. Set it in Settings > Vendor."));
    EXPECT_EQ(chat->messages.last()->error, true);
}

} // namespace
} // namespace quillmar
