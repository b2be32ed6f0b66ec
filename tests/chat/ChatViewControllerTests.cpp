// The chat pane of a chat file: sending, streaming, the rows' actions, saving
// and reloading, against a loopback vendor whose stream the test paces and
// against the npm mock vendor.
#include "ChatPaneFixture.h"
#include "LoopbackHttpServer.h"
#include "MockLlmServer.h"
#include "assistant/LLMService.h"
#include "chat/ChatInputTextView.h"
#include "chat/ChatTableView.h"
#include "chat/MessageSystemTextView.h"
#include "chat/MessageUserTextView.h"
#include "chat/RowChatSystemCell.h"
#include "chat/RowChatUserCell.h"
#include "documents/PaneNoticeView.h"
#include "platform/core/FileIdentity.h"
#include "storage/ChatFileQueue.h"
#include "storage/FileModel.h"
#include "storage/InstalledService.h"
#include "storage/SettingsWindowOpener.h"
#include "storage/SystemService.h"
#include "support/LimitedFileSystem.h"
#include "widgets/AlphaValue.h"
#include "widgets/MDCodeBlockViewController.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTest>
#include <fcntl.h>
#include <linux/fs.h>
#include <nlohmann/json.hpp>
#include <sys/ioctl.h>
#include <sys/stat.h>

namespace quillmar::test {
namespace {

using json = nlohmann::json;

// One server-sent event of a streamed chat answer.
QByteArray chunk(const QString& text) {
    const json body{
        {"id", "c"},
        {"object", "chat.completion.chunk"},
        {"created", 1},
        {"model", "gpt-test"},
        {"choices", json::array({{{"index", 0}, {"delta", {{"content", text.toStdString()}}}}})}};
    return "data: " + QByteArray::fromStdString(body.dump()) + "\n\n";
}

// A vendor whose answers the test writes piece by piece.
class PacedVendor {
public:
    PacedVendor()
        : server_([this](const auto& exchange) {
            exchange->sendHead(200, {{"Content-Type", "text/event-stream"}});
            exchanges_.push_back(exchange);
        }) {}

    QString host() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.port()); }
    // Waits for the n-th request (1-based) to arrive.
    bool waitForRequest(size_t n) {
        return waitUntil([&] { return exchanges_.size() >= n; });
    }
    void send(const QString& text) { exchanges_.back()->sendBody(chunk(text)); }
    void finish() {
        exchanges_.back()->sendBody("data: [DONE]\n\n");
        exchanges_.back()->close();
    }
    // The chat messages of the n-th request body, as (role, content).
    QList<std::pair<QString, QString>> requestMessages(size_t n) const {
        const json body = json::parse(server_.requests().at(n - 1).body.toStdString());
        QList<std::pair<QString, QString>> result;
        for (const json& message : body.at("messages")) {
            const json& content = message.at("content");
            result.append({QString::fromStdString(message.at("role").get<std::string>()),
                           content.is_string() ? QString::fromStdString(content.get<std::string>())
                                               : QString::fromStdString(content.dump())});
        }
        return result;
    }

private:
    LoopbackHttpServer server_;
    std::vector<std::shared_ptr<LoopbackHttpServer::Exchange>> exchanges_;
};

MessageSystemTextView* answerView(const ChatViewController& pane, int row) {
    auto* cell = dynamic_cast<RowChatSystemCell*>(pane.chatTableView()->cellAt(row));
    return cell ? cell->systemTextView() : nullptr;
}

using ChatPaneTest = ChatPaneFixture;

// The text a row of an answer shows, none while it has no row.
QString shownAnswer(const ChatViewController& pane, int row) {
    const MessageSystemTextView* view = answerView(pane, row);
    return view ? view->string() : QString();
}

// A reply whose stream ended without a word kept showing "Thinking..." until
// the chat was opened again. It says so as one stopped before its first
// word does.
TEST_F(ChatPaneTest, AReplyThatEndsWithoutAWordSaysSo) {
    PacedVendor server;
    setVendorHost(server.host());
    openChat(writeChat("Ask.llm", {}));
    typeAndPressReturn("Where to in May?");
    ASSERT_TRUE(server.waitForRequest(1));
    ASSERT_TRUE(waitUntil([&] { return shownAnswer(*pane, 1) == "Thinking..."; }));
    server.finish();
    ASSERT_TRUE(waitUntil([&] { return !chat().messages.last()->loading; }));
    EXPECT_TRUE(
        waitUntil([&] { return shownAnswer(*pane, 1) == "Stopped before any answer came."; }));
}

// An answer whose whole text read like a status ("Thinking...", "Calling
// tool: ...") was taken for one: erased when Stop came while it streamed,
// and left out of every later request. A row tells a status by the reply's
// state: any answer is shown, saved and sent on as its words.
TEST_F(ChatPaneTest, AnAnswerThatReadsLikeAStatusIsShownSavedAndSentAsItsWords) {
    PacedVendor server;
    setVendorHost(server.host());
    const QUrl url = writeChat("Ask.llm", {});
    openChat(url);
    const auto answered = [&] { return !chat().messages.last()->loading; };

    typeAndPressReturn("And in June?");
    ASSERT_TRUE(server.waitForRequest(1));
    server.send("Calling tool: the hammer...");
    server.finish();
    ASSERT_TRUE(waitUntil(answered));

    typeAndPressReturn("And in July?");
    ASSERT_TRUE(server.waitForRequest(2));
    server.send("Thinking...");
    ASSERT_TRUE(waitUntil([&] { return chat().messages.last()->content == "Thinking..."; }));
    QTest::mouseClick(pane->stopButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil(answered));
    EXPECT_EQ(shownAnswer(*pane, 1), "Calling tool: the hammer...");
    EXPECT_EQ(shownAnswer(*pane, 3), "Thinking...");
    ChatPointer saved;
    ASSERT_TRUE(waitUntil([&] {
        saved = readChat(url);
        return saved && saved->messages.size() == 4 && saved->messages.last()->completed;
    }));
    EXPECT_EQ(saved->messages[1]->content, "Calling tool: the hammer...");
    EXPECT_EQ(saved->messages[3]->content, "Thinking...");

    typeAndPressReturn("Any other idea?");
    ASSERT_TRUE(server.waitForRequest(3));
    const QList<std::pair<QString, QString>> expected{{"user", "And in June?"},
                                                      {"assistant", "Calling tool: the hammer..."},
                                                      {"user", "And in July?"},
                                                      {"assistant", "Thinking..."},
                                                      {"user", "Any other idea?"}};
    EXPECT_EQ(server.requestMessages(3), expected);
}

TEST_F(ChatPaneTest, AStreamedAnswerGrowsAsPlainTextAndIsRenderedOnceComplete) {
    PacedVendor server;
    setVendorHost(server.host());
    const QUrl url = writeChat("Ask.llm", {});
    openChat(url);

    typeAndPressReturn("Show code");
    ASSERT_TRUE(server.waitForRequest(1));
    EXPECT_TRUE(pane->inputTextView()->string().isEmpty());
    EXPECT_FALSE(pane->inputTextView()->isEditable());
    EXPECT_TRUE(pane->stopButton()->isVisible());

    // Each piece shows as it arrives, plain, and the row grows with it.
    server.send("Here:\n\n```\nx = 1\n");
    ASSERT_TRUE(waitUntil([&] {
        auto* view = answerView(*pane, 1);
        return view && view->string() == "Here:\n\n```\nx = 1";
    }));
    MessageSystemTextView* view = answerView(*pane, 1);
    EXPECT_FALSE(view->renderedAsMarkdown());
    EXPECT_TRUE(view->codeBlockViews.isEmpty());
    const int shortHeight = pane->chatTableView()->cellAt(1)->height();
    server.send("y = 2\nz = 3\n```\n");
    ASSERT_TRUE(waitUntil([&] { return view->string().endsWith("z = 3\n```"); }));
    EXPECT_FALSE(view->renderedAsMarkdown());
    EXPECT_GT(pane->chatTableView()->cellAt(1)->height(), shortHeight);

    server.finish();
    ASSERT_TRUE(waitUntil([&] { return !chat().messages.last()->loading; }));
    ASSERT_TRUE(waitUntil([&] { return answerView(*pane, 1)->renderedAsMarkdown(); }));
    view = answerView(*pane, 1);
    ASSERT_EQ(view->codeBlockViews.size(), 1);
    EXPECT_TRUE(view->codeBlockViews.first()->view()->isVisible());
    EXPECT_FALSE(pane->stopButton()->isVisible());
    EXPECT_TRUE(pane->inputTextView()->isEditable());

    // The exchange is on disk.
    ASSERT_TRUE(waitUntil([&] {
        const auto saved = readChat(url);
        return saved && saved->messages.size() == 2 && saved->messages.last()->completed;
    }));
    EXPECT_EQ(readChat(url)->messages.last()->content, "Here:\n\n```\nx = 1\ny = 2\nz = 3\n```");
}

TEST_F(ChatPaneTest, AnswerFromTheMockVendorIsSavedAndShownAgainOnReopening) {
    MockLlmServer server;
    ASSERT_NE(server.port(), 0);
    setVendorHost(server.baseUrl());
    const QUrl url = writeChat("Mock.llm", {});
    openChat(url);

    // The mock answers with the question (one line: it cannot echo line breaks).
    const QString question = "- [x] Say **hello**";
    typeAndPressReturn(question);
    ASSERT_TRUE(waitUntil([&] {
        return chat().messages.size() == 2 && chat().messages.last()->completed &&
               !chat().messages.last()->loading;
    }));
    EXPECT_EQ(chat().messages.first()->content, question);
    EXPECT_EQ(chat().messages.last()->content, question);
    ASSERT_TRUE(waitUntil([&] { return answerView(*pane, 1)->renderedAsMarkdown(); }));
    EXPECT_EQ(answerView(*pane, 1)->checkboxViews.size(), 1);

    ASSERT_TRUE(waitUntil([&] {
        const auto saved = readChat(url);
        return saved && saved->messages.size() == 2;
    }));

    ChatViewController reopened;
    reopened.view()->resize(600, 800);
    reopened.view()->show();
    reopened.open(FileModel::create(url), SystemService::modificationDate(url));
    ASSERT_TRUE(waitUntil([&] { return !reopened.isLoading(); }));
    ASSERT_EQ(reopened.chatTableView()->numberOfRows(), 2);
    auto* userRow = dynamic_cast<RowChatUserCell*>(reopened.chatTableView()->cellAt(0));
    ASSERT_NE(userRow, nullptr);
    EXPECT_EQ(userRow->userTextView()->string(), question);
    EXPECT_TRUE(answerView(reopened, 1)->renderedAsMarkdown());
}

TEST_F(ChatPaneTest, ReturnWithAModifierOrOnAnEmptyInputSendsNothing) {
    PacedVendor server;
    setVendorHost(server.host());
    openChat(writeChat("Keys.llm", {}));
    ChatInputTextView* input = pane->inputTextView();

    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_TRUE(input->string().isEmpty());
    for (const Qt::KeyboardModifier modifier :
         {Qt::ShiftModifier, Qt::AltModifier, Qt::ControlModifier}) {
        input->setString("line");
        input->setSelectedRange(Range(4, 0));
        QTest::keyClick(input, Qt::Key_Return, modifier);
        EXPECT_EQ(input->string(), "line\n") << modifier;
    }
    EXPECT_TRUE(chat().messages.isEmpty());
    EXPECT_FALSE(pane->placeHolderLabel()->isVisible());
}

TEST_F(ChatPaneTest, AKeyedVendorWithoutItsKeyKeepsTheTextAndOpensItsSettings) {
    auto opener = std::make_shared<RecordingSettingsOpener>();
    InstalledService<SettingsWindowOpener>::install(opener);
    const QUrl url = writeChat("Keyed.llm", {});
    auto keyed = readChat(url);
    keyed->vendor = LLMService::keyedVendorIDs().first();
    ASSERT_TRUE(SystemService::saveChat(*keyed, *FileModel::create(url), std::nullopt));
    openChat(url);

    typeAndPressReturn("Hello");
    EXPECT_EQ(pane->inputTextView()->string(), "Hello");
    EXPECT_TRUE(chat().messages.isEmpty());
    EXPECT_EQ(opener->pages, QList{SettingsWindowOpener::Page::AIVendors});
    InstalledService<SettingsWindowOpener>::install(nullptr);
}

TEST_F(ChatPaneTest, DeletingAndResendingRows) {
    PacedVendor server;
    setVendorHost(server.host());
    const QUrl url = writeChat(
        "Rows.llm", {{"user", "First"}, {"system", "One"}, {"user", "Second"}, {"system", "Two"}});
    openChat(url);
    ASSERT_EQ(pane->chatTableView()->numberOfRows(), 4);

    // Sending an answer again regenerates it from the messages before it.
    QTest::mouseClick(pane->chatTableView()->cellAt(1)->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(server.waitForRequest(1));
    EXPECT_EQ(server.requestMessages(1).last(), std::pair(QString("user"), QString("First")));
    server.send("Uno");
    server.finish();
    ASSERT_TRUE(waitUntil([&] { return !chat().messages.last()->loading; }));
    ASSERT_EQ(chat().messages.size(), 2);
    EXPECT_EQ(chat().messages.last()->content, "Uno");
    EXPECT_EQ(pane->chatTableView()->numberOfRows(), 2);

    // Deleting the first message empties the chat, on disk too.
    QTest::mouseClick(pane->chatTableView()->cellAt(0)->deleteButton(), Qt::LeftButton);
    EXPECT_TRUE(chat().messages.isEmpty());
    EXPECT_EQ(pane->chatTableView()->numberOfRows(), 0);
    EXPECT_TRUE(readChat(url)->messages.isEmpty());
}

TEST_F(ChatPaneTest, DeletingDuringAStreamLeavesEveryEarlierMessageAlone) {
    PacedVendor server;
    setVendorHost(server.host());
    const QUrl url = writeChat("Slow.llm", {{"user", "First"}, {"system", "One"}});
    openChat(url);

    typeAndPressReturn("Second");
    ASSERT_TRUE(server.waitForRequest(1));
    server.send("partial");
    ASSERT_TRUE(waitUntil([&] { return chat().messages.last()->content == "partial"; }));

    // More text is on its way when the question goes, and with it the
    // answer streaming in.
    server.send("late text");
    pane->chatTableView()->cellAt(2)->deleteAction();
    ASSERT_EQ(chat().messages.size(), 2);
    server.finish();
    EXPECT_EQ(chat().messages.at(1)->content, "One");
    EXPECT_FALSE(pane->stopButton()->isVisible());
    EXPECT_TRUE(pane->inputTextView()->isEditable());

    // A next question is answered after everything of the old stream was read.
    typeAndPressReturn("Third");
    ASSERT_TRUE(server.waitForRequest(2));
    server.send("Three");
    server.finish();
    ASSERT_TRUE(waitUntil([&] { return !chat().messages.last()->loading; }));
    ASSERT_EQ(chat().messages.size(), 4);
    EXPECT_EQ(chat().messages.at(0)->content, "First");
    EXPECT_EQ(chat().messages.at(1)->content, "One");
    EXPECT_EQ(chat().messages.at(3)->content, "Three");
    const auto saved = readChat(url);
    ASSERT_EQ(saved->messages.size(), 4);
    EXPECT_EQ(saved->messages.at(1)->content, "One");
}

TEST_F(ChatPaneTest, StopEndsTheAnswerWithWhatArrived) {
    PacedVendor server;
    setVendorHost(server.host());
    const QUrl url = writeChat("Stop.llm", {});
    openChat(url);
    typeAndPressReturn("Tell me");
    ASSERT_TRUE(server.waitForRequest(1));
    server.send("So far");
    ASSERT_TRUE(waitUntil([&] { return chat().messages.last()->content == "So far"; }));

    QTest::mouseClick(pane->stopButton(), Qt::LeftButton);
    EXPECT_FALSE(chat().messages.last()->loading);
    EXPECT_FALSE(pane->stopButton()->isVisible());
    EXPECT_TRUE(pane->inputTextView()->isEditable());
    ASSERT_TRUE(waitUntil([&] { return answerView(*pane, 1)->renderedAsMarkdown(); }));
    EXPECT_EQ(readChat(url)->messages.last()->content, "So far");
}

TEST_F(ChatPaneTest, OnlyTheRowUnderThePointerShowsItsActions) {
    openChat(writeChat("Hover.llm", {{"user", "First"}, {"system", "One"}}));
    RowChatCell* question = pane->chatTableView()->cellAt(0);
    RowChatCell* answer = pane->chatTableView()->cellAt(1);
    EXPECT_EQ(alphaValue(question->actionView()), 0.0);

    question->mouseEntered();
    ASSERT_TRUE(waitUntil([&] { return alphaValue(question->actionView()) == 1.0; }));
    answer->mouseEntered();
    ASSERT_TRUE(waitUntil([&] {
        return alphaValue(question->actionView()) == 0.0 && alphaValue(answer->actionView()) == 1.0;
    }));
}

TEST_F(ChatPaneTest, CopyTakesTheEditedQuestionAndTheAnswersMarkdown) {
    openChat(writeChat("Copy.llm", {{"user", "First"}, {"system", "**One**"}}));
    auto* question = dynamic_cast<RowChatUserCell*>(pane->chatTableView()->cellAt(0));
    question->userTextView()->setString("First, edited");
    QTest::mouseClick(question->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "First, edited");
    QTest::mouseClick(pane->chatTableView()->cellAt(1)->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "**One**");
}

TEST_F(ChatPaneTest, TheInputBoxGrowsWithItsTextUpToItsLimit) {
    openChat(writeChat("Input.llm", {}));
    ChatInputTextView* input = pane->inputTextView();
    QTest::keyClicks(input, "short");
    ASSERT_TRUE(waitUntil([&] {
        return pane->chatContainerView()->height() == ChatViewController::MinimumInputHeight;
    }));
    EXPECT_FALSE(pane->placeHolderLabel()->isVisible());
    for (int line = 0; line < 60; ++line)
        QTest::keyClick(input, Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] {
        return pane->chatContainerView()->height() == ChatViewController::MaximumInputHeight;
    }));
}

TEST_F(ChatPaneTest, OnlyAnOutsideWriteReloadsTheChat) {
    PacedVendor server;
    setVendorHost(server.host());
    const QUrl url = writeChat("Reload.llm", {{"user", "First"}, {"system", "One"}});
    openChat(url);

    // Our own save is not taken for an outside change.
    pane->chatTableView()->cellAt(1)->deleteAction();
    pane->reloadIfFileChanged();
    EXPECT_EQ(chat().messages.size(), 1);

    // Another program writes the file: the chat is read again.
    auto outside = readChat(url);
    outside->messages.append(MessageModel::make("system", "From elsewhere", "text", {}, true));
    QFile::remove(url.toLocalFile());
    ASSERT_TRUE(SystemService::saveChat(*outside, *FileModel::create(url), std::nullopt));
    pane->reloadIfFileChanged();
    // The file is read off the main thread.
    ASSERT_TRUE(waitUntil([&] { return !pane->isReloading(); }));
    ASSERT_EQ(chat().messages.size(), 2);
    EXPECT_EQ(chat().messages.last()->content, "From elsewhere");
    EXPECT_EQ(pane->chatTableView()->numberOfRows(), 2);
}

// A touch (a sync tool, a backup) changes the file's time and not its bytes:
// the chat takes the file's new version and stays as it is. It was decoded
// and shown again, its rows laid out anew.
TEST_F(ChatPaneTest, ATouchedChatFileStaysAsItIs) {
    const QUrl url = writeChat("Touched.llm", {{"user", "First"}, {"system", "One"}});
    openChat(url);
    const ChatPointer shown = pane->chatModel();
    const auto before = FileIdentity::of(url.toLocalFile());
    ASSERT_TRUE(before);

    const struct timespec times[2] = {{0, UTIME_OMIT}, {before->modified.seconds + 5, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(url.toLocalFile()).constData(), times, 0), 0);
    pane->reloadIfFileChanged();
    ASSERT_TRUE(pane->isReloading());
    ASSERT_TRUE(waitUntil([&] { return !pane->isReloading(); }));
    EXPECT_EQ(pane->chatModel(), shown);
    EXPECT_EQ(pane->seenVersion(), FileIdentity::of(url.toLocalFile()));

    // The chat's next save takes the touched file for its own.
    pane->chatTableView()->cellAt(1)->deleteAction();
    ASSERT_TRUE(waitUntil([&] { return !pane->isWritingFile(); }));
    EXPECT_EQ(QDir(url.adjusted(QUrl::RemoveFilename).toLocalFile())
                  .entryList({QStringLiteral("*conflict*")}, QDir::Files),
              QStringList());
    EXPECT_EQ(readChat(url)->messages.size(), 1);
}

// Makes a folder immutable while it lives: no item may be added to it or
// removed from it, even by root, while its files may still be written (a
// folder the person may only write the files of, for every thread). Where
// the file system or the process cannot, skipReason() says why.
class ImmutableFolder {
public:
    explicit ImmutableFolder(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        int flags = 0;
        if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) {
            skipReason_ = "cannot read the folder's flags: " + qt_error_string(errno);
            return;
        }
        flags |= FS_IMMUTABLE_FL;
        if (::ioctl(fd_, FS_IOC_SETFLAGS, &flags) != 0) {
            skipReason_ = "cannot make the folder immutable: " + qt_error_string(errno);
        }
    }
    ~ImmutableFolder() {
        int flags = 0;
        if (skipReason_.isEmpty() && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            EXPECT_EQ(::ioctl(fd_, FS_IOC_SETFLAGS, &flags), 0);
        }
        if (fd_ >= 0)
            ::close(fd_);
    }
    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;

    const QString& skipReason() const { return skipReason_; }

private:
    int fd_;
    QString skipReason_;
};

// A chat file in a folder that takes no new file is written in place. An
// I/O error part way leaves it partly rewritten; the chat's next save writes
// it whole, as the bytes left are the chat's own, not another program's.
TEST_F(ChatPaneTest, AfterASaveInPlaceFailsPartWayTheNextSaveWritesTheWholeChat) {
    const QUrl url = writeChat(
        "Kept.llm", {{"user", "First"}, {"system", "One"}, {"user", "Second"}, {"system", "Two"}});
    openChat(url);
    const QString path = url.toLocalFile();
    const QByteArray before = folder.read("Kept.llm");
    {
        const ImmutableFolder immutable(folder.path());
        if (!immutable.skipReason().isEmpty())
            GTEST_SKIP() << immutable.skipReason().toStdString();
        {
            // Deleting a message deletes those after it too. The write fails
            // past where the shorter text differs, and before its end.
            const FailingWrite failing(path, before.indexOf("\"Second\""));
            pane->chatTableView()->cellAt(2)->deleteAction();
            ASSERT_TRUE(waitUntil([&] { return !pane->isWritingFile(); }));
            EXPECT_TRUE(failing.hasFailed());
        }
        EXPECT_NE(folder.read("Kept.llm"), before);
        pane->chatTableView()->cellAt(1)->deleteAction();
        ASSERT_TRUE(waitUntil([&] { return !pane->isWritingFile(); }));
    }
    const auto saved = readChat(url);
    ASSERT_TRUE(saved);
    QStringList onDisk;
    for (const auto& message : saved->messages)
        onDisk.append(message->content);
    QStringList shown;
    for (const auto& message : chat().messages)
        shown.append(message->content);
    EXPECT_EQ(onDisk, shown);
    EXPECT_EQ(shown, QStringList{"First"});
    EXPECT_TRUE(QDir(folder.path())
                    .entryList({"*conflict*", ".*.write-*"}, QDir::Files | QDir::Hidden)
                    .isEmpty());
}

// Another program rewrites the chat file in place twice within one tick of a
// coarse clock, at one length: its time, size and inode stay as they were,
// and only the bytes tell each version from the one before.
TEST_F(ChatPaneTest, RewritesInPlaceWithinOneTickAreEachRead) {
    const QUrl url = writeChat("Tick.llm", {{"user", "First"}, {"system", "One"}});
    openChat(url);
    QFile file(url.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    file.close();
    for (const QByteArray word : {"Ahead", "Again"}) {
        SCOPED_TRACE(word.toStdString());
        rewriteWithinOneTick(url.toLocalFile(),
                             QByteArray(original).replace("\"First\"", "\"" + word + "\""));
        pane->reloadIfFileChanged();
        ASSERT_TRUE(waitUntil([&] { return chat().messages.first()->content == word; }));
        EXPECT_EQ(pane->chatTableView()->cellAt(0)->textView()->string(), word);
    }
}

// The chat file is read off the main thread. Meanwhile the input takes no
// text and nothing is saved over the file; a rename meanwhile shows the chat
// under its new name.
TEST_F(ChatPaneTest, AChatBeingReadIsNeverSavedOverAndFollowsARename) {
    const QUrl url = writeChat("Read.llm", {{"user", "First"}, {"system", "One"}});
    QFile file(url.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    pane->open(FileModel::create(url), SystemService::modificationDate(url));
    ASSERT_TRUE(pane->isLoading());
    EXPECT_FALSE(pane->inputTextView()->isEditable());
    EXPECT_FALSE(pane->canToggleSecretContent());
    pane->saveChat(chat());
    // Saves are written in the background: none was even asked for.
    EXPECT_FALSE(pane->isWritingFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    file.close();

    const QUrl renamed = QUrl::fromLocalFile(folder.filePath("Renamed.llm"));
    ASSERT_TRUE(QFile::rename(url.toLocalFile(), renamed.toLocalFile()));
    pane->setFileModel(FileModel::create(renamed));
    ASSERT_TRUE(waitUntil([&] { return !pane->isLoading(); }));
    ASSERT_EQ(chat().messages.size(), 2);
    EXPECT_EQ(pane->fileModel()->url(), renamed);
    EXPECT_TRUE(pane->inputTextView()->isEditable());
    pane->chatTableView()->cellAt(1)->deleteAction();
    EXPECT_EQ(readChat(renamed)->messages.size(), 1);
    EXPECT_FALSE(QFile::exists(url.toLocalFile()));
}

// A chat file that does not read as a chat opened as an empty chat, without
// a word of why, that took a question and whose save wrote over the file. The
// pane says why and takes no question, and nothing is written over the file.
TEST_F(ChatPaneTest, AChatFileThatDoesNotReadAsAChatSaysWhyAndIsNeverWrittenOver) {
    const struct {
        const char* name;
        // None: a pipe in place of the chat.
        std::optional<QByteArray> bytes;
        QString reason;
    } cases[] = {
        {"cut short", R"({"createdAt":"1","vendor":"","model":"","messages":[{"role")",
         "The file is not a chat record"},
        {"not text", QByteArray("\xff\xfe\x00 other bytes", 15), "The file is not a chat record"},
        {"an envelope whose header does not decode", "QuillmarSecretContent:v1:not an envelope",
         "Secret content metadata is missing."},
        {"a pipe", std::nullopt, "it is not a regular file"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        makePane({});
        const QString path = folder.filePath(QStringLiteral("%1.llm").arg(row.name));
        if (row.bytes) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*row.bytes);
        } else {
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        const QUrl url = QUrl::fromLocalFile(path);
        openChat(url);

        const auto* notice = pane->view()->findChild<PaneNoticeView*>();
        EXPECT_TRUE(waitUntil([&] { return notice && notice->isVisible(); }));
        const QString told = notice ? notice->messageLabel()->text() : QString();
        EXPECT_TRUE(told.contains(row.reason)) << told.toStdString();
        EXPECT_FALSE(pane->inputTextView()->isEditable());
        EXPECT_FALSE(pane->canToggleSecretContent());
        EXPECT_TRUE(chat().messages.isEmpty());
        pane->saveChat(chat());
        ChatFileQueue::of(url)->finish();
        if (row.bytes) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), *row.bytes);
        } else {
            struct stat status {};
            ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
            EXPECT_TRUE(S_ISFIFO(status.st_mode));
        }
    }
}

TEST_F(ChatPaneTest, AChatFileDeletedOnDiskIsNotWrittenAgain) {
    const QUrl url = writeChat("Gone.llm", {{"user", "First"}, {"system", "One"}});
    openChat(url);
    ASSERT_TRUE(QFile::remove(url.toLocalFile()));
    const auto before = pane->modifiedDate();
    pane->chatTableView()->cellAt(1)->deleteAction();
    EXPECT_FALSE(QFile::exists(url.toLocalFile()));
    EXPECT_EQ(pane->modifiedDate(), before);
}

} // namespace
} // namespace quillmar::test
