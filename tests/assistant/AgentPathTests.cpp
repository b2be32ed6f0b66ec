/*
 * Tests the replies that come from agent programs, over ACP and through the Codex CLI. The first
 * tests call the rules for final errors and prompt composition directly; the others send a chat's
 * question to a scripted agent and poll until the reply ends. The ACP tests register their vendor
 * in the process-wide list and the Codex fixture saves a program path, so both undo this before
 * the next test. The background tests share one scenario in a base fixture, and its subclasses
 * supply the agent, the send call and the log to read.
 */
#include "AgentTestSupport.h"
#include "SendWithThePoolHeld.h"
#include "agents/ACPAgentService.h"
#include "agents/CodexCLIExecutableResolver.h"
#include "agents/CodexCLIService.h"
#include "agents/MCPService.h"
#include "assistant/ChatModel.h"
#include "assistant/LLMService.h"
#include "assistant/tools/NoteAssistantToolPrompt.h"
#include "platform/core/Dispatch.h"
#include "storage/Global.h"
#include "support/BackgroundPoolGate.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillmar {
namespace {

// Text decides first: an answer hides an error, so "Codex failed" with "Answer" gives no final
// error, while the same error with empty text is returned. An unparsed tool envelope counts as no
// answer, but just when the note assistant is on; with it off the same characters are ordinary
// text.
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
    // The ACP rule has no envelope case and takes no note assistant flag; its message for an empty
    // reply is its own.
    EXPECT_EQ(ChatModel::acpFinalError(error, "Answer"), std::nullopt);
    EXPECT_EQ(ChatModel::acpFinalError(error, ""), error);
    EXPECT_EQ(ChatModel::acpFinalError(std::nullopt, ""),
              QStringLiteral("The agent returned an empty response."));
}

TEST(AgentPrompt, ComposesInstructionsRuleAndTranscript) {
    // The spaces around the command must not make the server unusable: the ACP prompt below still
    // offers its tools.
    auto usable = MCPServer::fromDictionary({{"name", "s"}, {"command", " tool "}});
    MCPService withServer({usable});
    MCPService none({});
    const LLMService plain(LLMService::Environment{.mcp = &none});
    const LLMService serving(LLMService::Environment{.mcp = &withServer});
    ChatModel chat;
    chat.messages.append(MessageModel::make("user", "Q", "text", "P", true));
    // Reads the chat's flag and messages at the call, so switching the note assistant on further
    // down changes the next prompt.
    const auto prompt = [&chat](const LLMService& service, LLMService::AgentKind kind) {
        return LLMService::agentPrompt(service.agentInstructions(chat.noteAssistantEnabled, kind),
                                       chat.messages, chat.noteAssistantEnabled);
    };

    const QString instruction = QStringLiteral(
        "Use this Quillmar chat as the source of truth. Answer note-writing, summarizing, "
        "editing, and Q&A requests directly and briefly.");
    const QString noCommands = QStringLiteral(
        "Do not execute commands, edit files, or run scripts. If file content is provided, treat "
        "it as context only.");
    // The message's context "P" becomes a section of its own ahead of the question "Q".
    const QString tail = QStringLiteral("Conversation:\n\nContext:\nP\n\nUser:\nQ");
    EXPECT_EQ(prompt(plain, LLMService::AgentKind::acp),
              instruction + "\n\n" + noCommands + "\n\n" + tail);
    // A connected server changes nothing for Codex; the sentence about its tools goes to the ACP
    // kind, as the next check shows.
    EXPECT_EQ(prompt(serving, LLMService::AgentKind::codex),
              instruction + "\n\n" + noCommands + "\n\n" + tail);
    EXPECT_TRUE(prompt(serving, LLMService::AgentKind::acp)
                    .startsWith(instruction + "\n\nYou may use the tools provided by the connected "
                                              "MCP servers"));
    chat.noteAssistantEnabled = true;
    // With the note assistant on, its tool prompt comes first and the rule against commands and
    // edits is left out.
    EXPECT_EQ(prompt(plain, LLMService::AgentKind::codex),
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
    // The chat holds just the vendor's id, so the vendor has to be in the shared list before the
    // send.
    Global::configuredVendors().append(vendor);

    MCPService none({});
    ACPAgentService agents([] { return MCPServerList{}; }, [](VendorModel&) {});
    const auto chat = ChatModel::make();
    chat->vendor = vendor->id;
    chat->setService(
        std::make_shared<LLMService>(LLMService::Environment{.mcp = &none, .acp = &agents}));
    chat->messages.append(MessageModel::make("user", "Hi", "text", "", true));
    chat->sendWithACPAgent();
    // Both conditions are needed: the stream has to be released and the reply marked complete
    // before its text is compared.
    const bool finished = test::waitUntil(
        [&] { return !chat->activeStreamID() && chat->messages.last()->completed; });
    // Removed before the assertion, because a failing ASSERT returns from the test and would leave
    // the vendor in the list for later tests.
    Global::configuredVendors().removeAll(vendor);
    ASSERT_TRUE(finished);
    EXPECT_EQ(chat->messages.last()->content, QStringLiteral("Hello, world!"));
    EXPECT_FALSE(chat->messages.last()->error.value_or(false));
}

// The vendor has no agentCommand, so the turn ends without a program to run, and the explanation
// arrives as the reply's text with its error flag set.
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
    // The flag is optional and is compared with true, so an unset one fails here; the streaming
    // test above accepts unset as no error.
    EXPECT_EQ(chat->messages.last()->error, true);
}

// The texts of the prompts in an agent's log of the JSON-RPC lines it read:
// the first text item of list in the params of each call of method.
QStringList promptsInLog(const QByteArray& log, const std::string& method,
                         const std::string& list) {
    QStringList prompts;
    for (const QByteArray& line : log.split('\n')) {
        // Exceptions are off, so a line that is not JSON, such as the empty piece after the last
        // newline, gives a discarded value that is_object() rejects. Responses have no "method"
        // and compare as an empty name.
        const auto message = nlohmann::json::parse(line.toStdString(), nullptr, false);
        if (message.is_object() && message.value("method", "") == method) {
            // Read without checks: for a matching method, params must hold a non-empty array under
            // list whose first item has a string "text".
            prompts.append(
                QString::fromStdString(message["params"][list][0]["text"].get<std::string>()));
        }
    }
    return prompts;
}

// What the agent paths' tests of building the prompt off the main thread
// share: a chat with one question, sent by send() to an agent that logs the
// lines it reads.
class AgentPromptInTheBackground : public testing::Test {
protected:
    // A subclass sets service_ before it calls this, because startChat() hands that pointer to the
    // new chat.
    void SetUp() override {
        ASSERT_TRUE(test::nodePath()) << "node is needed to run the agents";
        startChat();
    }

    // Also called in mid-test: the new chat has none of the earlier messages but uses the same
    // service, and so the same agent log.
    void startChat() {
        chat_ = ChatModel::make();
        chat_->vendor = vendorID();
        chat_->setService(service_);
        chat_->messages.append(MessageModel::make("user", "Go", "text", "", true));
    }

    bool finished() const { return !chat_->activeStreamID() && chat_->messages.last()->completed; }

    // The attached file goes out read in, and the question as it was sent;
    // a stop before the pool's turn starts no agent: the next question is
    // the only other one the agent gets.
    void checkThePromptIsBuiltInTheBackgroundFromTheChatAsSent() {
        const QString path = folder_.write(QStringLiteral("notes.txt"), "attached words");
        test::sendWithThePoolHeld(*chat_, path, [&] { send(); });
        ASSERT_TRUE(test::waitUntil([&] { return finished(); }));
        QStringList prompts = loggedPrompts();
        // One prompt also means that the send was not repeated when the pool was released.
        ASSERT_EQ(prompts.size(), 1);
        EXPECT_TRUE(prompts[0].contains(QStringLiteral("User attached file ") + path +
                                        QStringLiteral(":\nattached words")))
            << prompts[0].toStdString();
        EXPECT_TRUE(prompts[0].endsWith(QStringLiteral("User:\nGo"))) << prompts[0].toStdString();

        startChat();
        {
            // The gate lives to the end of this block, so the stop comes while the prompt's job is
            // still waiting for the pool.
            test::BackgroundPoolGate gate(*dispatch::backgroundPool());
            send();
            chat_->stopReply(true);
        }
        // The job has to finish first, and then the main thread needs a turn to run what the job
        // posted to it; checking earlier could miss a late start of the agent.
        dispatch::backgroundPool()->waitForDone();
        ASSERT_TRUE(test::waitForNextTurn());
        EXPECT_FALSE(chat_->currentChatSession());
        EXPECT_TRUE(chat_->messages.last()->completed);
        chat_->messages.append(MessageModel::make("user", "Again", "text", "", true));
        send();
        ASSERT_TRUE(test::waitUntil([&] { return finished(); }));
        prompts = loggedPrompts();
        // The log is cumulative: entry 0 is the first chat's prompt and entry 1 is "Again". A
        // prompt from the stopped send would make it three.
        ASSERT_EQ(prompts.size(), 2);
        EXPECT_TRUE(prompts[1].endsWith(QStringLiteral("User:\nAgain")))
            << prompts[1].toStdString();
    }

    virtual QString vendorID() const = 0;
    virtual void send() = 0;
    // The prompts the agent was given, in order.
    virtual QStringList loggedPrompts() const = 0;

    test::TemporaryFolder folder_;
    // Declared before service_, which is given its address, so that it is destroyed after the
    // fixture's service pointer.
    MCPService mcp_{{}};
    std::shared_ptr<LLMService> service_;
    ChatPointer chat_;
};

// The scripted ACP agent appends every byte it reads to its log.
class ACPPromptInTheBackground : public AgentPromptInTheBackground {
protected:
    // Fills in the vendor and the service first and calls the base last, since the base binds the
    // chat to both.
    void SetUp() override {
        ASSERT_TRUE(QFile::exists(QUILLMAR_SOURCE_DIR
                                  "/tests/node_modules/@agentclientprotocol/sdk/package.json"))
            << "missing npm peer @agentclientprotocol/sdk: run `npm ci` in tests/";
        vendor_->id = QStringLiteral("acp_prompt_test");
        // Without node the command stays empty here, and the base SetUp then fails with the
        // message about node.
        vendor_->agentCommand = test::nodePath().value_or(QString());
        vendor_->agentArguments =
            QStringLiteral(QUILLMAR_SOURCE_DIR "/tests/agents/fixtures/acp-agent.mjs chat");
        // The same file that loggedPrompts() reads; it lies in the fixture's own folder, so
        // another test's prompts are not counted.
        vendor_->agentEnvironment = QStringLiteral("ACP_LOG=") + folder_.filePath("acp.log");
        Global::configuredVendors().append(vendor_);
        service_ =
            std::make_shared<LLMService>(LLMService::Environment{.mcp = &mcp_, .acp = &agents_});
        AgentPromptInTheBackground::SetUp();
    }
    // GoogleTest runs this after a failed SetUp too; removing a vendor that was not added does
    // nothing.
    void TearDown() override { Global::configuredVendors().removeAll(vendor_); }

    QString vendorID() const override { return vendor_->id; }
    void send() override { chat_->sendWithACPAgent(); }
    QStringList loggedPrompts() const override {
        return promptsInLog(folder_.read("acp.log"), "session/prompt", "prompt");
    }

    std::shared_ptr<VendorModel> vendor_ = std::make_shared<VendorModel>();
    ACPAgentService agents_{[] { return MCPServerList{}; }, [](VendorModel&) {}};
};

TEST_F(ACPPromptInTheBackground, ThePromptIsBuiltInTheBackgroundFromTheChatAsSent) {
    checkThePromptIsBuiltInTheBackgroundFromTheChatAsSent();
}

// The stand-in Codex program of the agents tests logs each line it reads.
class CodexPromptInTheBackground : public AgentPromptInTheBackground {
protected:
    void SetUp() override {
        CodexCLIService::saveCLIPath(QUILLMAR_SOURCE_DIR "/tests/agents/fixtures/fake-codex.js");
        QMap<QString, QString> environment;
        // The resolver gets a complete environment, so ours is copied, PATH included. The two
        // FAKE_CODEX variables are inserted afterwards and replace inherited ones of the same
        // name.
        const QProcessEnvironment ours = QProcessEnvironment::systemEnvironment();
        for (const QString& key : ours.keys()) {
            environment.insert(key, ours.value(key));
        }
        environment.insert("FAKE_CODEX_SCENARIO", "deltas");
        environment.insert("FAKE_CODEX_LOG", folder_.filePath("codex.log"));
        // A login shell with no start-up output.
        const QString shell = folder_.write("shell", "#!/bin/sh\n");
        // The written script needs the execute bit to be started as a shell; it is added to the
        // permissions the file already has.
        QFile::setPermissions(shell, QFile::permissions(shell) | QFile::ExeOwner);
        // The fixture owns the Codex service and LLMService gets a plain pointer to it, so it is
        // created first and kept in a member.
        codex_ = std::make_unique<CodexCLIService>(std::make_shared<CodexCLIExecutableResolver>(
            CodexCLIResolverOptions{.environment = environment,
                                    .shell = LoginShell(shell, LoginShell::Family::Posix)}));
        service_ = std::make_shared<LLMService>(
            LLMService::Environment{.mcp = &mcp_, .codex = codex_.get()});
        AgentPromptInTheBackground::SetUp();
    }
    void TearDown() override { CodexCLIService::saveCLIPath(QString()); }

    // A fixed id, with no entry added to the configured vendors as the ACP fixture does.
    QString vendorID() const override { return QStringLiteral("codex_cli"); }
    void send() override { chat_->sendWithCodexCLI(); }
    QStringList loggedPrompts() const override {
        // Codex takes the prompt as the "input" list of "turn/start", where ACP has the "prompt"
        // list of "session/prompt".
        return promptsInLog(folder_.read("codex.log"), "turn/start", "input");
    }

    std::unique_ptr<CodexCLIService> codex_;
};

TEST_F(CodexPromptInTheBackground, ThePromptIsBuiltInTheBackgroundFromTheChatAsSent) {
    checkThePromptIsBuiltInTheBackgroundFromTheChatAsSent();
}

} // namespace
} // namespace quillmar
