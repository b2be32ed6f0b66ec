// One chat turn through the Codex send path with the real Codex program from
// npm, kept on this machine as the agents tests keep it (RealCodexSupport.h).
#include "RealCodexSupport.h"
#include "agents/CodexCLIService.h"
#include "agents/MCPService.h"
#include "assistant/ChatModel.h"
#include "assistant/LLMService.h"

#include <QFile>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

TEST(RealCodexTurn, WithoutCredentialsTheReplyEndsWithTheAuthenticationError) {
    ASSERT_TRUE(test::nodePath()) << "node is needed to run the Codex program";
    ASSERT_TRUE(QFile::exists(test::codexProgramPath()))
        << "missing npm peer @openai/codex: run `npm ci` in tests/";
    test::ContainedCodex contained;
    test::UnauthorizedApiServer api;
    contained.useApi(api);
    const auto codex = contained.service();
    MCPService mcp{{}};
    const auto chat = ChatModel::make();
    chat->setService(
        std::make_shared<LLMService>(LLMService::Environment{.mcp = &mcp, .codex = codex.get()}));
    chat->vendor = QStringLiteral("codex_cli");
    chat->messages.append(MessageModel::make(QStringLiteral("user"), QStringLiteral("Say hi"),
                                             QStringLiteral("text"), QString(), true));

    chat->sendWithCodexCLI();
    ASSERT_EQ(chat->messages.size(), 2);
    ASSERT_TRUE(chat->messages.last()->status);
    EXPECT_EQ(chat->messages.last()->status->text(), QStringLiteral("Thinking..."));
    ASSERT_TRUE(test::waitUntil([&] { return !chat->activeStreamID(); }));

    const MessageModel& reply = *chat->messages.last();
    EXPECT_EQ(reply.role, QStringLiteral("system"));
    EXPECT_TRUE(reply.error.value_or(false));
    EXPECT_TRUE(reply.completed);
    EXPECT_FALSE(reply.loading);
    // The program's own words for the API's refusal, and the API's message.
    EXPECT_TRUE(reply.content.contains(QStringLiteral("401 Unauthorized")) &&
                reply.content.contains(QStringLiteral("Missing bearer authentication")))
        << reply.content.toStdString();
    EXPECT_FALSE(chat->currentChatSession());
    EXPECT_GT(api.requests(), 0);
}

} // namespace
} // namespace quillmar
