/*
 * Checks that, once installServices() has run, calls made through the storage classes reach the
 * implementations registered in the InstalledService slots. The fixture fills the slots before
 * each test and empties five of them afterwards. One test only looks into a slot; the others call
 * SystemService or FileModel and then judge the result by the files in a temporary folder or by
 * what is loaded back from them.
 */
#include "app/ServiceInstallation.h"
#include "assistant/ChatModel.h"
#include "secret/SecretContentService.h"
#include "storage/AssistantHistoryMover.h"
#include "storage/ChatDocument.h"
#include "storage/ChatDocumentCodec.h"
#include "storage/FileModel.h"
#include "storage/FolderModel.h"
#include "storage/KanbanPackageCreator.h"
#include "storage/SecretContentAccess.h"
#include "storage/SettingsWindowOpener.h"
#include "storage/SystemService.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillmar {
namespace {

// A minimal chat with a fixed record, so a test can build a second one and compare it with what
// was saved.
class RecordChat : public ChatDocument {
public:
    nlohmann::json record() const override { return {{"model", "gpt"}, {"messages", "hi"}}; }
    void relocateBoundFiles(const QUrl&, const QUrl&) override {}
};

// The note library after start-up: its calls reach the board store and the
// secret-content service.
class ServiceInstallationTest : public testing::Test {
protected:
    void SetUp() override { installServices(); }
    void TearDown() override {
        // The slots are reached through static calls and outlive the fixture, so without this a
        // later test in the same process would still find these services.
        InstalledService<SecretContentAccess>::install(nullptr);
        InstalledService<KanbanPackageCreator>::install(nullptr);
        InstalledService<ChatDocumentCodec>::install(nullptr);
        InstalledService<AssistantHistoryMover>::install(nullptr);
        InstalledService<SettingsWindowOpener>::install(nullptr);
    }

    // GoogleTest builds a new fixture for each test, so no test sees another's files.
    test::TemporaryFolder folder_;
};

TEST_F(ServiceInstallationTest, TheSettingsWindowCanBeOpenedFromTheNoteLibrary) {
    EXPECT_NE(InstalledService<SettingsWindowOpener>::get(), nullptr);
}

TEST_F(ServiceInstallationTest, NewBoardsAreRealPackages) {
    const auto folder = FolderModel::create(QUrl::fromLocalFile(folder_.path()), {}, false, false);
    SystemService::createKanbanIn(*folder);
    EXPECT_TRUE(QFileInfo(folder_.filePath("Untitled.kanban/boards")).isDir());
    // Comparing parsed values ignores whitespace; the expected value is the object {"boardOrder":
    // []}.
    EXPECT_EQ(nlohmann::json::parse(folder_.read("Untitled.kanban/main.json").toStdString()),
              nlohmann::json({{"boardOrder", nlohmann::json::array()}}));
}

TEST_F(ServiceInstallationTest, SecretChatsAreSavedSealed) {
    const QString password = QStringLiteral("pw");
    const QString path = folder_.filePath("talk.llm");
    // The file starts as a sealed "{}". Had the save below changed nothing, decryption would still
    // give {} and the last comparison would fail.
    ASSERT_TRUE(SecretContentService().sealNewContent(QStringLiteral("{}"), path, password));

    ASSERT_TRUE(SystemService::saveChat(RecordChat(), *FileModel::create(QUrl::fromLocalFile(path)),
                                        password));

    // "gpt" is the model name in the record, so finding it in the raw bytes would mean the chat
    // was written in the clear.
    EXPECT_FALSE(folder_.read("talk.llm").contains("gpt"));
    const auto plain = SecretContentService().decryptContent(path, password);
    ASSERT_TRUE(plain);
    EXPECT_EQ(nlohmann::json::parse(plain->toStdString()), RecordChat().record());
}

TEST_F(ServiceInstallationTest, ChatFilesOpenAsChatModels) {
    const auto chat = ChatModel::make();
    chat->vendor = QStringLiteral("open_ai");
    chat->codexServiceTier = QStringLiteral("flex");
    chat->messages.append(MessageModel::make(QStringLiteral("user"), QStringLiteral("Hi"),
                                             QStringLiteral("text"), QString(), true));
    const QUrl url = QUrl::fromLocalFile(folder_.filePath("talk.llm"));
    ASSERT_TRUE(SystemService::saveChat(*chat, *FileModel::create(url), std::nullopt));

    // A new FileModel with only the URL in common, so the chat has to come from the file.
    const auto loaded = FileModel::create(url)->loadChatModel();
    ASSERT_TRUE(loaded);
    // The cast succeeds only if the loaded object really is a ChatModel, not just some
    // ChatDocument.
    const auto model = std::dynamic_pointer_cast<ChatModel>(*loaded);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->record(), chat->record());
    EXPECT_EQ(model->fileUrl(), url);
}

} // namespace
} // namespace quillmar
