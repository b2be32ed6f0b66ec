/*
 * Checks what opening a sealed chat file yields for a wrong password, for a right one, and for
 * content that is not a chat. Each test seals a file with the content service and opens it through
 * SecretChatUnlock, which returns either the chat with its password or an error that tells the
 * causes apart.
 */
#include "assistant/ChatModel.h"
#include "assistant/ChatModelCodec.h"
#include "assistant/MessageModel.h"
#include "assistant/SecretChatUnlock.h"
#include "platform/core/UserDefaults.h"
#include "secret/SecretContentService.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillmar::test {
namespace {

// Holds the temporary folder, the service that seals and opens the files, and private defaults
// that replace the global ones for the length of a test.
class SecretChatUnlockTests : public testing::Test {
protected:
    void SetUp() override {
        UserDefaults::setStandard(
            std::make_shared<UserDefaults>(folder.path() + QStringLiteral("/defaults.json")));
    }
    void TearDown() override { UserDefaults::setStandard(nullptr); }

    // A chat file sealed under "pw" whose plain text is text.
    QString sealedChat(const QByteArray& text) {
        const QString path = folder.write(QStringLiteral("Talk.llm"), text);
        // An ASSERT cannot be used here because it returns without a value, so a failure to seal
        // is recorded and the test goes on.
        EXPECT_TRUE(service.enableSecretContent(path, QStringLiteral("pw")));
        return path;
    }

    TemporaryFolder folder;
    SecretContentService service;
};

TEST_F(SecretChatUnlockTests, TheRightPasswordGivesTheChatAndThePassword) {
    auto chat = ChatModel::make();
    chat->messages.append(MessageModel::make("user", "hello", "text", "", true));
    const QString path =
        sealedChat(QByteArray::fromStdString(ChatModelCodec::encode(*chat).dump()));

    // The wrong password is tried first, so the success below also shows that a failed attempt
    // leaves the file usable.
    const auto wrong = SecretChatUnlock::open(service, path, "nope");
    ASSERT_FALSE(wrong);
    EXPECT_TRUE(wrong.error().incorrectPassword);
    EXPECT_EQ(wrong.error().description, "Incorrect password.");

    const auto unlocked = SecretChatUnlock::open(service, path, "pw");
    ASSERT_TRUE(unlocked);
    EXPECT_EQ(unlocked->password, "pw");
    ASSERT_EQ(unlocked->chat->messages.size(), 1);
    EXPECT_EQ(unlocked->chat->messages.first()->content, "hello");
}

// The password is right but the content is no chat: nothing is handed out
// that could seal an empty chat over the file.
TEST_F(SecretChatUnlockTests, ContentThatIsNoChatStaysLocked) {
    const QString path = sealedChat("not a chat record");
    // These are the sealed bytes, taken after sealing, so the last check shows that the refused
    // opening did not write to the file.
    const QByteArray before = folder.read("Talk.llm");
    const auto refused = SecretChatUnlock::open(service, path, "pw");
    ASSERT_FALSE(refused);
    // A caller can tell this case from a mistyped password, where asking again would help.
    EXPECT_FALSE(refused.error().incorrectPassword);
    EXPECT_TRUE(refused.error().unreadableContent);
    EXPECT_EQ(refused.error().description, "Unable to open this content.");
    EXPECT_EQ(folder.read("Talk.llm"), before);
}

TEST_F(SecretChatUnlockTests, EmptyContentIsAnEmptyChat) {
    // Zero bytes count as a chat without messages, unlike the text in the test above, which cannot
    // be read as a chat and is refused.
    const auto unlocked = SecretChatUnlock::open(service, sealedChat(""), "pw");
    ASSERT_TRUE(unlocked);
    EXPECT_TRUE(unlocked->chat->messages.isEmpty());
}

} // namespace
} // namespace quillmar::test
