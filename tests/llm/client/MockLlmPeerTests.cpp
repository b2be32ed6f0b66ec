/*
 * Runs the client against a Node process that answers in the OpenAI format, for one whole chat
 * answer, one streamed answer and a model list. The fixture starts the process and learns its port
 * from what the process prints; each test then builds a client from configuration() and hands it a
 * Recorder's callbacks. Results arrive on the client's queue, so a test waits with waitUntil
 * before it reads what was recorded.
 */
#include "NodePeer.h"
#include "Recorder.h"
#include "llm/client/LLMClient.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

using test::Recorder;
using test::waitUntil;

// The npm package @dwmkerr/mock-llm, an OpenAI-compatible mock server,
// started for each test on a free loopback port.
class MockLlmPeer : public testing::Test {
protected:
    void SetUp() override {
        // The skip keeps the test body from running, while the failure requireNodePackage has
        // already added still fails the test.
        if (!test::requireNodePackage(QStringLiteral("@dwmkerr/mock-llm")))
            GTEST_SKIP() << "the peer is missing (reported as a failure above)";
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUILLMAR_NODE_MODULES"), test::nodeModulesPath());
        server_.setProcessEnvironment(environment);
        server_.start(QStringLiteral("node"),
                      {test::testDataPath(QStringLiteral("peers/mock-llm-server.cjs"))});
        QByteArray output;
        // Output may come in pieces, so it is gathered across polls and the number is read only
        // once its line has ended. With "PORT 40" nothing is taken yet; after "81\n" the newline
        // is at 9, and 9 - 0 - 5 = 4 characters give 4081.
        ASSERT_TRUE(waitUntil([&] {
            output += server_.readAllStandardOutput();
            const qsizetype at = output.indexOf("PORT ");
            if (at < 0 || output.indexOf('\n', at) < 0)
                return false;
            port_ = output.sliced(at + 5, output.indexOf('\n', at) - at - 5).toInt();
            return true;
        })) << "mock-llm did not start: "
            << server_.readAllStandardError().toStdString();
    }

    void TearDown() override {
        // TearDown also runs after SetUp has skipped or failed, when the process may never have
        // started.
        if (server_.state() != QProcess::NotRunning) {
            server_.kill();
            // kill() does not wait for the process to end, and a QProcess should not be destroyed
            // while its process runs.
            server_.waitForFinished();
        }
    }

    // Usable only after SetUp, which fills in port_.
    LLMClient::Configuration configuration() const {
        auto configuration = LLMClient::Configuration::standard(QStringLiteral("sk-test"));
        configuration.scheme = QStringLiteral("http");
        configuration.host = QStringLiteral("127.0.0.1");
        configuration.port = port_;
        return configuration;
    }

    static ChatQuery query(const QString& text) {
        ChatQuery query;
        query.model = QStringLiteral("gpt-test");
        query.messages.push_back(*ChatCompletionMessageParam::make(chat::Role::user, text));
        return query;
    }

    QProcess server_;
    int port_ = 0;
};

TEST_F(MockLlmPeer, AnswersASingleChatCompletion) {
    const LLMClient client(configuration());
    Recorder<ChatResult> recorder;
    // The peer answers with the user's own message, so the text sent is also the text expected.
    client.chats(query(QStringLiteral("Hello peer")), recorder.onResult());
    ASSERT_TRUE(waitUntil([&] { return !recorder.results().empty(); }));
    const auto result = recorder.results().front();
    ASSERT_TRUE(result) << result.error().localizedDescription().toStdString();
    EXPECT_EQ(result->model, "gpt-test");
    ASSERT_EQ(result->choices.size(), 1u);
    EXPECT_EQ(result->choices.front().message.content, "Hello peer");
}

TEST_F(MockLlmPeer, StreamsAChatCompletionInChunks) {
    const LLMClient client(configuration());
    Recorder<ChatStreamResult> recorder;
    client.chatsStream(query(QStringLiteral("Streamed hello from the peer")), recorder.onResult(),
                       recorder.completion());
    // Waits for the completion and not for a first chunk, so the text joined below is the whole
    // answer.
    ASSERT_TRUE(waitUntil([&] { return recorder.completed(); }));
    QString text;
    for (const auto& chunk : recorder.results()) {
        ASSERT_TRUE(chunk) << chunk.error().localizedDescription().toStdString();
        for (const auto& choice : chunk->choices)
            text += choice.delta.content.value_or(QString());
    }
    // More than two results show that the answer came in pieces; where it was cut is left open.
    EXPECT_GT(recorder.results().size(), 2u);
    EXPECT_EQ(text, "Streamed hello from the peer");
    ASSERT_EQ(recorder.completions().size(), 1u);
    // An empty optional is an end without error.
    EXPECT_EQ(recorder.completions().front(), std::nullopt);
}

TEST_F(MockLlmPeer, ListsModels) {
    const LLMClient client(configuration());
    Recorder<ModelsResult> recorder;
    client.models(recorder.onResult());
    ASSERT_TRUE(waitUntil([&] { return !recorder.results().empty(); }));
    const auto models = recorder.results().front();
    ASSERT_TRUE(models) << models.error().localizedDescription().toStdString();
    ASSERT_FALSE(models->data.empty());
}

} // namespace
} // namespace quillmar
