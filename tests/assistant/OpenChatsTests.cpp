/*
 * Checks what becomes of open chats when their files are loaded twice, moved, closed or damaged,
 * and when a streamed reply ends. OpenChatRegistry ties a file address to the one live chat for
 * it, while the chat itself refers to a file model and a view context. Moving must update all of
 * these together, and closing must stop the stream and take them apart without saving.
 * FileModel::loadingPaths is further shared state that has to follow the stream.
 */
#include "assistant/ChatModel.h"
#include "assistant/ChatOrchestrationServices.h"
#include "storage/FileModel.h"
#include "storage/OpenChatRegistry.h"
#include "support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

namespace quillmar {
namespace {

// A chat view holding its own file model of the chat file.
class ViewContext final : public ChatModelDocumentContext {
public:
    std::shared_ptr<FileModel> fileModel() const override { return file; }
    void setFileModel(std::shared_ptr<FileModel> model) override { file = std::move(model); }
    bool isNoteAssistant() const override { return false; }
    // Counts the calls instead of writing, so tests can tell whether a save was asked for.
    void saveChat(ChatModel&) override { ++saves; }

    std::shared_ptr<FileModel> file;
    int saves = 0;
};

// The services are installed before each test that uses this fixture. The text-only test at the
// end needs none and is a plain TEST.
class OpenChats : public ::testing::Test {
protected:
    void SetUp() override { installChatOrchestrationServices(); }
    test::TemporaryFolder folder_;
};

TEST_F(OpenChats, LoadingAChatFileTwiceGivesOneChatThatFollowsAFolderMove) {
    const auto chat = ChatModel::make();
    chat->messages.append(MessageModel::make("user", "Hi", "text", "", true));
    QDir(folder_.path()).mkpath("P/sub");
    folder_.write("P/sub/c.llm", QByteArray::fromStdString(chat->record().dump()));
    const QUrl url = QUrl::fromLocalFile(folder_.filePath("P/sub/c.llm"));

    const auto first = FileModel::create(url);
    const auto loaded = first->loadChatModel();
    ASSERT_TRUE(loaded);
    const auto loadedChat = std::dynamic_pointer_cast<ChatModel>(*loaded);
    ASSERT_TRUE(loadedChat);
    EXPECT_EQ(loadedChat->messages.first()->content, QStringLiteral("Hi"));
    // Compares pointers: a second file model for the same address must give the same chat object,
    // not an equal copy. Otherwise two views could overwrite each other's changes.
    EXPECT_EQ(*FileModel::create(url)->loadChatModel(), *loaded);

    const auto context = std::make_shared<ViewContext>();
    // The view gets its own file model for the same file, so the move has to reach this one as
    // well as the chat's.
    context->file = FileModel::create(url);
    loadedChat->setFileModel(first);
    loadedChat->setDocumentContext(context);
    // The folder is renamed on disk first, and the registry is told afterwards. Only the folder's
    // addresses are passed, so the chat's new one is worked out from them: P/sub/c.llm becomes
    // Q/sub/c.llm.
    QDir(folder_.path()).rename("P", "Q");
    OpenChatRegistry::relocateOpenChats(QUrl::fromLocalFile(folder_.filePath("P")),
                                        QUrl::fromLocalFile(folder_.filePath("Q")));
    const QUrl moved = QUrl::fromLocalFile(folder_.filePath("Q/sub/c.llm"));
    EXPECT_EQ(loadedChat->fileUrl(), moved);
    EXPECT_EQ(first->url(), moved);
    EXPECT_EQ(context->file->url(), moved);
    EXPECT_EQ(OpenChatRegistry::registeredChat(moved), loadedChat);
}

// A chat file shown in a chat view, its reply streaming.
struct ShownChat {
    ChatPointer chat = ChatModel::make();
    std::shared_ptr<FileModel> file;
    std::shared_ptr<ViewContext> context = std::make_shared<ViewContext>();
};

// Here chat and view share one file model. Everything is attached and registered before the reply
// begins, so the stream runs in a chat that already has its file. No file is written to disk for
// it.
ShownChat showStreaming(const QUrl& url) {
    ShownChat shown;
    shown.file = FileModel::create(url);
    shown.context->file = shown.file;
    shown.chat->setFileModel(shown.file);
    shown.chat->setDocumentContext(shown.context);
    OpenChatRegistry::registerChat(url, shown.chat);
    shown.chat->beginReply(QStringLiteral("text"), {});
    shown.chat->beginStream();
    return shown;
}

TEST_F(OpenChats, ClosingAFolderStopsAndDetachesTheChatsInItWithoutSaving) {
    const auto url = [&](const char* path) { return QUrl::fromLocalFile(folder_.filePath(path)); };
    const ShownChat inFolder = showStreaming(url("P/a.llm"));
    const ShownChat inSubfolder = showStreaming(url("P/sub/b.llm"));
    const ShownChat beside = showStreaming(url("P2/c.llm"));
    // Makes sure the path is marked as loading now, as its absence after closing would otherwise
    // prove nothing.
    ASSERT_TRUE(FileModel::loadingPaths().contains(folder_.filePath("P/a.llm")));

    // "P/x/.." means P, so the address must be normalised before it is compared with the open
    // chats.
    ChatModel::closeOpenChats(url("P/x/.."));

    for (const ShownChat* closed : {&inFolder, &inSubfolder}) {
        const ChatModel& chat = *closed->chat;
        EXPECT_FALSE(chat.activeStreamID());
        EXPECT_TRUE(chat.messages.last()->completed);
        EXPECT_FALSE(chat.messages.last()->loading);
        // The reply is marked completed, yet no save may follow. Writing now could bring back a
        // file in a folder that is being closed.
        EXPECT_EQ(closed->context->saves, 0);
        EXPECT_FALSE(chat.fileModel());
        EXPECT_FALSE(chat.documentContext());
        EXPECT_FALSE(chat.fileUrl());
        EXPECT_FALSE(FileModel::loadingPaths().contains(closed->file->url().path()));
    }
    EXPECT_FALSE(OpenChatRegistry::registeredChat(url("P/a.llm")));
    EXPECT_FALSE(OpenChatRegistry::registeredChat(url("P/sub/b.llm")));
    // A sibling whose name merely begins with the folder's stays open.
    EXPECT_EQ(OpenChatRegistry::registeredChat(url("P2/c.llm")), beside.chat);
    EXPECT_TRUE(beside.chat->activeStreamID());
    EXPECT_EQ(beside.chat->documentContext(), beside.context);

    // An address with no open chats under it changes nothing, while the address of a chat file
    // itself closes just that chat.
    ChatModel::closeOpenChats(url("Elsewhere"));
    EXPECT_EQ(OpenChatRegistry::registeredChat(url("P2/c.llm")), beside.chat);
    ChatModel::closeOpenChats(url("P2/c.llm"));
    EXPECT_FALSE(OpenChatRegistry::registeredChat(url("P2/c.llm")));
    EXPECT_FALSE(beside.chat->fileUrl());
}

// Once the call returns on the other thread, the registry entry is already gone, so nobody can
// pick up the chat again. Taking the chat itself apart happens on the main thread and may still be
// pending, hence the wait.
TEST_F(OpenChats, ClosingFromAnotherThreadDetachesOnTheMainThread) {
    const QUrl url = QUrl::fromLocalFile(folder_.filePath("a.llm"));
    const ShownChat shown = showStreaming(url);
    std::thread([&] { ChatModel::closeOpenChats(url); }).join();
    EXPECT_FALSE(OpenChatRegistry::registeredChat(url));
    ASSERT_TRUE(test::waitUntil([&] { return !shown.chat->fileUrl(); }));
    EXPECT_FALSE(shown.chat->activeStreamID());
    EXPECT_FALSE(shown.chat->documentContext());
    EXPECT_TRUE(shown.chat->messages.last()->completed);
}

TEST_F(OpenChats, AChatFileThatIsNotAChatRecordIsNotOpened) {
    // This is valid JSON, but "messages" is a number. The load must fail on the shape of the
    // record, not on parsing.
    folder_.write("broken.llm", R"({"messages": 3})");
    EXPECT_FALSE(
        FileModel::create(QUrl::fromLocalFile(folder_.filePath("broken.llm")))->loadChatModel());
}

TEST_F(OpenChats, FinishingAReplySavesThroughTheContextOnlyForTheActiveStream) {
    const auto chat = ChatModel::make();
    const auto context = std::make_shared<ViewContext>();
    chat->setDocumentContext(context);
    chat->beginReply(QStringLiteral("text"), {});
    const QUuid id = chat->beginStream();
    // An unknown id stands for a stream that was replaced or stopped. Its late text must be
    // ignored: nothing is saved and the current reply keeps loading.
    chat->finishStream(QUuid::createUuid(), QStringLiteral("late"), false);
    EXPECT_EQ(context->saves, 0);
    EXPECT_TRUE(chat->messages.last()->loading);
    chat->finishStream(id, QString(), false);
    EXPECT_EQ(context->saves, 1);
    // A reply that ended without a word has none, and no status left.
    EXPECT_EQ(chat->messages.last()->content, QString());
    EXPECT_FALSE(chat->messages.last()->status);
    EXPECT_TRUE(chat->messages.last()->completed);
    EXPECT_FALSE(chat->messages.last()->error.value_or(false));
}

// "<quill" alone counts because it may still grow into the full tag, and a complete tag counts
// even after other text. Empty text doesn't count, though it is formally the start of any tag, and
// neither does an unfinished tag after "Sure ".
TEST(ChatModelText, LooksLikeToolCallWhileTheTagArrives) {
    EXPECT_TRUE(ChatModel::looksLikeToolCall("<quill"));
    EXPECT_TRUE(ChatModel::looksLikeToolCall("Sure <quillmar_tool_call>{"));
    EXPECT_FALSE(ChatModel::looksLikeToolCall(""));
    EXPECT_FALSE(ChatModel::looksLikeToolCall("Sure <quill"));
}

} // namespace
} // namespace quillmar
