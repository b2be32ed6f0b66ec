#include "LoopbackHttpServer.h"
#include "SendWithThePoolHeld.h"
#include "agents/MCPService.h"
#include "assistant/AttachedFiles.h"
#include "assistant/ChatModel.h"
#include "assistant/ChatModelCodec.h"
#include "assistant/LLMService.h"
#include "assistant/tools/NoteAssistantToolPrompt.h"
#include "assistant/tools/NoteAssistantToolService.h"
#include "llm/client/ClientQueue.h"
#include "llm/client/LLMClient.h"
#include "platform/core/Dispatch.h"
#include "storage/Global.h"
#include "support/BackgroundPoolGate.h"
#include "support/HeldProgram.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillmar {
namespace {

using json = nlohmann::json;
using test::LoopbackHttpServer;

QByteArray chunk(const json& delta) {
    const json body{{"id", "c"},
                    {"object", "chat.completion.chunk"},
                    {"created", 1},
                    {"model", "m"},
                    {"choices", json::array({{{"index", 0}, {"delta", delta}}})}};
    return "data: " + QByteArray::fromStdString(body.dump()) + "\n\n";
}

QByteArray toolCallStart(int index, const char* id, const char* name) {
    return chunk(
        {{"tool_calls", json::array({{{"index", index},
                                      {"id", id},
                                      {"type", "function"},
                                      {"function", {{"name", name}, {"arguments", ""}}}}})}});
}

QByteArray toolCallArguments(int index, const char* arguments) {
    return chunk({{"tool_calls",
                   json::array({{{"index", index}, {"function", {{"arguments", arguments}}}}})}});
}

void stream(const std::shared_ptr<LoopbackHttpServer::Exchange>& exchange, const QByteArray& body) {
    exchange->sendHead(200, {{"Content-Type", "text/event-stream"}});
    exchange->sendBody(body + "data: [DONE]\n\n");
    exchange->close();
}

// A chat bound to a custom vendor served by a loopback server.
class ChatCompletionPath : public ::testing::Test {
protected:
    void SetUp() override {
        auto vendor = std::make_shared<VendorModel>();
        vendor->id = QStringLiteral("loopback_test");
        vendor->name = QStringLiteral("Loopback");
        vendor->subPath = QStringLiteral("/v1");
        vendor_ = vendor;
        Global::configuredVendors().append(vendor);
        startChat();
    }
    void TearDown() override { Global::configuredVendors().removeAll(vendor_); }

    // A new chat with one user message, bound to the vendor.
    void startChat() {
        chat_ = ChatModel::make();
        chat_->vendor = vendor_->id;
        chat_->model = QStringLiteral("m");
        chat_->setService(service_);
        chat_->messages.append(MessageModel::make(QStringLiteral("user"), QStringLiteral("Go"),
                                                  QStringLiteral("text"), QString(), true));
    }

    void send(LoopbackHttpServer& server) {
        vendor_->host = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
        const auto configuration = service_->clientConfiguration(*vendor_);
        ASSERT_TRUE(configuration);
        chat_->sendChatCompletion(std::make_shared<LLMClient>(*configuration));
    }

    // The chat runs with the note assistant's tools over a notes folder
    // holding Ideas.md; the search finds its program on searchProgramPath.
    void useNoteTools(std::optional<QString> searchProgramPath = {}) {
        notes_.write(QStringLiteral("Ideas.md"), "# Ideas\n");
        tools_ = std::make_unique<NoteAssistantToolService>(NoteAssistantToolService::Environment{
            .sourcePaths = [this] { return QStringList{notes_.path()}; },
            .searchProgramPath = searchProgramPath});
        chat_->setService(std::make_shared<LLMService>(
            LLMService::Environment{.mcp = &mcp_, .tools = tools_.get()}));
        chat_->noteAssistantEnabled = true;
    }

    // Answers the chat's first request with toolRound and the next with
    // reply; the messages the chat sent with that next request, none (and a
    // failure) when the chat did not end after exactly two requests.
    json messagesAfterToolRound(const QByteArray& toolRound, const QByteArray& reply) {
        LoopbackHttpServer server([&](const auto& exchange) {
            stream(exchange, server.requests().size() == 1 ? toolRound : reply);
        });
        send(server);
        if (!test::waitUntil([&] { return finished(); }) || server.requests().size() != 2) {
            ADD_FAILURE() << "the chat made " << server.requests().size() << " requests";
            return json();
        }
        return json::parse(server.requests()[1].body.toStdString())["messages"];
    }

    bool finished() const { return !chat_->activeStreamID() && chat_->messages.last()->completed; }

    // Waits until the client's queue has handled everything queued on it so
    // far (a cancel included) and the main thread has run every block that
    // the queue handed over meanwhile.
    static bool drainClient() {
        const auto drained = std::make_shared<bool>(false);
        ClientQueue::shared().dispatch(
            [drained] { dispatch::runOnMainThread([drained] { *drained = true; }); });
        return test::waitUntil([&] { return *drained; });
    }

    test::TemporaryFolder notes_;
    std::unique_ptr<NoteAssistantToolService> tools_;
    MCPService mcp_{{}};
    std::shared_ptr<LLMService> service_ =
        std::make_shared<LLMService>(LLMService::Environment{.mcp = &mcp_});
    std::shared_ptr<VendorModel> vendor_;
    ChatPointer chat_ = ChatModel::make();
};

TEST_F(ChatCompletionPath, RunsBothStreamedCallsAndSendsTheirPairsInOrder) {
    LoopbackHttpServer server([&](const auto& exchange) {
        if (server.requests().size() == 1) {
            stream(exchange, toolCallStart(0, "call_a", "alpha") +
                                 toolCallStart(1, "call_b", "beta") +
                                 toolCallArguments(0, "{\"x\":") + toolCallArguments(1, "{}") +
                                 toolCallArguments(0, "1}"));
        } else {
            stream(exchange, chunk({{"content", "  All done \n"}}));
        }
    });
    send(server);
    ASSERT_TRUE(test::waitUntil([&] { return finished(); }));

    ASSERT_EQ(server.requests().size(), 2u);
    const json second = json::parse(server.requests()[1].body.toStdString());
    const json& messages = second["messages"];
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[0]["role"], "user");
    EXPECT_EQ(messages[1]["role"], "assistant");
    EXPECT_EQ(messages[1]["tool_calls"][0]["id"], "call_a");
    EXPECT_EQ(messages[1]["tool_calls"][0]["function"]["arguments"], "{\"x\":1}");
    EXPECT_EQ(messages[2]["role"], "tool");
    EXPECT_EQ(messages[2]["tool_call_id"], "call_a");
    EXPECT_EQ(messages[3]["tool_calls"][0]["id"], "call_b");
    EXPECT_EQ(messages[4]["tool_call_id"], "call_b");
    const json result = json::parse(messages[4]["content"].get<std::string>());
    EXPECT_EQ(result["ok"], false);
    EXPECT_EQ(result["error"], "Unknown or disabled tool: beta");

    const MessageModel& reply = *chat_->messages.last();
    EXPECT_EQ(chat_->messages.size(), 2);
    EXPECT_EQ(reply.content, QStringLiteral("All done"));
    EXPECT_FALSE(reply.error.value_or(false));
    ASSERT_TRUE(reply.toolHistory);
    ASSERT_EQ(reply.toolHistory->size(), 2);
    EXPECT_EQ(reply.toolHistory->at(0)->name, QStringLiteral("alpha"));
    EXPECT_TRUE(reply.toolHistory->at(1)->called);
}

TEST_F(ChatCompletionPath, StreamedArgumentsAreJoinedWhateverTheVendorRepeatsOrLeavesOut) {
    // One call in two pieces, from a vendor that repeats the id and the name
    // with every piece, and from one that never sends an id.
    const auto piece = [](const char* id, const char* arguments) {
        json call{{"index", 0},
                  {"type", "function"},
                  {"function", {{"name", "alpha"}, {"arguments", arguments}}}};
        if (id) {
            call["id"] = id;
        }
        return chunk({{"tool_calls", json::array({call})}});
    };
    for (const char* id : {"call_a", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(id ? "repeated id and name" : "no id");
        startChat();
        const json messages = messagesAfterToolRound(piece(id, "{\"x\":") + piece(id, "1}"),
                                                     chunk({{"content", "done"}}));
        ASSERT_TRUE(messages.is_array());
        ASSERT_EQ(messages.size(), 3u);
        const json& call = messages[1]["tool_calls"][0];
        EXPECT_EQ(call["function"]["arguments"], "{\"x\":1}");
        EXPECT_EQ(call["function"]["name"], "alpha");
        EXPECT_FALSE(call["id"].get<std::string>().empty());
        if (id) {
            EXPECT_EQ(call["id"], id);
        }
        EXPECT_EQ(messages[2]["tool_call_id"], call["id"]);
    }
}

// Some vendors send each whole call in one piece, all under index 0.
TEST_F(ChatCompletionPath, TwoWholeCallsUnderOneIndexRunAsTwoCalls) {
    const auto wholeCall = [](const char* id, const char* name, const char* arguments) {
        return chunk({{"tool_calls",
                       json::array({{{"index", 0},
                                     {"id", id},
                                     {"type", "function"},
                                     {"function", {{"name", name}, {"arguments", arguments}}}}})}});
    };
    const json messages = messagesAfterToolRound(wholeCall("call_a", "alpha", R"({"query":"a"})") +
                                                     wholeCall("call_b", "beta", R"({"path":"/"})"),
                                                 chunk({{"content", "done"}}));
    ASSERT_TRUE(messages.is_array());
    ASSERT_EQ(messages.size(), 5u);
    const struct {
        const char* id;
        const char* name;
        const char* arguments;
    } calls[] = {{"call_a", "alpha", R"({"query":"a"})"}, {"call_b", "beta", R"({"path":"/"})"}};
    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(calls[index].id);
        const json& call = messages[1 + 2 * index]["tool_calls"][0];
        EXPECT_EQ(call["id"], calls[index].id);
        EXPECT_EQ(call["function"]["name"], calls[index].name);
        EXPECT_EQ(call["function"]["arguments"], calls[index].arguments);
        EXPECT_EQ(messages[2 + 2 * index]["tool_call_id"], calls[index].id);
    }
    ASSERT_TRUE(chat_->messages.last()->toolHistory);
    EXPECT_EQ(chat_->messages.last()->toolHistory->size(), 2);
}

// Arguments cut off or run together are the model's mistake: the tool does
// not run on an empty object in their place, and the model is told why.
TEST_F(ChatCompletionPath, ArgumentsThatAreNoJSONObjectRunNoToolAndComeBackAsAnError) {
    useNoteTools();
    const json messages = messagesAfterToolRound(toolCallStart(0, "call_a", "list_files") +
                                                     toolCallArguments(0, R"({"path":)"),
                                                 chunk({{"content", "Sorry."}}));
    ASSERT_TRUE(messages.is_array());
    const json& result = messages.back();
    EXPECT_EQ(result["tool_call_id"], "call_a");
    const json content = json::parse(result["content"].get<std::string>());
    EXPECT_EQ(content["ok"], false);
    EXPECT_EQ(content.value("error", std::string()),
              R"(The arguments are not a JSON object: {"path":)");
    EXPECT_EQ(result["content"].get<std::string>().find("Ideas.md"), std::string::npos);
}

// The note assistant's tools are offered only in its own chat: a vendor that
// names one in another chat gets the usual error back and nothing is written.
TEST_F(ChatCompletionPath, ANoteToolRunsOnlyInTheChatThatOfferedIt) {
    const QString plan = notes_.filePath(QStringLiteral("Plan.md"));
    const json arguments{
        {"path", plan.toStdString()}, {"type", "markdown"}, {"content", "# Plan\n"}};
    for (const bool offered : {false, true}) {
        SCOPED_TRACE(offered ? "the note assistant's chat" : "a plain chat");
        startChat();
        useNoteTools();
        chat_->noteAssistantEnabled = offered;
        const json messages =
            messagesAfterToolRound(toolCallStart(0, "call_write", "create_file") +
                                       toolCallArguments(0, arguments.dump().c_str()),
                                   chunk({{"content", "Done."}}));
        ASSERT_TRUE(messages.is_array());
        const json result = json::parse(messages.back()["content"].get<std::string>());
        EXPECT_EQ(result["ok"], offered);
        EXPECT_EQ(QFileInfo::exists(plan), offered);
        const MessageModel& reply = *chat_->messages.last();
        ASSERT_TRUE(reply.toolHistory);
        ASSERT_EQ(reply.toolHistory->size(), 1);
        EXPECT_EQ(json::parse(reply.toolHistory->at(0)->content.toStdString()), result);
        if (!offered) {
            EXPECT_EQ(result["error"], "Unknown or disabled tool: create_file");
        }
    }
}

TEST_F(ChatCompletionPath, AModelThatAlwaysCallsAToolStopsAtTheCap) {
    int served = 0;
    LoopbackHttpServer server([&](const auto& exchange) {
        ++served;
        const QByteArray id = "call_" + QByteArray::number(served);
        stream(exchange, toolCallStart(0, id.constData(), "again"));
    });
    send(server);
    ASSERT_TRUE(test::waitUntil([&] { return finished(); }));
    EXPECT_EQ(served, ChatModel::maxToolRounds + 1);
    const MessageModel& reply = *chat_->messages.last();
    EXPECT_EQ(reply.content, QStringLiteral("Too many function calls"));
    EXPECT_EQ(reply.error, true);
    EXPECT_EQ(reply.retries, 0);
    EXPECT_EQ(reply.toolHistory->size(), ChatModel::maxToolRounds);
}

TEST_F(ChatCompletionPath, AStreamFailureEndsTheReplyWithItsDescription) {
    LoopbackHttpServer server([&](const auto& exchange) {
        exchange->respond(500, "application/json", R"({"error":{"message":"Boom","type":"x"}})");
    });
    send(server);
    ASSERT_TRUE(test::waitUntil([&] { return finished(); }));
    EXPECT_EQ(chat_->messages.last()->error, true);
    EXPECT_TRUE(chat_->messages.last()->content.contains(QStringLiteral("500")))
        << chat_->messages.last()->content.toStdString();
}

// The user's choice of a file is kept in the chat record: the chat read
// back from it sends the file, and a file that is gone is reported missing.
TEST_F(ChatCompletionPath, AReopenedChatSendsItsAttachedFile) {
    test::TemporaryFolder folder;
    const QString path = folder.write(QStringLiteral("notes.txt"), "attached words");
    chat_->messages.prepend(AttachedFiles::makeFileMessage(path));
    const auto reopened = ChatModelCodec::decode(ChatModelCodec::encode(*chat_));
    ASSERT_TRUE(reopened);
    chat_ = *reopened;
    chat_->setService(service_);
    EXPECT_EQ(AttachedFiles::state(*chat_->messages.first()), AttachedFiles::State::approved);

    LoopbackHttpServer server([&](const auto& exchange) {
        stream(exchange, chunk({{"content", "Read it"}}));
    });
    send(server);
    ASSERT_TRUE(test::waitUntil([&] { return finished(); }));
    EXPECT_TRUE(server.requests()[0].body.contains("attached words"));

    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(AttachedFiles::state(*chat_->messages.first()), AttachedFiles::State::missing);
}

// A seal is good only for its own path: one copied to another path, or made
// up, gets the file nowhere.
TEST(AttachedFiles, ASealFromElsewhereApprovesNothing) {
    test::TemporaryFolder folder;
    const QString chosen = folder.write(QStringLiteral("chosen.txt"), "chosen");
    const QString other = folder.write(QStringLiteral("other.txt"), "other");
    const auto copied = MessageModel::make("user", other, "file", "", true);
    copied->attachmentSeal = AttachedFiles::makeFileMessage(chosen)->attachmentSeal;
    ASSERT_TRUE(copied->attachmentSeal);
    const auto madeUp = MessageModel::make("user", other, "file", "", true);
    madeUp->attachmentSeal = QString(64, u'0');
    for (const auto& message :
         {copied, madeUp, MessageModel::make("user", other, "file", "", true)}) {
        EXPECT_EQ(AttachedFiles::state(*message), AttachedFiles::State::notApproved);
        EXPECT_EQ(LLMService::attachedFileText(*message), QStringLiteral("Couldn't read file"));
    }
}

TEST_F(ChatCompletionPath, AnEnvelopeThatDoesNotParseKeepsItsText) {
    chat_->noteAssistantEnabled = true;
    LoopbackHttpServer server([&](const auto& exchange) {
        stream(exchange, chunk({{"content", "<quillmar_tool_call>{broken"}}));
    });
    send(server);
    ASSERT_TRUE(test::waitUntil([&] { return finished(); }));
    EXPECT_EQ(chat_->messages.last()->content, QStringLiteral("<quillmar_tool_call>{broken"));
    const json first = json::parse(server.requests()[0].body.toStdString());
    EXPECT_EQ(first["messages"][0]["role"], "system");
    // The introduction of the text tool prompt alone: the tools go as
    // function definitions.
    const QString introduction = noteAssistantPromptIntroduction();
    EXPECT_EQ(first["messages"][0]["content"], introduction.toStdString());
    EXPECT_TRUE(introduction.startsWith(QStringLiteral("You are the Quillmar note assistant.")));
    EXPECT_TRUE(noteAssistantTextToolPrompt().startsWith(introduction +
                                                         QStringLiteral("\n\nTools available:\n")));
    EXPECT_EQ(first["tools"].size(), 12u);
    EXPECT_EQ(first["tool_choice"], "auto");
}

TEST_F(ChatCompletionPath, ATextToolCallRunsAndIsSentBackAsANativePair) {
    useNoteTools();
    const json messages =
        messagesAfterToolRound(chunk({{"content", "<quillmar_tool_call>{\"name\": \"list_files\", "
                                                  "\"arguments\": {}}</quillmar_tool_call>"}}),
                               chunk({{"content", "You have one note."}}));
    ASSERT_TRUE(messages.is_array());
    const json& call = messages[messages.size() - 2];
    const json& result = messages.back();
    EXPECT_EQ(call["tool_calls"][0]["function"]["name"], "list_files");
    EXPECT_EQ(call["tool_calls"][0]["id"].get<std::string>().size(), 36u);
    EXPECT_EQ(result["tool_call_id"], call["tool_calls"][0]["id"]);
    EXPECT_NE(result["content"].get<std::string>().find("Ideas.md"), std::string::npos);
    EXPECT_EQ(chat_->messages.last()->content, QStringLiteral("You have one note."));
}

// A view whose user presses stop as soon as the first text shows.
class StopOnFirstText final : public ChatModelDelegate {
public:
    explicit StopOnFirstText(ChatModel& chat)
        : chat_(chat) {}
    void noteRowsChangedAndScrollToEnd() override {}
    void reloadMessageRow(const MessagePointer&) override {}
    void reloadLastMessageRow(bool) override {
        if (!stopped && chat_.messages.last()->content == QStringLiteral("Partial")) {
            stopped = true;
            chat_.stopStreaming(false);
        }
    }
    bool stopped = false;

private:
    ChatModel& chat_;
};

// Both chunks are written at once, so the second one's block is usually
// already queued on the main thread when the stop comes. The checks wait
// until the client's queue has handled the cancel and handed everything
// before it to the main thread; a cancelled transfer delivers nothing after.
TEST_F(ChatCompletionPath, ChunksOfAStoppedStreamChangeNothing) {
    LoopbackHttpServer server([&](const auto& exchange) {
        exchange->sendHead(200, {{"Content-Type", "text/event-stream"}});
        exchange->sendBody(chunk({{"content", "Partial"}}) + chunk({{"content", " more"}}));
    });
    const auto view = std::make_shared<StopOnFirstText>(*chat_);
    chat_->setDelegate(view);
    send(server);
    ASSERT_TRUE(test::waitUntil([&] { return view->stopped; }));
    ASSERT_TRUE(drainClient());

    const MessageModel& reply = *chat_->messages.last();
    EXPECT_EQ(reply.content, QStringLiteral("Partial"));
    EXPECT_TRUE(reply.completed);
    EXPECT_FALSE(reply.loading);
    EXPECT_FALSE(chat_->activeStreamID());
    EXPECT_FALSE(chat_->currentChatSession());
}

// Stop kept the words that had come, but the vendor's connection stayed open
// and it went on sending to the end of its answer. Stop closes it at once,
// in the first round of a reply and in a round after a tool call.
TEST_F(ChatCompletionPath, StopClosesTheVendorsConnectionAndKeepsTheWordsSoFar) {
    for (const bool afterATool : {false, true}) {
        SCOPED_TRACE(afterATool ? "round after a tool call" : "first round");
        startChat();
        std::shared_ptr<LoopbackHttpServer::Exchange> answering;
        LoopbackHttpServer server([&](const auto& exchange) {
            if (afterATool && server.requests().size() == 1) {
                stream(exchange, toolCallStart(0, "call_a", "alpha"));
                return;
            }
            answering = exchange;
            exchange->sendHead(200, {{"Content-Type", "text/event-stream"}});
            exchange->sendBody(chunk({{"content", "Porto, then"}}));
        });
        send(server);
        ASSERT_TRUE(test::waitUntil(
            [&] { return chat_->messages.last()->content == QStringLiteral("Porto, then"); }));
        ASSERT_TRUE(answering->isOpen());
        chat_->stopStreaming(true);
        EXPECT_TRUE(test::waitUntil([&] { return !answering->isOpen(); }));
        EXPECT_EQ(chat_->messages.last()->content, QStringLiteral("Porto, then"));
        EXPECT_TRUE(chat_->messages.last()->completed);
        EXPECT_EQ(server.requests().size(), afterATool ? 2u : 1u);
    }
}

// A running tool stops when its chat is closed: the search it runs ends its
// program, and nothing of it reaches the chat or the vendor.
TEST_F(ChatCompletionPath, ClosingTheChatStopsItsRunningTool) {
    test::HeldProgram searchProgram(QStringLiteral("rg"), QStringLiteral("held-search"));
    useNoteTools(searchProgram.folder());
    LoopbackHttpServer server([&](const auto& exchange) {
        stream(exchange, toolCallStart(0, "call_s", "search_files") +
                             toolCallArguments(0, R"({"query":"held-search"})"));
    });
    send(server);
    ASSERT_TRUE(searchProgram.waitUntilStarted());
    const MessagePointer stopped = chat_->messages.last();
    chat_->stopStreaming(false);
    ASSERT_TRUE(test::waitUntil([&] { return !searchProgram.isRunning(); }));
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_TRUE(test::waitForNextTurn());
    EXPECT_FALSE(chat_->activeStreamID());
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(stopped->toolHistory.value_or(QList<MCPMessagePointer>()).isEmpty());
}

// The quit stopped a reply while its tool ran: the reply kept "Calling
// tool: ..." in its file, and the next question sent that status to the
// vendor as the assistant's words, also from the chat as the next start
// reads it. The reply keeps the words that came, none here, and the request
// goes without it.
TEST_F(ChatCompletionPath, AToolStatusLeftByTheQuitIsNotSentAsTheAssistantsWords) {
    test::HeldProgram searchProgram(QStringLiteral("rg"), QStringLiteral("held-search"));
    useNoteTools(searchProgram.folder());
    LoopbackHttpServer server([&](const auto& exchange) {
        stream(exchange, server.requests().size() > 1
                             ? chunk({{"content", "Done"}})
                             : toolCallStart(0, "call_s", "search_files") +
                                   toolCallArguments(0, R"({"query":"held-search"})"));
    });
    send(server);
    ASSERT_TRUE(searchProgram.waitUntilStarted());
    ChatModel::stopEveryReply();
    ASSERT_TRUE(test::waitUntil([&] { return !searchProgram.isRunning(); }));
    EXPECT_EQ(chat_->messages.last()->content, QString());
    EXPECT_FALSE(chat_->messages.last()->status);
    EXPECT_TRUE(chat_->messages.last()->completed);

    const auto read = ChatModelCodec::decode(chat_->record());
    ASSERT_TRUE(read);
    chat_ = *read;
    chat_->setService(
        std::make_shared<LLMService>(LLMService::Environment{.mcp = &mcp_, .tools = tools_.get()}));
    chat_->noteAssistantEnabled = true;
    chat_->messages.append(MessageModel::make(QStringLiteral("user"), QStringLiteral("Again"),
                                              QStringLiteral("text"), QString(), true));
    send(server);
    ASSERT_TRUE(test::waitUntil([&] { return finished(); }));
    ASSERT_EQ(server.requests().size(), 2u);
    const json request = json::parse(server.requests()[1].body.toStdString());
    std::vector<std::pair<std::string, std::string>> sent;
    for (const json& message : request["messages"]) {
        if (message["role"] != "system") {
            sent.emplace_back(message["role"], message["content"]);
        }
    }
    EXPECT_EQ(sent, (std::vector<std::pair<std::string, std::string>>{{"user", "Go\n\nAgain"}}));
    EXPECT_EQ(chat_->messages.last()->content, QStringLiteral("Done"));
}

// A question sent after the stop button while the stopped round's tool runs
// gets a reply of its own; the tool, a native call or one written in the
// answer text, runs to its end and is recorded in the stopped reply, which
// then shows the call and its result instead of "Calling tool: ...".
TEST_F(ChatCompletionPath, AQuestionAfterStopLetsTheStoppedRoundsToolEndInItsOwnReply) {
    const struct {
        const char* name;
        QByteArray toolRound;
        // The last message of the next request: the stopped reply's words
        // come before the next question, and without words its question is
        // joined to the next.
        const char* lastSent;
    } cases[] = {
        {"NativeCall",
         toolCallStart(0, "call_s", "search_files") +
             toolCallArguments(0, R"({"query":"held-search"})"),
         "Go\n\nAgain"},
        {"TextCall",
         chunk({{"content", "<quillmar_tool_call>{\"name\": \"search_files\", "
                            "\"arguments\": {\"query\": \"held-search\"}}"
                            "</quillmar_tool_call>"}}),
         "Again"},
    };
    for (const auto& current : cases) {
        SCOPED_TRACE(current.name);
        startChat();
        test::HeldProgram searchProgram(QStringLiteral("rg"), QStringLiteral("held-search"));
        useNoteTools(searchProgram.folder());
        LoopbackHttpServer server([&](const auto& exchange) {
            stream(exchange,
                   server.requests().size() > 1 ? chunk({{"content", "Done"}}) : current.toolRound);
        });
        send(server);
        ASSERT_TRUE(searchProgram.waitUntilStarted());
        const MessagePointer stopped = chat_->messages.last();
        chat_->stopReply(true);
        chat_->messages.append(MessageModel::make(QStringLiteral("user"), QStringLiteral("Again"),
                                                  QStringLiteral("text"), QString(), true));
        send(server);
        ASSERT_TRUE(test::waitUntil([&] { return finished(); }));
        EXPECT_TRUE(searchProgram.isRunning());
        searchProgram.open();
        ASSERT_TRUE(test::waitUntil(
            [&] { return !stopped->toolHistory.value_or(QList<MCPMessagePointer>()).isEmpty(); }));

        const auto calls = *stopped->toolHistory;
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0]->name, "search_files");
        EXPECT_TRUE(calls[0]->called);
        EXPECT_EQ(stopped->content, "Assistant requested tool search_files with arguments:\n" +
                                        calls[0]->arguments + "\n\nTool result:\n" +
                                        calls[0]->content);
        ASSERT_EQ(chat_->messages.size(), 4);
        const MessageModel& reply = *chat_->messages.last();
        EXPECT_EQ(reply.content, QStringLiteral("Done"));
        EXPECT_TRUE(reply.toolHistory.value_or(QList<MCPMessagePointer>()).isEmpty());
        EXPECT_TRUE(chat_->messages[2]->toolHistory.value_or(QList<MCPMessagePointer>()).isEmpty());
        EXPECT_FALSE(chat_->activeStreamID());
        ASSERT_EQ(server.requests().size(), 2u);
        const json sent = json::parse(server.requests()[1].body.toStdString())["messages"];
        EXPECT_EQ(sent.back()["content"], current.lastSent);
        for (const json& message : sent) {
            EXPECT_NE(message["role"], "tool");
        }
    }
}

// Building and encoding the request of a long chat, attached files read
// in, held the window for hundreds of milliseconds. The background pool
// builds it now, from the messages as they were when the question went; a
// stop before its turn means no request at all.
TEST_F(ChatCompletionPath, TheRequestIsBuiltInTheBackgroundFromTheChatAsSent) {
    test::TemporaryFolder folder;
    const QString path = folder.write(QStringLiteral("notes.txt"), "attached words");
    LoopbackHttpServer server([&](const auto& exchange) {
        stream(exchange, chunk({{"content", "Answer"}}));
    });
    test::sendWithThePoolHeld(*chat_, path, [&] { send(server); });
    ASSERT_TRUE(test::waitUntil([&] { return finished(); }));
    ASSERT_EQ(server.requests().size(), 1u);
    const json sent = json::parse(server.requests()[0].body.toStdString())["messages"];
    ASSERT_EQ(sent.size(), 1u);
    const std::string question = sent[0]["content"];
    EXPECT_NE(question.find("attached words"), std::string::npos);
    EXPECT_TRUE(question.ends_with("\n\nGo")) << question;
    EXPECT_EQ(chat_->messages.last()->content, QStringLiteral("Answer"));

    startChat();
    {
        test::BackgroundPoolGate gate(*dispatch::backgroundPool());
        send(server);
        chat_->stopReply(true);
    }
    dispatch::backgroundPool()->waitForDone();
    ASSERT_TRUE(drainClient());
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_FALSE(chat_->currentChatSession());
    EXPECT_TRUE(chat_->messages.last()->completed);
}

TEST_F(ChatCompletionPath, DeletingRowsWhileStreamingStopsTheStreamFirst) {
    auto earlier = MessageModel::make("system", "Earlier answer", "text", "", true);
    chat_->messages.append(earlier);
    chat_->messages.append(MessageModel::make("user", "Again", "text", "", true));
    std::shared_ptr<LoopbackHttpServer::Exchange> open;
    LoopbackHttpServer server([&](const auto& exchange) {
        open = exchange;
        exchange->sendHead(200, {{"Content-Type", "text/event-stream"}});
        exchange->sendBody(chunk({{"content", "New"}}));
    });
    send(server);
    ASSERT_TRUE(
        test::waitUntil([&] { return chat_->messages.last()->content == QStringLiteral("New"); }));
    chat_->removeLastMessages(2);
    EXPECT_FALSE(chat_->activeStreamID());
    ASSERT_EQ(chat_->messages.last(), earlier);
    if (open && open->isOpen()) {
        open->sendBody(chunk({{"content", " more"}}) + "data: [DONE]\n\n");
        open->close();
    }
    ASSERT_TRUE(drainClient());
    EXPECT_EQ(earlier->content, QStringLiteral("Earlier answer"));
    EXPECT_FALSE(earlier->loading);
}

} // namespace
} // namespace quillmar
