/*
 * Ends a chat's reply and checks what the model's title then does to the name of the chat's file.
 * Each test runs a local HTTP server as the vendor and enters it in the global vendor list, where
 * the chat's vendor id leads to it. Ending the reply sends the title request, and the answer
 * renames the file some time later, so results are awaited with waitUntil. The vendor has to be in
 * the list before the reply ends.
 */
#include "ChatCompletionAnswer.h"
#include "LoopbackHttpServer.h"
#include "agents/MCPService.h"
#include "assistant/ChatModel.h"
#include "assistant/LLMService.h"
#include "storage/FileModel.h"
#include "storage/Global.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

// The least a chat needs as its document: it keeps the file model and saves nothing. The files
// therefore keep their "{}" content, and the tests watch only their names.
class ChatView final : public ChatModelDocumentContext {
public:
    std::shared_ptr<FileModel> fileModel() const override { return file; }
    void setFileModel(std::shared_ptr<FileModel> model) override { file = std::move(model); }
    bool isNoteAssistant() const override { return false; }
    void saveChat(ChatModel&) override {}
    std::shared_ptr<FileModel> file;
};

// A chat of the vendor in the file at path whose one reply has ended, which
// asks for a title when the file is untitled. The view holds the file.
struct EndedChat {
    std::shared_ptr<ChatModel> chat;
    std::shared_ptr<ChatView> view;
};

// The file must be attached before finishStream, because ending the reply is what asks for the
// title and the file name decides whether to ask. No text is streamed in between. The caller keeps
// the result so that chat and view live on while the answer is awaited.
EndedChat endReply(const VendorModel& vendor, const QString& path, const QString& userText) {
    EndedChat ended{ChatModel::make(), std::make_shared<ChatView>()};
    ended.chat->vendor = vendor.id;
    ended.chat->messages.append(MessageModel::make("user", userText, "text", "", true));
    ended.view->file = FileModel::create(QUrl::fromLocalFile(path));
    ended.chat->setDocumentContext(ended.view);
    ended.chat->beginReply(QStringLiteral("text"), {});
    ended.chat->finishStream(ended.chat->beginStream(), std::nullopt, false);
    return ended;
}

TEST(ChatTitle, AModelTitleRenamesTheUntitledChatWithinItsFolder) {
    test::TemporaryFolder folder;
    QDir(folder.path()).mkpath(QStringLiteral("chats"));
    folder.write(QStringLiteral("chats/Untitled.3.llm"), "{}");
    test::LoopbackHttpServer server([](const auto& exchange) {
        // The title carries parent folders, a slash and a line break. The file name expected below
        // is "Escaped Plan Second.llm": the leading dots are gone and each separator has become a
        // single space.
        exchange->respond(200, "application/json",
                          test::chatCompletionAnswer("../../Escaped/Plan\nSecond"));
    });
    auto vendor = std::make_shared<VendorModel>();
    vendor->id = QStringLiteral("title_test");
    vendor->host = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    vendor->subPath = QStringLiteral("/v1");
    Global::configuredVendors().append(vendor);

    // The service is given a pointer to this object, so it is declared before the chat and
    // destroyed after it.
    MCPService none({});
    const auto chat = ChatModel::make();
    chat->vendor = vendor->id;
    chat->setService(std::make_shared<LLMService>(LLMService::Environment{.mcp = &none}));
    chat->messages.append(MessageModel::make("user", "Plan the trip", "text", "", true));
    const auto view = std::make_shared<ChatView>();
    view->file = FileModel::create(QUrl::fromLocalFile(folder.filePath("chats/Untitled.3.llm")));
    chat->setDocumentContext(view);
    chat->beginReply(QStringLiteral("text"), {});
    chat->finishStream(chat->beginStream(), std::nullopt, false);

    const QDir chats(folder.filePath(QStringLiteral("chats")));
    const bool renamed =
        test::waitUntil([&] { return !chats.exists(QStringLiteral("Untitled.3.llm")); });
    // Comes before the assertion, because a failed ASSERT leaves the test at once and the vendor
    // would stay in the global list for later tests, naming a server that is gone.
    Global::configuredVendors().removeAll(vendor);
    ASSERT_TRUE(renamed);
    const QStringList files = QDir(chats.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1) << view->file->url().toLocalFile().toStdString();
    EXPECT_EQ(files.first(), QStringLiteral("Escaped Plan Second.llm"));
    EXPECT_TRUE(files.first().endsWith(QStringLiteral(".llm")));
    // Nothing may appear beside the chats folder, so the title can't have created a folder of its
    // own here.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("chats")});
    // The open file model has to follow the rename, or the view would still point to the old name.
    EXPECT_EQ(view->file->url().toLocalFile(), chats.filePath(files.first()));
}

TEST(ChatTitle, AChatFileWithAGivenNameIsNotTitled) {
    test::TemporaryFolder folder;
    folder.write(QStringLiteral("Notes.llm"), "{}");
    folder.write(QStringLiteral("Untitled.llm"), "{}");
    test::LoopbackHttpServer server([&](const auto& exchange) {
        exchange->respond(200, "application/json", test::chatCompletionAnswer("Later"));
    });
    auto vendor = std::make_shared<VendorModel>();
    vendor->id = QStringLiteral("title_named_test");
    vendor->host = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    Global::configuredVendors().append(vendor);
    // Ended first, so that a request for it, if there were one, would reach the server ahead of
    // the untitled chat's.
    const auto named = endReply(*vendor, folder.filePath("Notes.llm"), QStringLiteral("Hi"));
    // An untitled chat ended afterwards asks later; once its title is in, a
    // request of the named chat would have come first.
    const auto untitled =
        endReply(*vendor, folder.filePath("Untitled.llm"), QStringLiteral("Later chat"));
    const bool titled =
        test::waitUntil([&] { return QFile::exists(folder.filePath("Later.llm")); });
    Global::configuredVendors().removeAll(vendor);
    ASSERT_TRUE(titled);
    // Exactly one request, and the text in its body shows that it came from the untitled chat.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(server.requests().front().body.contains("Later chat"));
    EXPECT_TRUE(QFile::exists(folder.filePath("Notes.llm")));
}

TEST(ChatTitle, ANameGivenWhileTheTitleIsAskedForStays) {
    test::TemporaryFolder folder;
    folder.write(QStringLiteral("Untitled.llm"), "{}");
    // Declared before the server, whose handler writes to it, so it outlives the server.
    std::shared_ptr<test::LoopbackHttpServer::Exchange> pending;
    // Only keeps the exchange without answering, which leaves the title request open until the
    // test chooses to respond.
    test::LoopbackHttpServer server([&](const auto& exchange) { pending = exchange; });
    auto vendor = std::make_shared<VendorModel>();
    vendor->id = QStringLiteral("title_renamed_test");
    vendor->host = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    vendor->subPath = QStringLiteral("/v1");
    Global::configuredVendors().append(vendor);
    MCPService none({});
    const auto chat = ChatModel::make();
    chat->vendor = vendor->id;
    chat->setService(std::make_shared<LLMService>(LLMService::Environment{.mcp = &none}));
    chat->messages.append(MessageModel::make("user", "Plan the trip", "text", "", true));
    const auto view = std::make_shared<ChatView>();
    view->file = FileModel::create(QUrl::fromLocalFile(folder.filePath("Untitled.llm")));
    chat->setDocumentContext(view);
    chat->beginReply(QStringLiteral("text"), {});
    chat->finishStream(chat->beginStream(), std::nullopt, false);
    ASSERT_TRUE(test::waitUntil([&] { return pending != nullptr; }));

    // The user names the chat before the model's title arrives.
    ASSERT_TRUE(view->file->rename(QStringLiteral("Budget")).has_value());
    pending->respond(200, "application/json", test::chatCompletionAnswer("Trip"));
    // The title of a chat ended after that answer was sent is handled after it.
    folder.write(QStringLiteral("Untitled.2.llm"), "{}");
    // Cleared so that the next wait ends on the second chat's request and not on the one already
    // answered.
    pending = nullptr;
    const auto later =
        endReply(*vendor, folder.filePath("Untitled.2.llm"), QStringLiteral("Later chat"));
    // Kept as a flag rather than asserted, so the vendor is still removed below if no request
    // comes.
    const bool asked = test::waitUntil([&] { return pending != nullptr; });
    if (asked) {
        pending->respond(200, "application/json", test::chatCompletionAnswer("Later"));
    }
    // Without a request there can be no title, so the second wait is skipped.
    const bool titled =
        asked && test::waitUntil([&] { return QFile::exists(folder.filePath("Later.llm")); });
    Global::configuredVendors().removeAll(vendor);
    ASSERT_TRUE(titled);
    // Later.llm exists by now, so the answer "Trip" has already been handled and its absence means
    // the title was dropped, not that it is still on its way.
    EXPECT_FALSE(QFile::exists(folder.filePath("Trip.llm")));
    EXPECT_TRUE(QFile::exists(folder.filePath("Budget.llm")));
}

} // namespace
} // namespace quillmar
