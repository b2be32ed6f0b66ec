// The assistant in the running application: a chat file in the main pane and
// the note assistant in the right sidebar, against the npm mock vendor and a
// loopback vendor that shows what each request carried.
#include "ApplicationFixture.h"
#include "ChatCompletionAnswer.h"
#include "LargeChat.h"
#include "LoopbackHttpServer.h"
#include "MockLlmServer.h"
#include "WindowInput.h"
#include "app/MainMenu.h"
#include "app/MainToolbar.h"
#include "app/RightSidebarViewController.h"
#include "app/SectionSwitcher.h"
#include "app/shell/ApplicationActivity.h"
#include "assistant/AttachedFiles.h"
#include "assistant/ChatModel.h"
#include "assistant/ChatModelCodec.h"
#include "assistant/LLMService.h"
#include "assistant/NoteAssistantHistoryStore.h"
#include "chat/ChatFinder.h"
#include "chat/ChatOptionMenus.h"
#include "chat/ChatTableView.h"
#include "chat/ChatTitleField.h"
#include "chat/ChatViewController.h"
#include "chat/MessageSystemTextView.h"
#include "chat/MessageTextView.h"
#include "chat/RowChatCell.h"
#include "chat/RowChatSystemCell.h"
#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "documents/PaneNoticeView.h"
#include "editor/NoteTextView.h"
#include "platform/core/FileIdentity.h"
#include "platform/core/NotificationCenter.h"
#include "secret/SecretContentService.h"
#include "secret/views/SecretContentViewController.h"
#include "settings/GitHubEndpoints.h"
#include "sidebar/outline/SpaceOutline.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "sidebar/views/ContentFindController.h"
#include "sidebar/views/FindField.h"
#include "sidebar/views/FindToolbarView.h"
#include "storage/ChatFileQueue.h"
#include "storage/FileModel.h"
#include "storage/Global.h"
#include "storage/ItemNames.h"
#include "storage/KeptUnsavedText.h"
#include "storage/Notifications.h"
#include "storage/Settings.h"
#include "storage/SourceService.h"
#include "storage/VendorModel.h"
#include "support/LimitedFileSystem.h"
#include "support/MainThreadStallWatch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <array>
#include <atomic>
#include <nlohmann/json.hpp>
#include <optional>

namespace quillmar::test {
namespace {

using json = nlohmann::json;

class ChatWindowTest : public ApplicationFixture {
protected:
    void TearDown() override {
        Global::configuredVendors().removeAll(vendor);
        ApplicationFixture::TearDown();
    }

    // A custom OpenAI-compatible vendor at host.
    void addVendor(const QString& host) {
        vendor->id = QStringLiteral("window_test");
        vendor->name = QStringLiteral("Window Test");
        vendor->host = host;
        vendor->subPath = QStringLiteral("/v1");
        Global::configuredVendors().append(vendor);
    }

    // Clicks the file's row in the sources outline.
    void clickInOutline(const QUrl& url) {
        SpaceOutline& outline = app().spaceOutline();
        QModelIndex row;
        ASSERT_TRUE(waitUntil([&] {
            for (const QModelIndex& index : outline.outlineModel()->allIndexes()) {
                if (const auto file = outline.outlineModel()->file(index);
                    file && file->url() == url)
                    row = index;
            }
            return row.isValid();
        }));
        outline.scrollTo(row);
        QTest::mouseClick(outline.viewport(), Qt::LeftButton, {}, outline.visualRect(row).center());
    }

    // Launches and opens the chat file from the outline; the chat the main
    // pane shows once its file has been read, none when it shows none in time.
    ChatViewController* launchAndOpenChat(const QUrl& url, AppDelegate::Options options = {}) {
        launch({}, std::move(options));
        clickInOutline(url);
        ChatViewController* chat = nullptr;
        waitUntil([&] {
            chat = dynamic_cast<ChatViewController*>(app().mainViewController().shownChild());
            return chat != nullptr && !chat->isLoading();
        });
        return chat;
    }

    // The chat the main pane shows once it shows the file at url.
    ChatViewController* waitForChatOf(const QUrl& url,
                                      const std::function<bool(ChatViewController&)>& ready) {
        ChatViewController* chat = nullptr;
        waitUntil([&] {
            chat = dynamic_cast<ChatViewController*>(app().mainViewController().shownChild());
            return chat && chat->fileModel() && chat->fileModel()->url() == url && ready(*chat);
        });
        return chat;
    }

    // Makes a new chat through File > New > Chat; the chat the main pane
    // shows once it has read the new file, of that name in the notes folder;
    // none when it shows none in time.
    ChatViewController* makeNewChat(const QString& name) {
        app().mainMenu().addChat->trigger();
        return waitForChatOf(QUrl::fromLocalFile(notesFolder() + "/" + name),
                             [](ChatViewController& chat) { return !chat.isLoading(); });
    }

    // Opens the secret chat file at url from the outline and unlocks it with
    // "secret"; the chat pane once the unlock has ended, none when it did not.
    ChatViewController* openAndUnlockChat(const QUrl& url) {
        clickInOutline(url);
        ChatViewController* chat =
            waitForChatOf(url, [](ChatViewController& shown) { return shown.isLocked(); });
        if (!chat)
            return nullptr;
        SecretContentViewController* lockScreen = chat->secretContentViewController();
        QTest::keyClicks(lockScreen->passwordField(), "secret");
        QTest::keyClick(lockScreen->passwordField(), Qt::Key_Return);
        if (!waitUntil([&] { return !chat->isUnlocking() && !chat->isLocked(); }))
            return nullptr;
        return chat;
    }

    // Writes the chat as a chat file in the notes folder.
    QUrl writeChatFile(const QString& name, const ChatModel& chat) {
        return writeFile("Documents/Quillmar/" + name,
                         QByteArray::fromStdString(chat.record().dump()));
    }

    // Writes a chat file of that name in the notes folder, holding the
    // messages (role and text), whose vendor is the test vendor.
    QUrl writeChatOfMessages(const QString& name,
                             const QList<std::pair<QString, QString>>& messages) {
        auto record = ChatModel::make();
        record->vendor = vendor->id;
        record->model = QStringLiteral("gpt-test");
        for (const auto& [role, text] : messages)
            record->messages.append(MessageModel::make(role, text, "text", {}, true));
        return writeChatFile(name, *record);
    }

    // Writes a chat file of one question and its answer, whose vendor is the
    // test vendor.
    QUrl writeAnsweredChatFile(const QString& name) {
        return writeChatOfMessages(name, {{"user", "First question"}, {"system", "First answer"}});
    }

    // As writeChatOfMessages(), with the loopback server at host as the vendor.
    QUrl writeChatAnsweredBy(const QByteArray& host, const QString& name,
                             const QList<std::pair<QString, QString>>& messages = {}) {
        addVendor(QString::fromLatin1(host));
        return writeChatOfMessages(name, messages);
    }

    // Writes a 21 MB chat file of that name in the notes folder, whose vendor
    // is the loopback server, and launches and opens it as
    // launchAndOpenChat() does.
    ChatViewController* launchLongChatAnsweredBy(const LoopbackHttpServer& server,
                                                 const QString& name,
                                                 AppDelegate::Options options = {}) {
        addVendor(QString::fromLatin1(server.baseUrl()));
        auto record = makeReportedLargeChat();
        record->vendor = vendor->id;
        record->model = QStringLiteral("gpt-test");
        return launchAndOpenChat(writeFile("Documents/Quillmar/" + name, chatFileBytes(*record)),
                                 std::move(options));
    }

    std::shared_ptr<VendorModel> vendor = std::make_shared<VendorModel>();
};

// The chat file at path, opened with the password when it is sealed; none
// while it does not decode.
ChatPointer chatOnDisk(const QString& path, const QString& password) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray bytes = file.readAll();
    const auto text = bytes.startsWith("QuillmarSecretContent:v1:")
                          ? SecretContentService(SecretPasswordMemory(nullptr, nullptr))
                                .decryptContent(path, password)
                          : std::expected<QString, SecretContentError>(QString::fromUtf8(bytes));
    const auto decoded = text ? ChatModelCodec::decode(QByteArrayView(text->toUtf8()))
                              : std::expected<ChatPointer, QString>(std::unexpected(QString()));
    return decoded ? *decoded : nullptr;
}

TEST_F(ChatWindowTest, AChatFileAsksTheVendorAndShowsTheStreamedAnswer) {
    MockLlmServer server;
    ASSERT_NE(server.port(), 0);
    addVendor(server.baseUrl());
    auto record = ChatModel::make();
    record->vendor = vendor->id;
    record->model = QStringLiteral("gpt-test");
    const QUrl url = writeChatFile("Questions.llm", *record);
    ChatViewController* chat = launchAndOpenChat(url);
    ASSERT_NE(chat, nullptr);
    EXPECT_TRUE(chat->view()->isVisible());
    EXPECT_TRUE(window().rightView()->isHidden());

    QTest::mouseClick(chat->inputTextView()->viewport(), Qt::LeftButton);
    QTest::keyClicks(chat->inputTextView(), "Is **this** on?");
    QTest::keyClick(chat->inputTextView(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        const auto& messages = chat->chatModel()->messages;
        return messages.size() == 2 && !messages.last()->loading;
    }));
    EXPECT_EQ(chat->chatModel()->messages.last()->content, "Is **this** on?");
    auto* answer = dynamic_cast<RowChatSystemCell*>(chat->chatTableView()->cellAt(1));
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(answer->isVisible());
    ASSERT_TRUE(waitUntil([&] { return answer->systemTextView()->renderedAsMarkdown(); }));

    ASSERT_TRUE(waitUntil([&] {
        QFile file(url.toLocalFile());
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const auto saved = ChatModelCodec::decode(QByteArrayView(file.readAll()));
        return saved && (*saved)->messages.size() == 2 &&
               (*saved)->messages.last()->content == "Is **this** on?";
    }));
}

// A chat file cut short opened as an empty chat without a word of why, and
// took a question: it went to the default vendor, and its save wrote the
// question over the file. The pane says why the file cannot be read, takes
// no question, and leaves the file as it is.
TEST_F(ChatWindowTest, AChatFileThatIsNotAChatRecordSaysWhyTakesNoQuestionAndStaysAsItIs) {
    LoopbackHttpServer server([](const auto& exchange) { streamAnswer(*exchange, "Seen."); });
    addVendor(QString::fromLatin1(server.baseUrl()));
    ASSERT_TRUE(defaults()->setObject(QString(Settings::Key::defaultVendor), vendor->id));
    auto record = ChatModel::make();
    record->vendor = vendor->id;
    record->model = QStringLiteral("gpt-test");
    record->messages.append(MessageModel::make("user", "Kept question", "text", "", true));
    const QByteArray whole = QByteArray::fromStdString(record->record().dump());
    const QByteArray cutShort = whole.first(whole.size() - 20);
    const QUrl url = writeFile("Documents/Quillmar/Cut.llm", cutShort);
    ChatViewController* chat = launchAndOpenChat(url);
    ASSERT_NE(chat, nullptr);

    PaneNoticeView* notice = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        notice = chat->view()->findChild<PaneNoticeView*>();
        return notice && notice->isVisible();
    }));
    const QString reason = notice->messageLabel()->text();
    EXPECT_TRUE(reason.contains("The file is not a chat record")) << reason.toStdString();
    EXPECT_FALSE(chat->inputTextView()->isEditable());
    EXPECT_FALSE(app().mainMenu().toggleSecretContent->isEnabled());
    QTest::mouseClick(chat->inputTextView()->viewport(), Qt::LeftButton);
    QTest::keyClicks(chat->inputTextView(), "Is anyone there?");
    QTest::keyClick(chat->inputTextView(), Qt::Key_Return);
    EXPECT_TRUE(chat->chatModel()->messages.isEmpty());
    EXPECT_TRUE(chat->inputTextView()->string().isEmpty());

    quit();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(readFile(url), cutShort);
    // Nor did the question go to a chat of its own.
    EXPECT_EQ(QDir(notesFolder()).entryList({"*.llm"}, QDir::Files), QStringList{"Cut.llm"});
}

TEST_F(ChatWindowTest, TheNoteAssistantFollowsTheOpenNoteAndSendsItsContext) {
    std::vector<std::shared_ptr<LoopbackHttpServer::Exchange>> exchanges;
    LoopbackHttpServer server([&](const auto& exchange) { streamAnswer(*exchange, "Seen."); });
    addVendor(QString::fromLatin1(server.baseUrl()));
    const QUrl plan = writeFile("Documents/Quillmar/Plan.md", "# Plan\n");
    const QUrl ideas = writeFile("Documents/Quillmar/Ideas.md", "# Ideas\n");
    launch();
    ChatViewController& assistant = app().rightSidebarViewController().noteAssistant();

    clickInOutline(plan);
    ASSERT_TRUE(waitUntil([&] { return assistant.noteAssistantFileURL() == plan; }));
    EXPECT_TRUE(assistant.view()->isVisibleTo(rightPane()));
    EXPECT_TRUE(assistant.inputTextView()->isEditable());

    assistant.chatModel()->vendor = vendor->id;
    assistant.chatModel()->model = QStringLiteral("gpt-test");
    QTest::keyClicks(assistant.inputTextView(), "What is this note about?");
    QTest::keyClick(assistant.inputTextView(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        const auto& messages = assistant.chatModel()->messages;
        return messages.size() == 2 && messages.last()->content == "Seen.";
    }));
    ASSERT_EQ(server.requests().size(), 1u);
    const json request = json::parse(server.requests().front().body.toStdString());
    const json& messages = request.at("messages");
    EXPECT_EQ(messages.front().at("role"), "system");
    const QString question = QString::fromStdString(messages.back().at("content").dump());
    EXPECT_TRUE(question.contains("<quillmar_current_context>")) << question.toStdString();
    EXPECT_TRUE(question.contains(plan.toLocalFile())) << question.toStdString();
    EXPECT_TRUE(question.contains("What is this note about?"));

    // Another note: the first one's chat is kept in its history, the new one
    // starts empty.
    clickInOutline(ideas);
    ASSERT_TRUE(waitUntil([&] { return assistant.noteAssistantFileURL() == ideas; }));
    EXPECT_TRUE(assistant.chatModel()->messages.isEmpty());
    EXPECT_EQ(NoteAssistantHistoryStore::shared()->loadActiveChat(plan)->messages.size(), 2);
}

// Stop pressed while the note assistant's write tool runs: the tool is not
// broken off. It and the round's other call finish and stay in the reply, on
// disk too, and go to the vendor with the next question; the stopped round
// asks the vendor for nothing more.
TEST_F(ChatWindowTest, StopLetsTheRunningToolRoundFinishAndKeepsItsResults) {
    const QString steps = notesFolder() + "/Written/Steps.md";
    LoopbackHttpServer server([&](const auto& exchange) {
        if (server.requests().size() > 1) {
            streamAnswer(*exchange, "Noted.");
            return;
        }
        streamToolCalls(
            *exchange,
            {{"call_write", "create_file",
              json{{"path", steps.toStdString()}, {"type", "markdown"}, {"content", "# Steps\n"}}
                  .dump()},
             {"call_read", "read_file", json{{"path", steps.toStdString()}}.dump()}});
    });
    addVendor(QString::fromLatin1(server.baseUrl()));
    const QUrl plan = writeFile("Documents/Quillmar/Plan.md", "# Plan\n");
    // The write tool holds once its file is in place, until the gate opens.
    const auto wrote = std::make_shared<QSemaphore>();
    const auto gate = std::make_shared<QSemaphore>();
    const AfterEachRename holdWrite(notesFolder() + "/Written", [wrote, gate] {
        wrote->release();
        gate->acquire();
    });
    bool gateOpen = false;
    const auto openGate = [&] {
        if (!std::exchange(gateOpen, true))
            gate->release();
    };
    const auto openGateAtEnd = qScopeGuard(openGate);
    launch();
    ChatViewController& assistant = app().rightSidebarViewController().noteAssistant();
    clickInOutline(plan);
    ASSERT_TRUE(waitUntil([&] { return assistant.noteAssistantFileURL() == plan; }));
    assistant.chatModel()->vendor = vendor->id;
    assistant.chatModel()->model = QStringLiteral("gpt-test");
    QTest::keyClicks(assistant.inputTextView(), "Write down the steps");
    QTest::keyClick(assistant.inputTextView(), Qt::Key_Return);

    ASSERT_TRUE(waitUntil([&] { return wrote->available() > 0; }));
    EXPECT_EQ(readFile(steps), "# Steps\n");
    ASSERT_TRUE(assistant.stopButton()->isVisible());
    QTest::mouseClick(assistant.stopButton(), Qt::LeftButton);
    const MessagePointer reply = assistant.chatModel()->messages.last();
    EXPECT_FALSE(reply->loading);
    EXPECT_FALSE(assistant.stopButton()->isVisible());
    openGate();

    const auto savedCalls = [&] {
        const auto saved = NoteAssistantHistoryStore::shared()->loadActiveChat(plan);
        return saved->messages.size() == 2
                   ? saved->messages.last()->toolHistory.value_or(QList<MCPMessagePointer>{})
                   : QList<MCPMessagePointer>{};
    };
    ASSERT_TRUE(waitUntil([&] { return savedCalls().size() == 2; }));
    const auto calls = savedCalls();
    EXPECT_EQ(calls[0]->name, "create_file");
    EXPECT_TRUE(calls[0]->content.contains(R"("ok": true)")) << calls[0]->content.toStdString();
    EXPECT_EQ(calls[1]->name, "read_file");
    EXPECT_TRUE(calls[1]->content.contains("# Steps")) << calls[1]->content.toStdString();
    EXPECT_EQ(reply->toolHistory.value_or(QList<MCPMessagePointer>{}).size(), 2);
    EXPECT_FALSE(assistant.chatModel()->activeStreamID());
    EXPECT_FALSE(reply->loading);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(readFile(steps), "# Steps\n");

    // The next question carries both calls with their results.
    QTest::keyClicks(assistant.inputTextView(), "Thanks");
    QTest::keyClick(assistant.inputTextView(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        const auto& messages = assistant.chatModel()->messages;
        return messages.size() == 4 && messages.last()->content == "Noted.";
    }));
    ASSERT_EQ(server.requests().size(), 2u);
    const json request = json::parse(server.requests()[1].body.toStdString());
    QStringList toolCallIDs;
    for (const json& message : request.at("messages")) {
        if (message.at("role") == "tool")
            toolCallIDs.append(QString::fromStdString(message.at("tool_call_id")));
    }
    EXPECT_EQ(toolCallIDs, QStringList({"call_write", "call_read"}));
}

// Clicks the menu's item titled title, as a person does.
void clickMenuItem(QMenu* menu, const QString& title) {
    for (QAction* action : menu->actions()) {
        if (action->text() == title) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return;
        }
    }
    ADD_FAILURE() << "no item " << title.toStdString();
}

bool hasItem(const QMenu* menu, const QString& title) {
    for (const QAction* action : menu->actions()) {
        if (action->text() == title)
            return true;
    }
    return false;
}

TEST_F(ChatWindowTest, AVendorAndModelPickedFromTheMenusAnswerAQuestionAboutAnAttachedFile) {
    LoopbackHttpServer server([&](const auto& exchange) {
        if (exchange->request().path.endsWith("/models")) {
            exchange->respond(
                200, "application/json",
                R"({"object":"list","data":[{"id":"window-model-a","object":"model"},)"
                R"({"id":"window-model-b","object":"model"}]})");
            return;
        }
        streamAnswer(*exchange, "It says the sky is green.", "window-model-b");
    });
    addVendor(QString::fromLatin1(server.baseUrl()));
    const QUrl url = writeChatFile("Ask.llm", *ChatModel::make());
    const QUrl facts = writeFile("Attachments/Facts.txt", "The sky is green.\n");
    ChatViewController* chat = launchAndOpenChat(url);
    ASSERT_NE(chat, nullptr);
    ChatOptionMenus& menus = chat->optionMenus();

    QTest::mouseClick(chat->aiVendorButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return menus.vendorMenu()->isVisible(); }));
    clickMenuItem(menus.vendorMenu(), vendor->name);
    ASSERT_TRUE(waitUntil([&] { return chat->aiVendorButton()->text() == vendor->name; }));

    // The first model menu of the vendor waits for its list, then reopens.
    QTest::mouseClick(chat->aiModelButton(), Qt::LeftButton);
    QMenu* models = menus.modelMenu();
    EXPECT_TRUE(hasItem(models, "Loading..."));
    ASSERT_TRUE(
        waitUntil([&] { return models->isVisible() && hasItem(models, "window-model-b"); }));
    clickMenuItem(models, "window-model-b");
    ASSERT_TRUE(waitUntil([&] { return chat->aiModelButton()->text() == "window-model-b"; }));

    chat->chatModel()->messages.append(AttachedFiles::makeFileMessage(facts.toLocalFile()));
    chat->noteRowsChangedAndScrollToEnd();
    QTest::mouseClick(chat->inputTextView()->viewport(), Qt::LeftButton);
    QTest::keyClicks(chat->inputTextView(), "What does the file say?");
    QTest::keyClick(chat->inputTextView(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        const auto& messages = chat->chatModel()->messages;
        return messages.size() == 3 && !messages.last()->loading;
    }));
    EXPECT_EQ(chat->chatModel()->messages.last()->content, "It says the sky is green.");
    auto* answer = dynamic_cast<RowChatSystemCell*>(chat->chatTableView()->cellAt(2));
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(answer->isVisible());

    const auto& requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const json request = json::parse(requests.back().body.toStdString());
    EXPECT_EQ(request.at("model"), "window-model-b");
    const QString sent = QString::fromStdString(request.at("messages").dump());
    const QString block =
        LLMService::fileContextBlock(facts.toLocalFile(), QStringLiteral("The sky is green.\n"));
    EXPECT_TRUE(
        sent.contains(QString::fromStdString(json(block.toStdString()).dump()).mid(1).chopped(1)))
        << sent.toStdString();

    // The choices are kept with the chat file.
    ASSERT_TRUE(waitUntil([&] { return !chat->isWritingFile(); }));
    QFile file(url.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto saved = ChatModelCodec::decode(QByteArrayView(file.readAll()));
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)->vendor, vendor->id);
    EXPECT_EQ((*saved)->model, "window-model-b");
}

// Answers the modal dialog that the next step opens: fills its password
// fields with the texts and accepts it.
void answerNextDialog(QStringList texts) {
    QTimer::singleShot(0, [texts] {
        QDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            return dialog != nullptr;
        }));
        const auto fields = dialog->findChildren<QLineEdit*>();
        ASSERT_EQ(fields.size(), texts.size());
        for (qsizetype index = 0; index < fields.size(); ++index)
            fields[index]->setText(texts[index]);
        dialog->accept();
    });
}

TEST_F(ChatWindowTest, AChatFileMadeSecretLocksAndOpensWithItsPassword) {
    auto record = ChatModel::make();
    record->messages.append(MessageModel::make("user", "The plaintext-marker", "text", {}, true));
    record->messages.append(MessageModel::make("system", "Noted.", "text", {}, true));
    const QUrl url = writeChatFile("Private.llm", *record);
    const auto onDisk = [&] {
        QFile file(url.toLocalFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    ChatViewController* chat = launchAndOpenChat(url);
    ASSERT_NE(chat, nullptr);
    QAction* secret = app().mainMenu().toggleSecretContent;
    ASSERT_TRUE(secret->isEnabled());

    answerNextDialog({"secret", "secret"});
    secret->trigger();
    ASSERT_TRUE(waitUntil([&] { return !chat->isTogglingSecretContent(); }));
    EXPECT_TRUE(chat->isSecretContentUnlocked());
    EXPECT_TRUE(onDisk().startsWith("QuillmarSecretContent:v1:"));
    EXPECT_FALSE(onDisk().contains("plaintext-marker"));

    // The inactivity lock.
    NotificationCenter::defaultCenter().post(notifications::secretContentAutoLockRequested);
    ASSERT_TRUE(chat->isLocked());
    SecretContentViewController* lockScreen = chat->secretContentViewController();
    EXPECT_TRUE(lockScreen->view()->isVisible());
    EXPECT_TRUE(chat->chatModel()->messages.isEmpty());
    EXPECT_FALSE(secret->isEnabled());

    QTest::keyClicks(lockScreen->passwordField(), "wrong");
    QTest::keyClick(lockScreen->passwordField(), Qt::Key_Return);
    EXPECT_EQ(lockScreen->passwordErrorLabel()->text(), "Incorrect password.");
    EXPECT_TRUE(lockScreen->passwordErrorLabel()->isVisible());
    lockScreen->passwordField()->clear();
    QTest::keyClicks(lockScreen->passwordField(), "secret");
    QTest::keyClick(lockScreen->passwordField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !chat->isUnlocking(); }));
    ASSERT_FALSE(chat->isLocked());
    EXPECT_FALSE(lockScreen->view()->isVisible());
    ASSERT_EQ(chat->chatTableView()->numberOfRows(), 2);
    EXPECT_EQ(chat->chatTableView()->cellAt(0)->textView()->string(), "The plaintext-marker");
    EXPECT_TRUE(alerts.isEmpty());
}

// A chat of 21 MB, 405 questions and answers of 48 KB with long checklists,
// as people keep them: it opens, turns secret, is left for a note, opens
// locked, unlocks and takes keys, and the window never stops painting for
// long: the rows are built only around the view, the file is read and
// decoded off the main thread, and the main thread reads no more of the
// sealed file than its ends.
TEST_F(ChatWindowTest, ALongChatOpensTurnsSecretUnlocksAndTakesKeysWhileTheWindowPaints) {
    // Far beyond the processor time a step takes, far below the minutes that
    // laying out every row, or removing each widget's observers, took.
    constexpr std::chrono::milliseconds longestAllowedStall(10'000);
    const auto record = makeReportedLargeChat();
    const QUrl url = writeFile("Documents/Quillmar/Long.llm", chatFileBytes(*record));
    const QUrl other = writeFile("Documents/Quillmar/Other.md", "# Other\n");
    const qint64 size = QFileInfo(url.toLocalFile()).size();
    launch();
    std::optional<MainThreadStallWatch> stalls;
    stalls.emplace();
    const auto shownChat = [&] {
        return dynamic_cast<ChatViewController*>(app().mainViewController().shownChild());
    };

    clickInOutline(url);
    ASSERT_TRUE(waitUntil([&] { return shownChat() && !shownChat()->isLoading(); }));
    ChatViewController* chat = shownChat();
    ASSERT_EQ(chat->chatTableView()->numberOfRows(), record->messages.size());
    EXPECT_LT(chat->chatTableView()->builtCells().size(), 8u);
    EXPECT_LT(stalls->longestBusyStretch(), longestAllowedStall) << "opening";

    answerNextDialog({"secret", "secret"});
    app().mainMenu().toggleSecretContent->trigger();
    ASSERT_TRUE(waitUntil([&] { return !chat->isTogglingSecretContent(); }));
    ASSERT_TRUE(chat->isSecretContentUnlocked());

    stalls.emplace();
    clickInOutline(other);
    ASSERT_TRUE(waitUntil([&] { return app().mainViewController().shownNote() != nullptr; }));
    EXPECT_LT(stalls->longestBusyStretch(), longestAllowedStall) << "leaving";

    stalls.emplace();
    const qint64 mainThreadBefore = bytesRead("/proc/thread-self/io");
    clickInOutline(url);
    ASSERT_TRUE(waitUntil([&] { return shownChat() && shownChat()->isLocked(); }));
    chat = shownChat();
    SecretContentViewController* lockScreen = chat->secretContentViewController();
    EXPECT_TRUE(lockScreen->view()->isVisible());
    QTest::keyClicks(lockScreen->passwordField(), "secret");
    QTest::keyClick(lockScreen->passwordField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !chat->isUnlocking(); }));
    ASSERT_FALSE(chat->isLocked());
    EXPECT_LT(bytesRead("/proc/thread-self/io") - mainThreadBefore, size / 4);
    ASSERT_EQ(chat->chatTableView()->numberOfRows(), record->messages.size());
    EXPECT_EQ(chat->chatTableView()->cellAt(0)->textView()->string(),
              record->messages.first()->content);
    EXPECT_LT(stalls->longestBusyStretch(), longestAllowedStall) << "opening locked and unlocking";

    stalls.emplace();
    QTest::mouseClick(chat->inputTextView()->viewport(), Qt::LeftButton);
    QTest::keyClicks(chat->inputTextView(), "One more question");
    EXPECT_EQ(chat->inputTextView()->string(), "One more question");
    EXPECT_LT(stalls->longestBusyStretch(), longestAllowedStall) << "typing";
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(ChatWindowTest, ZoomAndFindWorkOnTheShownChat) {
    auto record = ChatModel::make();
    record->messages.append(MessageModel::make("user", "alpha beta", "text", {}, true));
    record->messages.append(MessageModel::make("system", "beta gamma", "text", {}, true));
    const QUrl url = writeChatFile("Words.llm", *record);
    ChatViewController* chat = launchAndOpenChat(url);
    ASSERT_NE(chat, nullptr);
    MainViewController& pane = app().mainViewController();

    const double size = Settings::noteBaseFontSize();
    app().mainMenu().zoomIn->trigger();
    EXPECT_EQ(Settings::noteBaseFontSize(), size + 1);
    EXPECT_EQ(chat->chatTableView()->cellAt(1)->textView()->baseFont.pointSizeF(), size + 1);

    app().mainMenu().find->trigger();
    ContentFindController* find = pane.findController();
    ASSERT_TRUE(waitUntil([&] { return find->findView()->isVisible(); }));
    EXPECT_EQ(find->target(), chat->contentFinder());
    QTest::keyClicks(find->findView()->field(), "beta");
    QTest::keyClick(find->findView()->field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return chat->chatFinder()->matchCount() == 2; }));
    EXPECT_TRUE(chat->chatFinder()->currentMatchIndex().has_value());
}

// The sidebar's divider dragged across a long chat, step by step: the
// message at the top of the view stays in its place at every step; then the
// scroll bar still reaches the last message, and find reveals a match far
// above it.
TEST_F(ChatWindowTest, DraggingTheDividerAcrossALongChatKeepsTheTopMessageAndTheEndReachable) {
    auto record = makeLargeChat(300, 400, 4 * 1024);
    const int far = 40;
    record->messages[far]->content += QStringLiteral(" zanzibar");
    ChatViewController* chat = launchAndOpenChat(writeChatFile("Long.llm", *record));
    ASSERT_NE(chat, nullptr);
    ChatTableView* table = chat->chatTableView();
    table->scrollRowToVisible(301);
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->value() + 100);
    const int top = table->visibleRowRange().first;
    ASSERT_TRUE(table->cellAt(top));
    const int topY = table->cellAt(top)->geometry().top();
    ASSERT_LT(topY, 0) << "the view starts inside the row";

    QSplitter* split = window().mainSplitView();
    QSplitterHandle* handle = split->handle(1);
    const QPoint grip = handle->mapTo(split, handle->rect().center());
    QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
    for (const int x : {15, 30, 45, 60, 45, 30, -15}) {
        const int width = table->viewport()->width();
        QTest::mouseMove(handle, handle->mapFrom(split, grip + QPoint(x, 0)));
        ASSERT_NE(table->viewport()->width(), width) << "the chat follows the divider";
        ASSERT_EQ(table->visibleRowRange().first, top);
        ASSERT_TRUE(table->cellAt(top));
        EXPECT_EQ(table->cellAt(top)->geometry().top(), topY) << "at " << x;
    }
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFrom(split, grip + QPoint(-15, 0)));

    QScrollBar* bar = table->verticalScrollBar();
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    const int last = table->numberOfRows() - 1;
    ASSERT_TRUE(waitUntil([&] {
        return table->cellAt(last) &&
               table->cellAt(last)->geometry().bottom() + 1 == table->viewport()->height();
    }));
    EXPECT_EQ(bar->value(), bar->maximum());

    app().mainMenu().find->trigger();
    ContentFindController* find = app().mainViewController().findController();
    ASSERT_TRUE(waitUntil([&] { return find->findView()->isVisible(); }));
    QTest::keyClicks(find->findView()->field(), "zanzibar");
    QTest::keyClick(find->findView()->field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return chat->chatFinder()->matchCount() == 1; }));
    const auto [first, end] = table->visibleRowRange();
    EXPECT_TRUE(far >= first && far < end) << first << " to " << end;
}

// The files go out with the question as one user message, since some
// vendors refuse two user messages in a row: a block for each, in order,
// then the question.
TEST_F(ChatWindowTest, ThreeAttachedFilesGoOutAsThreeFileBlocks) {
    LoopbackHttpServer server([&](const auto& exchange) { streamAnswer(*exchange, "Read."); });
    addVendor(QString::fromLatin1(server.baseUrl()));
    auto record = ChatModel::make();
    record->vendor = vendor->id;
    record->model = QStringLiteral("gpt-test");
    const QUrl url = writeChatFile("Files.llm", *record);
    QStringList paths;
    for (const char* name : {"one.txt", "two.txt", "three.txt"})
        paths.append(
            writeFile(QStringLiteral("Attach/%1").arg(name), QByteArray("content of ") + name)
                .toLocalFile());
    ChatViewController* chat = launchAndOpenChat(url);
    ASSERT_NE(chat, nullptr);

    ASSERT_NO_FATAL_FAILURE(attachThroughPicker(*chat, paths));
    ASSERT_EQ(chat->chatTableView()->numberOfRows(), 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(chat->chatTableView()->cellAt(row)->textView()->string(), paths[row]);

    QTest::keyClicks(chat->inputTextView(), "What do these say?");
    QTest::keyClick(chat->inputTextView(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        const auto& messages = chat->chatModel()->messages;
        return messages.size() == 5 && messages.last()->content == "Read.";
    }));
    ASSERT_EQ(server.requests().size(), 1u);
    const json body = json::parse(server.requests().front().body.toStdString());
    ASSERT_EQ(body.at("messages").size(), 1u);
    const QString sent =
        QString::fromStdString(body.at("messages")[0].at("content").get<std::string>());
    const QStringList fileBlocks = sent.split("<file name=").mid(1);
    ASSERT_EQ(fileBlocks.size(), 3) << sent.toStdString();
    for (int index = 0; index < 3; ++index) {
        const QString name = QFileInfo(paths[index]).fileName();
        EXPECT_TRUE(fileBlocks[index].contains(QStringLiteral("content of %1").arg(name)))
            << fileBlocks[index].toStdString();
    }
    EXPECT_TRUE(sent.endsWith("\n\nWhat do these say?")) << sent.toStdString();
}

// Waits, inside the modal loop the next step opens, for an alert; hands back
// its informative text and dismisses it.
void readNextAlert(QString& informativeText) {
    QTimer::singleShot(0, [&informativeText] {
        QMessageBox* alert = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return alert != nullptr;
        }));
        informativeText = alert->informativeText();
        alert->buttons().constFirst()->click();
    });
}

// Sends text from the chat's input as a person does.
void ask(ChatViewController& chat, const QString& text) {
    QTest::mouseClick(chat.inputTextView()->viewport(), Qt::LeftButton);
    QTest::keyClicks(chat.inputTextView(), text);
    QTest::keyClick(chat.inputTextView(), Qt::Key_Return);
}

// Sends text as ask() does and waits for the reply to end; the reply, none
// when it did not end in time.
MessagePointer askAndWait(ChatViewController& chat, const QString& text) {
    const qsizetype before = chat.chatModel()->messages.size();
    ask(chat, text);
    if (!waitUntil([&] {
            const auto& messages = chat.chatModel()->messages;
            return messages.size() == before + 2 && !messages.last()->loading;
        }))
        return nullptr;
    return chat.chatModel()->messages.last();
}

// Holds each write below a folder, on the thread that writes, until the gate
// opens; a minute at most, so that a write on the main thread cannot hang the
// test.
class WriteGate {
public:
    // Where a write is held: right after its file was put in place by a
    // rename or an exchange, or right before an exchange would put it there.
    enum class At { placed, beforeExchange };

    explicit WriteGate(const QString& folder, At at = At::placed) {
        if (at == At::placed) {
            holdRename_.emplace(folder, [this] { hold(); });
            holdExchange_.emplace(folder, [this] { hold(); });
        } else {
            holdBeforeExchange_.emplace(folder, [this] { hold(); });
        }
    }
    ~WriteGate() { open(); }
    WriteGate(const WriteGate&) = delete;
    WriteGate& operator=(const WriteGate&) = delete;

    bool waitUntilHeld() {
        return waitUntil([&] { return held_.available() > 0; });
    }
    // A write waits at the gate now.
    bool isHolding() const { return holding_ > 0; }
    void open() {
        if (!std::exchange(isOpen_, true))
            gate_.release();
    }

private:
    void hold() {
        ++holding_;
        held_.release();
        if (gate_.tryAcquire(1, 60'000))
            gate_.release();
        --holding_;
    }

    QSemaphore held_;
    QSemaphore gate_;
    std::atomic<int> holding_ = 0;
    bool isOpen_ = false;
    std::optional<AfterEachRename> holdRename_;
    std::optional<AfterEachExchange> holdExchange_;
    std::optional<BeforeEachExchange> holdBeforeExchange_;
};

// Clicks the button titled title of the modal dialog that the next step opens.
void clickInNextDialog(const QString& title) {
    QTimer::singleShot(0, [title] {
        QPushButton* button = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            QWidget* dialog = QApplication::activeModalWidget();
            button = dialog ? shownButton(*dialog, title) : nullptr;
            return button != nullptr;
        }));
        button->click();
    });
}

// Turning Secret Content on or off for a 21 MB chat sealed its file, or wrote
// it back plain, on the main thread: the window stopped for seconds. It
// happens off the main thread behind a notice, while the chat takes keys and
// answers; what came meanwhile is saved once the file has its new form.
TEST_F(ChatWindowTest, ALongChatTurnsSecretAndPlainBehindANoticeAndKeepsWhatCameMeanwhile) {
    LoopbackHttpServer server([&](const auto& exchange) { streamAnswer(*exchange, "Noted."); });
    ChatViewController* chat = launchLongChatAnsweredBy(server, "Long.llm");
    const QString path = notesFolder() + "/Long.llm";
    ASSERT_NE(chat, nullptr);
    const auto savedChat = [&] { return chatOnDisk(path, "secret"); };
    const ChatPointer original = savedChat();
    ASSERT_TRUE(original);

    const struct {
        const char* name;
        std::function<void()> answer;
        QString notice;
        bool secret;
    } steps[] = {
        {"TurnOn",
         [] {
             answerNextDialog({"secret", "secret"});
         },
         "Encrypting this chat…", true},
        {"TurnOff", [] { clickInNextDialog("Turn Off"); }, "Decrypting this chat…", false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        std::optional<WriteGate> gate;
        gate.emplace(notesFolder());
        // What the main thread does for the toggle, from the command until
        // the file is sealed or written back and its writer held.
        std::optional<MainThreadStallWatch> stalls;
        stalls.emplace();
        step.answer();
        app().mainMenu().toggleSecretContent->trigger();
        ASSERT_TRUE(gate->waitUntilHeld());
        // Far below the seconds the file takes to seal or write back.
        EXPECT_LT(stalls->longestBusyStretch(), std::chrono::milliseconds(1000));
        stalls.reset();
        // The writer is held: the window serves events meanwhile, shows the
        // notice, and a question typed now is answered.
        ASSERT_TRUE(chat->isTogglingSecretContent());
        ASSERT_TRUE(chat->secretContentNotice());
        EXPECT_TRUE(waitUntil([&] { return chat->secretContentNotice()->isVisible(); }));
        EXPECT_EQ(chat->secretContentNotice()->messageLabel()->text(), step.notice);
        EXPECT_FALSE(app().mainMenu().toggleSecretContent->isEnabled());
        const MessagePointer reply =
            askAndWait(*chat, QStringLiteral("Asked while %1").arg(step.name));
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(reply->content, "Noted.");
        gate->open();

        ASSERT_TRUE(waitUntil([&] { return !chat->isTogglingSecretContent(); }));
        EXPECT_EQ(chat->isSecretContentUnlocked(), step.secret);
        EXPECT_EQ(readFile(path).startsWith("QuillmarSecretContent:v1:"), step.secret);
        const qsizetype shown = chat->chatModel()->messages.size();
        ChatPointer saved;
        ASSERT_TRUE(waitUntil([&] {
            saved = savedChat();
            return saved && saved->messages.size() == shown;
        }));
        for (qsizetype index = 0; index < original->messages.size(); ++index)
            ASSERT_EQ(saved->messages[index]->content, original->messages[index]->content) << index;
        EXPECT_EQ(saved->messages[shown - 2]->content,
                  QStringLiteral("Asked while %1").arg(step.name));
        EXPECT_EQ(saved->messages.last()->content, "Noted.");
    }
    EXPECT_TRUE(alerts.isEmpty());
}

// Each save of a 21 MB chat, plain or secret, encoded it, sealed it and wrote
// it on the main thread: a message deleted or answered stopped the window for
// seconds. The saves run off the main thread, one at a time and the latest
// last, and the quit writes the one still waiting.
TEST_F(ChatWindowTest, ALongChatIsSavedOffTheMainThreadAndTheQuitWritesTheLastSave) {
    LoopbackHttpServer server([&](const auto& exchange) { streamAnswer(*exchange, "Noted."); });
    // The quit's wait is bounded only by the hang guard: two saves of the
    // long chat can outlast the usual bound on a loaded machine, and the
    // bound has a test of its own.
    ChatViewController* chat = launchLongChatAnsweredBy(
        server, "Long.llm", {.longestWaitForChatSaves = std::chrono::milliseconds(hangGuardMs)});
    const QString path = notesFolder() + "/Long.llm";
    ASSERT_NE(chat, nullptr);
    // The messages of the chat on disk; none while it does not decode.
    const auto savedCount = [&]() -> std::optional<qsizetype> {
        const ChatPointer saved = chatOnDisk(path, "secret");
        return saved ? std::optional(saved->messages.size()) : std::nullopt;
    };
    const auto deleteLastMessage = [&] { chat->deleteMessage(chat->chatModel()->messages.last()); };

    for (const bool secret : {false, true}) {
        SCOPED_TRACE(secret ? "secret" : "plain");
        if (secret) {
            answerNextDialog({"secret", "secret"});
            app().mainMenu().toggleSecretContent->trigger();
            ASSERT_TRUE(waitUntil([&] { return !chat->isTogglingSecretContent(); }));
            ASSERT_TRUE(chat->isSecretContentUnlocked());
        }
        ASSERT_NE(askAndWait(*chat, QStringLiteral("One more question")), nullptr);
        const qsizetype shown = chat->chatModel()->messages.size();
        ASSERT_TRUE(waitUntil([&] { return !chat->isWritingFile(); }));
        EXPECT_EQ(savedCount(), shown);

        MainThreadStallWatch stalls;
        deleteLastMessage();
        ASSERT_TRUE(waitUntil([&] { return !chat->isWritingFile(); }));
        // Far below the seconds the chat takes to encode, seal and write.
        EXPECT_LT(stalls.longestBusyStretch(), std::chrono::milliseconds(300));
        EXPECT_EQ(savedCount(), shown - 1);
    }

    // A write held on its thread: the window goes on, the next save waits
    // for it, and the quit, coming before either has ended, writes both.
    const qsizetype shown = chat->chatModel()->messages.size();
    std::optional<WriteGate> gate;
    gate.emplace(notesFolder());
    deleteLastMessage();
    ASSERT_TRUE(gate->waitUntilHeld());
    EXPECT_TRUE(chat->isWritingFile());
    deleteLastMessage();
    gate->open();
    quit();
    EXPECT_FALSE(chat->isWritingFile());
    EXPECT_EQ(savedCount(), shown - 2);
    EXPECT_TRUE(alerts.isEmpty());
}

// The first answer of a new chat names its file: the title came while the
// answer's save was writing, "Untitled.llm" (still empty) was renamed, and
// the save then wrote a new "Untitled.llm" with both messages. The chat on
// screen read the empty file back and lost them. The save, held here just
// before its file takes the old one's place, finds the file renamed and
// lands under the new name.
TEST_F(ChatWindowTest, TheFirstAnswerOfANewChatLandsUnderTheTitleItsFileGetsMeanwhile) {
    std::shared_ptr<LoopbackHttpServer::Exchange> question;
    std::shared_ptr<LoopbackHttpServer::Exchange> title;
    LoopbackHttpServer server([&](const auto& exchange) {
        if (exchange->request().body.contains("Chat-Title Generator"))
            title = exchange;
        else if (!question)
            question = exchange;
        else
            streamAnswer(*exchange, "Carrots and leeks.");
    });
    const QUrl untitled = writeChatAnsweredBy(server.baseUrl(), "Untitled.llm");
    const QString titled = notesFolder() + "/Herbs for soup.llm";
    ChatViewController* chat = launchAndOpenChat(untitled);
    ASSERT_NE(chat, nullptr);
    QTest::mouseClick(chat->inputTextView()->viewport(), Qt::LeftButton);
    QTest::keyClicks(chat->inputTextView(), "Which herbs go in a soup?");
    QTest::keyClick(chat->inputTextView(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return question && !chat->isWritingFile(); }));

    std::optional<WriteGate> gate;
    gate.emplace(notesFolder(), WriteGate::At::beforeExchange);
    streamAnswer(*question, "Thyme, bay and parsley.");
    ASSERT_TRUE(gate->waitUntilHeld());
    // The title comes while the answer's save is held.
    ASSERT_TRUE(waitUntil([&] { return title != nullptr; }));
    title->respond(200, "application/json", chatCompletionAnswer("Herbs for soup"));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(titled); }));
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return !chat->isWritingFile(); }));
    gate.reset();

    EXPECT_EQ(QDir(notesFolder()).entryList({"*.llm"}, QDir::Files),
              QStringList{"Herbs for soup.llm"});
    const ChatPointer saved = chatOnDisk(titled, QString());
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->messages.size(), 2);
    EXPECT_EQ(saved->messages.first()->content, "Which herbs go in a soup?");
    EXPECT_EQ(saved->messages.last()->content, "Thyme, bay and parsley.");
    EXPECT_EQ(chat->fileModel()->url().toLocalFile(), titled);

    // The window comes to the front again: the chat stays as it is.
    app().activity().setActive(false);
    app().activity().setActive(true);
    ASSERT_TRUE(waitUntil([&] { return !chat->isReloading() && !chat->isLoading(); }));
    ASSERT_EQ(chat->chatModel()->messages.size(), 2);
    EXPECT_EQ(chat->chatTableView()->numberOfRows(), 2);

    // The next question goes with the first one and its answer.
    ASSERT_NE(askAndWait(*chat, "And in a stew?"), nullptr);
    ASSERT_EQ(server.requests().size(), 3u);
    const QByteArray sent = server.requests().back().body;
    EXPECT_TRUE(sent.contains("Which herbs go in a soup?")) << sent.toStdString();
    EXPECT_TRUE(sent.contains("Thyme, bay and parsley.")) << sent.toStdString();
    EXPECT_TRUE(alerts.isEmpty());
}

// Starts the stream of an answer with its first words; the rest waits.
void beginStream(LoopbackHttpServer::Exchange& exchange, const std::string& text) {
    exchange.sendHead(200, {{"Content-Type", "text/event-stream"}});
    exchange.sendBody(chunkEvent({{"content", text}}));
}

// Ends a stream that beginStream() began with the rest of its words.
void endStream(LoopbackHttpServer::Exchange& exchange, const std::string& text) {
    exchange.sendBody(chunkEvent({{"content", text}}));
    exchange.sendBody("data: [DONE]\n\n");
    exchange.close();
}

// New chats of a default vendor on loopback that holds a chat's question
// and its title request, for the test to answer.
class NewChatTitleTest : public ChatWindowTest {
protected:
    void SetUp() override {
        ChatWindowTest::SetUp();
        addVendor(QString::fromLatin1(server.baseUrl()));
        ASSERT_TRUE(defaults()->setObject(QString(Settings::Key::defaultVendor), vendor->id));
    }

    struct {
        std::shared_ptr<LoopbackHttpServer::Exchange> question;
        std::shared_ptr<LoopbackHttpServer::Exchange> title;
    } held;
    LoopbackHttpServer server{[this](const auto& exchange) {
        if (exchange->request().body.contains("Chat-Title Generator"))
            held.title = exchange;
        else
            held.question = exchange;
    }};
};

// Types text as a person does: into whatever has the keys.
void typeIntoFocus(const QString& text) {
    if (QWidget* focus = QApplication::focusWidget())
        QTest::keyClicks(focus, text);
}

// A new chat's first answer streams while the person opens a note and types
// in it; the title that names the chat's file comes as they type. The rename
// pulled the pane back to the chat and the keys into its input, where the
// next words went. The window stays with the note (its pane, its row chosen
// in the sidebar, the keys), which gets every word; the chat is named, with
// its question and answer.
TEST_F(NewChatTitleTest, ANewChatNamedWhileThePersonTypesInANoteLeavesThemInTheNote) {
    auto& question = held.question;
    auto& title = held.title;
    const QString plan = writeFile("Documents/Quillmar/Plan.md", "Plan\n").toLocalFile();
    const QString titled = notesFolder() + "/Herbs for soup.llm";
    launch();
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window(), hangGuardMs));
    ChatViewController* chat = makeNewChat("Untitled.llm");
    ASSERT_NE(chat, nullptr);
    ask(*chat, "Which herbs go in a soup?");
    ASSERT_TRUE(waitUntil([&] { return question != nullptr; }));
    beginStream(*question, "Thyme, ");

    clickInOutline(QUrl::fromLocalFile(plan));
    MainViewController& pane = app().mainViewController();
    QPointer<NoteTextView> text;
    ASSERT_TRUE(waitUntil([&] {
        text = pane.shownNote() ? pane.shownNote()->textView() : nullptr;
        return text && text->string() == "Plan\n";
    }));
    clickText(text, 4);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == text; }));
    typeIntoFocus(" soup");

    endStream(*question, "bay and parsley.");
    ASSERT_TRUE(waitUntil([&] { return title != nullptr; }));
    // The sidebar's row of the chat shows the model it was listed with; the
    // rename gives that model its new name at once, and the sidebar then
    // lists the folder again, with new models.
    SpaceOutline& outline = app().spaceOutline();
    const auto listedFile = [&](const QString& path) {
        const QModelIndex row = shownOutlineRow(outline, path);
        return row.isValid() ? outline.outlineModel()->file(row) : nullptr;
    };
    const std::shared_ptr<FileModel> listedBefore = listedFile(notesFolder() + "/Untitled.llm");
    ASSERT_NE(listedBefore, nullptr);
    title->respond(200, "application/json", chatCompletionAnswer("Herbs for soup"));
    // Keys come as the file is renamed, and once the sidebar has listed it.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(titled); }));
    typeIntoFocus(" and");
    ASSERT_TRUE(waitUntil([&] {
        const auto listed = listedFile(titled);
        return listed && listed != listedBefore;
    }));
    typeIntoFocus(" stew");

    EXPECT_EQ(pane.fileModel()->url().toLocalFile(), plan)
        << pane.fileModel()->url().toLocalFile().toStdString();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(pane.shownNote() ? pane.shownNote()->textView() : nullptr, text.data());
    EXPECT_EQ(QApplication::focusWidget(), text);
    EXPECT_EQ(text->string(), "Plan soup and stew\n");
    const QSet<SelectionIdentifier> chosen = app().spaceOutline().selectionSnapshot();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.begin()->path, plan);
    ASSERT_TRUE(waitUntil([&] {
        const ChatPointer saved = chatOnDisk(titled, QString());
        return saved && saved->messages.size() == 2;
    }));
    EXPECT_EQ(chatOnDisk(titled, QString())->messages.last()->content, "Thyme, bay and parsley.");

    quit();
    EXPECT_EQ(readFile(plan), "Plan soup and stew\n");
    EXPECT_EQ(QDir(notesFolder()).entryList({"*.llm"}, QDir::Files),
              QStringList{"Herbs for soup.llm"});
    EXPECT_TRUE(alerts.isEmpty());
}

// A new chat is left for another new chat while its first answer streams.
// The vendor answered its title request, yet its file was never named, and
// its sidebar row spun until the next start. It is named, with its question
// and answer, its row stops spinning, and the other chat stays shown.
TEST_F(NewChatTitleTest, ANewChatLeftForAnotherWhileItAnswersIsNamedAndStopsSpinning) {
    auto& question = held.question;
    auto& title = held.title;
    const QString untitled = notesFolder() + "/Untitled.llm";
    const QString titled = notesFolder() + "/Herbs for soup.llm";
    launch();
    ChatViewController* first = makeNewChat("Untitled.llm");
    ASSERT_NE(first, nullptr);
    ask(*first, "Which herbs go in a soup?");
    ASSERT_TRUE(waitUntil([&] { return question != nullptr; }));
    beginStream(*question, "Thyme, ");
    SpaceOutline& outline = app().spaceOutline();
    const auto spins = [&](const QString& path) {
        return shownOutlineRow(outline, path).data(SpaceOutlineModel::loadingRole).toBool();
    };
    ASSERT_TRUE(waitUntil([&] { return spins(untitled); }));

    ChatViewController* second = makeNewChat("Untitled.1.llm");
    ASSERT_NE(second, nullptr);
    endStream(*question, "bay and parsley.");
    ASSERT_TRUE(waitUntil([&] { return title != nullptr; }));
    title->respond(200, "application/json", chatCompletionAnswer("Herbs for soup"));

    ASSERT_TRUE(waitUntil([&] { return shownOutlineRow(outline, titled).isValid(); }));
    ASSERT_TRUE(waitUntil([&] {
        const ChatPointer saved = chatOnDisk(titled, QString());
        return saved && saved->messages.size() == 2;
    }));
    EXPECT_EQ(chatOnDisk(titled, QString())->messages.last()->content, "Thyme, bay and parsley.");
    EXPECT_FALSE(spins(titled));
    EXPECT_TRUE(FileModel::loadingPaths().isEmpty());
    EXPECT_EQ(app().mainViewController().shownChild(), second);
    EXPECT_EQ(second->fileModel()->url().toLocalFile(), notesFolder() + "/Untitled.1.llm");
    EXPECT_EQ(QDir(notesFolder()).entryList({"*.llm"}, QDir::Files, QDir::Name),
              (QStringList{"Herbs for soup.llm", "Untitled.1.llm"}));
    EXPECT_TRUE(alerts.isEmpty());
}

// Leaving a 21 MB secret chat right after a change, or locking it, held the
// window for seconds while the chat was encoded, sealed and written, and the
// lock wrote the whole chat again when nothing had changed. Leaving hands the
// save to the file's queue and returns while the save is held; the save
// lands whole after it, before the chat, opened again and unlocked, is read.
TEST_F(ChatWindowTest, LeavingOrLockingALongSecretChatHoldsNothingUp) {
    LoopbackHttpServer server([&](const auto& exchange) { streamAnswer(*exchange, "Noted."); });
    const QUrl plan = writeFile("Documents/Quillmar/Plan.md", "# Plan\n");
    ChatViewController* chat = launchLongChatAnsweredBy(server, "Long.llm");
    ASSERT_NE(chat, nullptr);
    const QString path = notesFolder() + "/Long.llm";
    const QUrl url = QUrl::fromLocalFile(path);
    const auto shownChat = [&] {
        return dynamic_cast<ChatViewController*>(app().mainViewController().shownChild());
    };
    const auto unlock = [&] {
        SecretContentViewController* lockScreen = shownChat()->secretContentViewController();
        QTest::keyClicks(lockScreen->passwordField(), "secret");
        QTest::keyClick(lockScreen->passwordField(), Qt::Key_Return);
    };
    answerNextDialog({"secret", "secret"});
    app().mainMenu().toggleSecretContent->trigger();
    ASSERT_TRUE(waitUntil([&] { return !chat->isTogglingSecretContent(); }));
    ASSERT_TRUE(waitUntil([&] { return !chat->isWritingFile(); }));

    // The inactivity lock with nothing changed since the seal: nothing is
    // written, nor waited for.
    const QByteArray sealed = readFile(path);
    const auto sealedVersion = FileIdentity::of(path);
    {
        MainThreadStallWatch stalls;
        NotificationCenter::defaultCenter().post(notifications::secretContentAutoLockRequested);
        ASSERT_TRUE(chat->isLocked());
        EXPECT_LT(stalls.longestBusyStretch(), std::chrono::milliseconds(300));
    }
    EXPECT_FALSE(chat->isWritingFile());
    EXPECT_EQ(FileIdentity::of(path), sealedVersion);
    EXPECT_EQ(readFile(path), sealed);
    unlock();
    ASSERT_TRUE(waitUntil([&] { return !chat->isUnlocking(); }));
    ASSERT_FALSE(chat->isLocked());
    const qsizetype shown = chat->chatModel()->messages.size();

    // A message deleted, then a note opened at once: the window goes on
    // while the save is held before its file takes the old one's place.
    std::optional<WriteGate> gate;
    gate.emplace(notesFolder(), WriteGate::At::beforeExchange);
    chat->deleteMessage(chat->chatModel()->messages.last());
    ASSERT_TRUE(gate->waitUntilHeld());
    clickInOutline(plan);
    EXPECT_TRUE(gate->isHolding());
    ASSERT_TRUE(waitUntil([&] { return app().mainViewController().shownNote() != nullptr; }));
    EXPECT_TRUE(gate->isHolding());
    EXPECT_EQ(FileIdentity::of(path), sealedVersion);

    // Opened again meanwhile and unlocked: the unlock reads what the save
    // writes, once it is there.
    clickInOutline(url);
    ASSERT_TRUE(waitUntil([&] { return shownChat() && shownChat()->isLocked(); }));
    unlock();
    EXPECT_TRUE(shownChat()->isUnlocking());
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return !shownChat()->isUnlocking(); }));
    ASSERT_FALSE(shownChat()->isLocked());
    EXPECT_EQ(shownChat()->chatModel()->messages.size(), shown - 1);
    const ChatPointer saved = chatOnDisk(path, "secret");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->messages.size(), shown - 1);
    EXPECT_TRUE(alerts.isEmpty());
}

// The chat file at path is sealed, and holds the chat of
// writeAnsweredChatFile() with question and answer after it.
void expectSealedWithQuestionAndAnswer(const QString& path, const QString& question,
                                       const QString& answer) {
    const QByteArray bytes = readFile(path);
    EXPECT_TRUE(bytes.startsWith("QuillmarSecretContent:v1:"));
    EXPECT_FALSE(bytes.contains(answer.toUtf8()));
    const ChatPointer saved = chatOnDisk(path, "secret");
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->messages.size(), 4);
    EXPECT_EQ(saved->messages[2]->content, question);
    EXPECT_EQ(saved->messages[3]->content, answer);
}

// A secret chat left while its answer streamed in lost the question and the
// answer: the answer's save went out without the chat's password, the file
// refused it, and nothing saved the chat again. The answer that ends after
// the person left is saved sealed under the chat's password, and is there
// when the chat is opened and unlocked again.
TEST_F(ChatWindowTest, ASecretChatLeftWhileItsAnswerStreamsKeepsBothSealed) {
    std::shared_ptr<LoopbackHttpServer::Exchange> question;
    LoopbackHttpServer server([&](const auto& exchange) { question = exchange; });
    addVendor(QString::fromLatin1(server.baseUrl()));
    const QUrl url = writeAnsweredChatFile("Private.llm");
    const QUrl plan = writeFile("Documents/Quillmar/Plan.md", "# Plan\n");
    ChatViewController* chat = launchAndOpenChat(url);
    ASSERT_NE(chat, nullptr);
    answerNextDialog({"secret", "secret"});
    app().mainMenu().toggleSecretContent->trigger();
    ASSERT_TRUE(waitUntil([&] { return !chat->isTogglingSecretContent(); }));
    ASSERT_TRUE(chat->isSecretContentUnlocked());

    // The stream is held until the chat has been left for a note.
    ask(*chat, "Second question");
    ASSERT_TRUE(waitUntil([&] { return question != nullptr; }));
    const ChatPointer left = chat->chatModel();
    clickInOutline(plan);
    ASSERT_TRUE(waitUntil([&] { return app().mainViewController().shownNote() != nullptr; }));
    ASSERT_TRUE(left->messages.last()->loading);
    streamAnswer(*question, "Second answer");
    ASSERT_TRUE(
        waitUntil([&] { return !left->messages.last()->loading && !ChatFileQueue::isBusy(url); }));

    expectSealedWithQuestionAndAnswer(url.toLocalFile(), "Second question", "Second answer");
    chat = openAndUnlockChat(url);
    ASSERT_NE(chat, nullptr);
    ASSERT_EQ(chat->chatModel()->messages.size(), 4);
    EXPECT_EQ(chat->chatModel()->messages.last()->content, "Second answer");
    EXPECT_TRUE(alerts.isEmpty());
}

// Leaving a chat while Secret Content was being turned on for it waited, in
// the pane's destructor, for the whole seal. Leaving returns while the seal
// is held; a question asked meanwhile and its answer, whether the answer
// ends before the seal or after it, land sealed under the new password.
TEST_F(ChatWindowTest, LeavingAChatThatTurnsSecretWaitsForNothingAndKeepsWhatCameMeanwhile) {
    std::shared_ptr<LoopbackHttpServer::Exchange> question;
    LoopbackHttpServer server([&](const auto& exchange) { question = exchange; });
    addVendor(QString::fromLatin1(server.baseUrl()));
    const QUrl plan = writeFile("Documents/Quillmar/Plan.md", "# Plan\n");
    const struct {
        const char* name;
        bool answerEndsFirst;
    } orders[] = {{"TheSealEndsFirst", false}, {"TheAnswerEndsFirst", true}};
    QList<QUrl> urls;
    for (const auto& order : orders)
        urls.append(writeAnsweredChatFile(QStringLiteral("%1.llm").arg(order.name)));
    launch();
    for (qsizetype index = 0; index < urls.size(); ++index) {
        const auto& order = orders[index];
        const QUrl& url = urls[index];
        SCOPED_TRACE(order.name);
        clickInOutline(url);
        ChatViewController* chat =
            waitForChatOf(url, [](ChatViewController& shown) { return !shown.isLoading(); });
        ASSERT_NE(chat, nullptr);

        std::optional<WriteGate> gate;
        gate.emplace(notesFolder());
        answerNextDialog({"secret", "secret"});
        app().mainMenu().toggleSecretContent->trigger();
        ASSERT_TRUE(gate->waitUntilHeld());
        ASSERT_TRUE(chat->isTogglingSecretContent());
        question.reset();
        ask(*chat, "Asked while sealing");
        ASSERT_TRUE(waitUntil([&] { return question != nullptr; }));
        const ChatPointer left = chat->chatModel();

        clickInOutline(plan);
        ASSERT_TRUE(waitUntil([&] { return app().mainViewController().shownNote() != nullptr; }));
        EXPECT_TRUE(gate->isHolding());
        if (order.answerEndsFirst) {
            streamAnswer(*question, "Noted.");
            ASSERT_TRUE(waitUntil([&] { return !left->messages.last()->loading; }));
            gate->open();
        } else {
            gate->open();
            ASSERT_TRUE(waitUntil([&] { return !ChatFileQueue::isBusy(url); }));
            streamAnswer(*question, "Noted.");
        }
        ASSERT_TRUE(waitUntil(
            [&] { return !left->messages.last()->loading && !ChatFileQueue::isBusy(url); }));
        gate.reset();

        expectSealedWithQuestionAndAnswer(url.toLocalFile(), "Asked while sealing", "Noted.");
        chat = openAndUnlockChat(url);
        ASSERT_NE(chat, nullptr);
        EXPECT_EQ(chat->chatModel()->messages.size(), 4);
    }
    EXPECT_TRUE(alerts.isEmpty());
}

// The toolbar's switch to the Hub waited for every chat file's saves: seconds
// after a change in a long secret chat. It switches while a save is held,
// and the save lands after it.
TEST_F(ChatWindowTest, TheSwitchToTheHubWaitsForNoChatSave) {
    (void)defaults()->setObject(QString(Settings::Key::hideHub), false);
    auto record = ChatModel::make();
    record->messages.append(MessageModel::make("user", "First", "text", {}, true));
    record->messages.append(MessageModel::make("system", "One", "text", {}, true));
    const QUrl url = writeChatFile("Short.llm", *record);
    // Without a bound of its own, a wait would last as long as the gate holds.
    ChatViewController* chat =
        launchAndOpenChat(url, {.longestWaitForChatSaves = std::chrono::milliseconds(hangGuardMs)});
    ASSERT_NE(chat, nullptr);

    std::optional<WriteGate> gate;
    gate.emplace(notesFolder(), WriteGate::At::beforeExchange);
    chat->deleteMessage(chat->chatModel()->messages.last());
    ASSERT_TRUE(gate->waitUntilHeld());
    app().toolbar().sectionSwitcher()->hubButton()->click();
    EXPECT_TRUE(gate->isHolding());
    EXPECT_TRUE(app().hubContentView()->isVisible());
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return !ChatFileQueue::isBusy(url); }));
    const ChatPointer saved = chatOnDisk(url.toLocalFile(), QString());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->messages.size(), 1);
}

// The quit waits for the saves of chat files up to its bound: a write held
// longer (a drive that hangs) lets the quit end, and lands once it can.
TEST_F(ChatWindowTest, TheQuitWaitsForAHeldChatSaveUpToItsBound) {
    auto record = ChatModel::make();
    record->messages.append(MessageModel::make("user", "First", "text", {}, true));
    record->messages.append(MessageModel::make("system", "One", "text", {}, true));
    const QUrl url = writeChatFile("Short.llm", *record);
    constexpr std::chrono::milliseconds bound(500);
    ChatViewController* chat = launchAndOpenChat(url, {.longestWaitForChatSaves = bound});
    ASSERT_NE(chat, nullptr);
    const auto savedCount = [&] {
        const ChatPointer saved = chatOnDisk(url.toLocalFile(), QString());
        return saved ? saved->messages.size() : -1;
    };

    std::optional<WriteGate> gate;
    gate.emplace(notesFolder(), WriteGate::At::beforeExchange);
    chat->deleteMessage(chat->chatModel()->messages.last());
    ASSERT_TRUE(gate->waitUntilHeld());
    const auto quitAsked = std::chrono::steady_clock::now();
    quit();
    EXPECT_GE(std::chrono::steady_clock::now() - quitAsked, bound);
    EXPECT_TRUE(gate->isHolding());
    EXPECT_EQ(savedCount(), 2);
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return savedCount() == 1; }));
}

// The copies "<base> (unsaved ...).llm" (or ".<n>.llm") that keep a chat
// aside in the Local source, by name.
QStringList unsavedCopies(const QString& base) {
    return QDir(SourceService::localFolderPath())
        .entryList({base + " (unsaved *.llm"}, QDir::Files, QDir::Name);
}

// Turns Secret Content on for the chat shown in app's main pane, with the
// password, and waits until its file is sealed.
void makeSecret(AppDelegate& app, ChatViewController& chat, const QString& password) {
    answerNextDialog({password, password});
    app.mainMenu().toggleSecretContent->trigger();
    ASSERT_TRUE(waitUntil([&] { return !chat.isTogglingSecretContent(); }));
    ASSERT_TRUE(waitUntil([&] { return !chat.isWritingFile(); }));
    ASSERT_TRUE(chat.isSecretContentUnlocked());
}

// A chat, plain or secret, whose saves cannot reach its file.
class ChatKeptAsideTest : public ChatWindowTest, public testing::WithParamInterface<bool> {
protected:
    bool isSecret() const { return GetParam(); }
    QString password() const { return isSecret() ? QStringLiteral("secret") : QString(); }

    // Turns Secret Content on for the shown chat when the test is about a
    // secret chat.
    void makeSecretIfAsked(ChatViewController& chat) {
        if (isSecret())
            makeSecret(app(), chat, password());
    }

    // Opens the chat file at url from the outline, and unlocks it when it is
    // secret; the chat pane then, none when it did not open.
    ChatViewController* openChatAgain(const QUrl& url) {
        if (isSecret())
            return openAndUnlockChat(url);
        clickInOutline(url);
        return waitForChatOf(url, [](ChatViewController& shown) { return !shown.isLoading(); });
    }

    // The one copy that keeps the chat of base aside, opened with the
    // password; none while there is not exactly one or it does not decode.
    ChatPointer keptChat(const QString& base) const {
        const QStringList copies = unsavedCopies(base);
        if (copies.size() != 1)
            return nullptr;
        const QString path = SourceService::localFolderPath() + "/" + copies.front();
        // A secret chat's messages never reach the disk in the clear.
        const QByteArray bytes = readFile(path);
        if (bytes.startsWith("QuillmarSecretContent:v1:") != isSecret())
            return nullptr;
        return chatOnDisk(path, password());
    }

    // Starts the application again and checks that its notice names the
    // chat file and the copy that keeps it aside.
    void expectTheNextStartToName(const QString& chatFile, const QString& copy) {
        relaunch();
        const PaneNoticeView* notice = app().mainViewController().notice();
        ASSERT_NE(notice, nullptr);
        const QString told = notice->messageLabel()->text();
        EXPECT_TRUE(told.contains(chatFile)) << told.toStdString();
        EXPECT_TRUE(told.contains(copy)) << told.toStdString();
    }

    // Quits while gate holds the save of "Trip chat.llm" at url, or the one
    // the quit asks for, whose last question and answer came after the May
    // exchange, and checks that the quit kept the chat aside with them and
    // the next start names the copy.
    void expectTheQuitToKeepTripChatAside(std::optional<WriteGate>& gate, const QUrl& url,
                                          const QString& question, const QString& answer) {
        quit();
        // The quit's own save may reach the gate only after the quit's wait
        // for it ran out: what the quit kept aside does not depend on when.
        ASSERT_TRUE(gate->waitUntilHeld());
        const ChatPointer kept = keptChat("Trip chat");
        ASSERT_NE(kept, nullptr) << unsavedCopies("Trip chat").join(", ").toStdString();
        ASSERT_EQ(kept->messages.size(), 4);
        EXPECT_EQ(kept->messages[2]->content, question);
        EXPECT_EQ(kept->messages[3]->content, answer);
        EXPECT_TRUE(kept->messages[3]->completed);
        const QString copy = SourceService::localFolderPath() + "/" + unsavedCopies("Trip chat")[0];
        gate->open();
        ASSERT_TRUE(waitUntil([&] { return !ChatFileQueue::isBusy(url); }));

        expectTheNextStartToName("Trip chat.llm", copy);
    }
};

// The quit's wait for a held save ran out: the save waiting behind it, with
// the question and answer that came since the held one took its copy, never
// ran, and they were in no file. The chat as it is at the quit is kept aside
// in the Local source, sealed when it is secret, and the next start says
// where.
TEST_P(ChatKeptAsideTest, TheQuitKeepsAChatItsBoundLeftUnwrittenAndTheNextStartSaysWhere) {
    LoopbackHttpServer server([&](const auto& exchange) { streamAnswer(*exchange, "Noted."); });
    const QUrl url = writeChatAnsweredBy(server.baseUrl(), "Trip chat.llm",
                                         {{"user", "Where to in May?"}, {"system", "Lisbon."}});
    ChatViewController* chat =
        launchAndOpenChat(url, {.longestWaitForChatSaves = std::chrono::milliseconds(500)});
    ASSERT_NE(chat, nullptr);
    makeSecretIfAsked(*chat);

    std::optional<WriteGate> gate;
    gate.emplace(notesFolder(), WriteGate::At::beforeExchange);
    ASSERT_NE(askAndWait(*chat, "And in June?"), nullptr);
    ASSERT_TRUE(gate->waitUntilHeld());
    expectTheQuitToKeepTripChatAside(gate, url, "And in June?", "Noted.");
}

// Another program deleted the open chat's file, or moved it out of the notes:
// each save found no file and wrote nothing, without a word, and at the quit
// the answer under way and all that came after were gone. The pane says so;
// what comes in is kept aside in one copy in the Local source, sealed for a
// secret chat, which the notice names; nothing is written where the file was.
TEST_P(ChatKeptAsideTest, AChatFileDeletedOrMovedAwayKeepsWhatComesInAsideAndSaysWhere) {
    std::shared_ptr<LoopbackHttpServer::Exchange> held;
    LoopbackHttpServer server([&](const auto& exchange) {
        if (!held)
            held = exchange;
        else
            streamAnswer(*exchange, "Noted.");
    });
    const QUrl url = writeChatAnsweredBy(server.baseUrl(), "Trip chat.llm",
                                         {{"user", "Where to in May?"}, {"system", "Lisbon."}});
    const QString path = url.toLocalFile();
    const QString elsewhere = homePath() + "/Elsewhere.llm";
    ChatViewController* chat = launchAndOpenChat(url);
    ASSERT_NE(chat, nullptr);
    makeSecretIfAsked(*chat);

    // The answer is held while the file goes.
    QTest::mouseClick(chat->inputTextView()->viewport(), Qt::LeftButton);
    QTest::keyClicks(chat->inputTextView(), "And in June?");
    QTest::keyClick(chat->inputTextView(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return held && !chat->isWritingFile(); }));
    if (isSecret())
        ASSERT_TRUE(QFile::rename(path, elsewhere));
    else
        ASSERT_TRUE(QFile::remove(path));
    const QByteArray left = readFile(elsewhere);
    ASSERT_TRUE(waitUntil([&] {
        return chat->fileGoneNotice() && chat->fileGoneNotice()->isVisible() &&
               chat->fileGoneNotice()->messageLabel()->text().contains("Trip chat.llm");
    }));

    streamAnswer(*held, "Porto.");
    ASSERT_TRUE(waitUntil([&] {
        const ChatPointer kept = keptChat("Trip chat");
        return kept && kept->messages.size() == 4;
    }));
    EXPECT_EQ(keptChat("Trip chat")->messages.last()->content, "Porto.");
    ASSERT_TRUE(waitUntil([&] {
        return chat->keptCopy() &&
               chat->fileGoneNotice()->messageLabel()->text().contains(chat->keptCopy()->path);
    }));
    const QString copyName = QFileInfo(chat->keptCopy()->path).fileName();

    // A later question and its answer rewrite that copy, under its name.
    ASSERT_NE(askAndWait(*chat, "And in July?"), nullptr);
    ASSERT_TRUE(waitUntil([&] {
        const ChatPointer kept = keptChat("Trip chat");
        return kept && kept->messages.size() == 6;
    }));
    EXPECT_EQ(keptChat("Trip chat")->messages.last()->content, "Noted.");
    quit();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(readFile(elsewhere), left);
    EXPECT_EQ(unsavedCopies("Trip chat"), QStringList{copyName})
        << unsavedCopies("Trip chat").join(", ").toStdString();
}

// The quit stops the answer streaming in and saves the chat with it; that
// save, held before its file takes the old one's place, outlasts the quit's
// wait. The chat is kept aside as the stop left it, sealed when it is secret,
// and the next start says where.
TEST_P(ChatKeptAsideTest, AnAnswerStoppedByTheQuitWhoseSaveOutlastsTheBoundIsKeptAside) {
    std::shared_ptr<LoopbackHttpServer::Exchange> held;
    LoopbackHttpServer server([&](const auto& exchange) { held = exchange; });
    const QUrl url = writeChatAnsweredBy(server.baseUrl(), "Trip chat.llm",
                                         {{"user", "Where to in May?"}, {"system", "Lisbon."}});
    ChatViewController* chat =
        launchAndOpenChat(url, {.longestWaitForChatSaves = std::chrono::milliseconds(500)});
    ASSERT_NE(chat, nullptr);
    makeSecretIfAsked(*chat);
    ask(*chat, "And in June?");
    ASSERT_TRUE(waitUntil([&] { return held != nullptr; }));
    beginStream(*held, "Porto, then ");
    ASSERT_TRUE(
        waitUntil([&] { return chat->chatModel()->messages.last()->content == "Porto, then"; }));

    std::optional<WriteGate> gate;
    gate.emplace(notesFolder(), WriteGate::At::beforeExchange);
    expectTheQuitToKeepTripChatAside(gate, url, "And in June?", "Porto, then");
}

// A chat left for a note while its answer streamed in saved that answer only
// at its file's old path: when another program had meanwhile renamed the
// file, moved it into another folder of the notes or deleted it, the question
// and the answer were in no file, and nothing said so. They land in the file
// where it went, which the chat follows (opened again, it is the same chat),
// or in one copy kept aside in the Local source, which the next start names.
TEST_P(ChatKeptAsideTest, AChatLeftWhileItAnswersFollowsItsFileOrIsKeptAside) {
    std::shared_ptr<LoopbackHttpServer::Exchange> question;
    LoopbackHttpServer server([&](const auto& exchange) { question = exchange; });
    addVendor(QString::fromLatin1(server.baseUrl()));
    const struct {
        const char* name;
        // Where another program moves the file, below the notes folder; none:
        // it deletes the file.
        std::optional<QString> movedTo;
    } rows[] = {
        {"Renamed", "Renamed old.llm"}, {"Moved", "Archive/Moved.llm"}, {"Deleted", std::nullopt}};
    const QUrl plan = writeFile("Documents/Quillmar/Plan.md", "# Plan\n");
    ASSERT_TRUE(QDir().mkpath(notesFolder() + "/Archive"));
    for (const auto& row : rows)
        writeChatOfMessages(QStringLiteral("%1.llm").arg(row.name),
                            {{"user", "Where to in May?"}, {"system", "Lisbon."}});
    const auto holdsTheAnswer = [&](const ChatPointer& chat) {
        return chat && chat->messages.size() == 4 && chat->messages[2]->content == "And in June?" &&
               chat->messages[3]->content == "Porto.";
    };
    launch();
    // Open, so that the sidebar lists what is moved there.
    SpaceOutline& outline = app().spaceOutline();
    QModelIndex archive;
    ASSERT_TRUE(waitUntil([&] {
        archive = shownOutlineRow(outline, notesFolder() + "/Archive");
        return archive.isValid();
    }));
    outline.expand(archive);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = notesFolder() + "/" + row.name + ".llm";
        const QUrl url = QUrl::fromLocalFile(path);
        clickInOutline(url);
        ChatViewController* chat =
            waitForChatOf(url, [](ChatViewController& shown) { return !shown.isLoading(); });
        ASSERT_NE(chat, nullptr);
        makeSecretIfAsked(*chat);
        question.reset();
        ask(*chat, "And in June?");
        ASSERT_TRUE(waitUntil([&] { return question && !chat->isWritingFile(); }));
        const ChatPointer left = chat->chatModel();
        clickInOutline(plan);
        ASSERT_TRUE(waitUntil([&] { return app().mainViewController().shownNote() != nullptr; }));

        if (row.movedTo)
            ASSERT_TRUE(QFile::rename(path, notesFolder() + "/" + *row.movedTo));
        else
            ASSERT_TRUE(QFile::remove(path));
        streamAnswer(*question, "Porto.");
        if (!row.movedTo) {
            ASSERT_TRUE(waitUntil([&] { return holdsTheAnswer(keptChat(row.name)); }));
            continue;
        }
        const QString movedPath = notesFolder() + "/" + *row.movedTo;
        ASSERT_TRUE(waitUntil([&] { return holdsTheAnswer(chatOnDisk(movedPath, password())); }));
        // Opened again where it went, it is the same chat.
        chat = openChatAgain(QUrl::fromLocalFile(movedPath));
        ASSERT_NE(chat, nullptr);
        EXPECT_EQ(chat->chatModel(), left);
        EXPECT_EQ(chat->fileGoneNotice(), nullptr);
    }
    quit();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(QFileInfo::exists(notesFolder() + "/" + row.name + ".llm"));
        if (row.movedTo) {
            const QString movedPath = notesFolder() + "/" + *row.movedTo;
            EXPECT_EQ(readFile(movedPath).startsWith("QuillmarSecretContent:v1:"), isSecret());
            EXPECT_TRUE(holdsTheAnswer(chatOnDisk(movedPath, password())));
            EXPECT_TRUE(unsavedCopies(row.name).isEmpty());
        } else {
            EXPECT_TRUE(holdsTheAnswer(keptChat(row.name)))
                << unsavedCopies(row.name).join(", ").toStdString();
        }
    }
    EXPECT_TRUE(alerts.isEmpty());

    const QStringList copies = unsavedCopies("Deleted");
    ASSERT_EQ(copies.size(), 1);
    expectTheNextStartToName("Deleted.llm",
                             SourceService::localFolderPath() + "/" + copies.front());
}

INSTANTIATE_TEST_SUITE_P(PlainAndSecret, ChatKeptAsideTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Secret" : "Plain";
                         });

// A chat whose answer still streams in when the application ends: where the
// person left it, and which end comes.
struct AnswerAtTheEnd {
    const char* name;
    enum class Chat { onScreen, leftForANote, newChat, noteAssistant } chat;
    bool secret;
    // The end of the desktop session, which need not be followed by a quit,
    // rather than the quit.
    bool sessionEnd;
};

class AnswerAtTheEndTest : public ChatWindowTest,
                           public testing::WithParamInterface<AnswerAtTheEnd> {};

// A quit, a termination or the end of the desktop session while an answer
// streamed in lost the question and every word of the answer: a chat is
// saved when its reply ends, and none ended. They stop every running reply
// as the stop button does, wherever its chat is, or is not, shown: the
// question and the words that came are saved, the answer marked completed,
// sealed for a secret chat, in the note's history for the note assistant.
TEST_P(AnswerAtTheEndTest, SavesTheQuestionAndTheAnswerSoFarAsStopped) {
    using Chat = AnswerAtTheEnd::Chat;
    const AnswerAtTheEnd& row = GetParam();
    std::shared_ptr<LoopbackHttpServer::Exchange> held;
    LoopbackHttpServer server([&](const auto& exchange) { held = exchange; });
    const QUrl plan = writeFile("Documents/Quillmar/Plan.md", "# Plan\n");
    QUrl url = writeChatAnsweredBy(server.baseUrl(), "Trip chat.llm",
                                   {{"user", "Where to in May?"}, {"system", "Lisbon."}});
    // The vendor of the new chat and of the note assistant.
    ASSERT_TRUE(defaults()->setObject(QString(Settings::Key::defaultVendor), vendor->id));
    launch();
    ChatViewController* chat = nullptr;
    if (row.chat == Chat::noteAssistant) {
        clickInOutline(plan);
        chat = &app().rightSidebarViewController().noteAssistant();
        ASSERT_TRUE(waitUntil([&] { return chat->noteAssistantFileURL() == plan; }));
    } else if (row.chat == Chat::newChat) {
        chat = makeNewChat("Untitled.llm");
        url = QUrl::fromLocalFile(notesFolder() + "/Untitled.llm");
    } else {
        clickInOutline(url);
        chat = waitForChatOf(url, [](ChatViewController& shown) { return !shown.isLoading(); });
    }
    ASSERT_NE(chat, nullptr);
    if (row.secret)
        makeSecret(app(), *chat, "secret");
    const qsizetype before = chat->chatModel()->messages.size();

    const ChatPointer asked = chat->chatModel();
    ask(*chat, "And in June?");
    ASSERT_TRUE(waitUntil([&] { return held != nullptr; }));
    beginStream(*held, "Porto, then ");
    ASSERT_TRUE(waitUntil([&] { return asked->messages.last()->content == "Porto, then"; }));
    if (row.chat == Chat::leftForANote) {
        clickInOutline(plan);
        ASSERT_TRUE(waitUntil([&] { return app().mainViewController().shownNote() != nullptr; }));
        ASSERT_TRUE(asked->messages.last()->loading);
    }
    if (row.sessionEnd)
        app().saveContent();
    else
        quit();

    const ChatPointer saved = row.chat == Chat::noteAssistant
                                  ? NoteAssistantHistoryStore::shared()->loadActiveChat(plan)
                                  : chatOnDisk(url.toLocalFile(), "secret");
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->messages.size(), before + 2);
    EXPECT_EQ(saved->messages[before]->role, "user");
    EXPECT_EQ(saved->messages[before]->content, "And in June?");
    EXPECT_EQ(saved->messages[before + 1]->content, "Porto, then");
    EXPECT_TRUE(saved->messages[before + 1]->completed);
    if (row.chat != Chat::noteAssistant) {
        EXPECT_EQ(readFile(url).startsWith("QuillmarSecretContent:v1:"), row.secret);
    }
    EXPECT_TRUE(alerts.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    WhereverTheChatIs, AnswerAtTheEndTest,
    testing::Values(
        AnswerAtTheEnd{"ChatOnScreenAtTheQuit", AnswerAtTheEnd::Chat::onScreen, false, false},
        AnswerAtTheEnd{"ChatLeftForANoteAtTheQuit", AnswerAtTheEnd::Chat::leftForANote, false,
                       false},
        AnswerAtTheEnd{"NewChatAtTheQuit", AnswerAtTheEnd::Chat::newChat, false, false},
        AnswerAtTheEnd{"SecretChatLeftForANoteAtTheQuit", AnswerAtTheEnd::Chat::leftForANote, true,
                       false},
        AnswerAtTheEnd{"SecretChatOnScreenAtTheSessionEnd", AnswerAtTheEnd::Chat::onScreen, true,
                       true},
        AnswerAtTheEnd{"NoteAssistantAtTheQuit", AnswerAtTheEnd::Chat::noteAssistant, false, false},
        AnswerAtTheEnd{"NoteAssistantAtTheSessionEnd", AnswerAtTheEnd::Chat::noteAssistant, false,
                       true}),
    [](const testing::TestParamInfo<AnswerAtTheEnd>& info) { return info.param.name; });

// How a reply is stopped before its first word, in a plain or a secret chat.
struct StoppedBeforeTheFirstWord {
    const char* name;
    // The quit and the next start, rather than the stop button.
    bool quit;
    bool secret;
};

class StoppedBeforeTheFirstWordTest
    : public ChatWindowTest,
      public testing::WithParamInterface<StoppedBeforeTheFirstWord> {};

// A reply stopped before the vendor's first word, by the stop button or by
// the quit, kept "Thinking..." as its answer: the chat file held it as a
// completed answer, the next start showed it, and the next question sent it
// to the vendor as the assistant's words. The reply is kept with no words,
// sealed for a secret chat; its row says it was stopped, also at the next
// start; and the next question goes to the vendor without it. Without it,
// the request held two questions one after another, which vendors that
// want the roles to alternate refuse: the stopped question goes joined to
// the next one.
TEST_P(StoppedBeforeTheFirstWordTest, KeepsNoWordsSaysSoAndJoinsItsQuestionToTheNext) {
    const StoppedBeforeTheFirstWord& row = GetParam();
    std::shared_ptr<LoopbackHttpServer::Exchange> held;
    LoopbackHttpServer server([&](const auto& exchange) {
        if (server.requests().size() == 1)
            held = exchange;
        else
            streamAnswer(*exchange, "Porto.");
    });
    const QUrl url = writeChatAnsweredBy(server.baseUrl(), "Trip chat.llm",
                                         {{"user", "Where to in May?"}, {"system", "Lisbon."}});
    ChatViewController* chat = launchAndOpenChat(url);
    ASSERT_NE(chat, nullptr);
    if (row.secret)
        makeSecret(app(), *chat, "secret");
    ask(*chat, "And in June?");
    ASSERT_TRUE(waitUntil([&] { return held != nullptr; }));
    ASSERT_TRUE(chat->chatModel()->messages.last()->loading);

    if (row.quit) {
        quit();
    } else {
        ASSERT_TRUE(chat->stopButton()->isVisible());
        QTest::mouseClick(chat->stopButton(), Qt::LeftButton);
    }
    ChatPointer saved;
    ASSERT_TRUE(waitUntil([&] {
        saved = chatOnDisk(url.toLocalFile(), "secret");
        return saved && saved->messages.size() == 4 && saved->messages[3]->completed;
    }));
    EXPECT_EQ(saved->messages[2]->content, "And in June?");
    EXPECT_EQ(saved->messages[3]->role, "system");
    EXPECT_EQ(saved->messages[3]->content, "");
    EXPECT_EQ(readFile(url).startsWith("QuillmarSecretContent:v1:"), row.secret);
    if (row.quit) {
        relaunch();
        if (row.secret) {
            chat = openAndUnlockChat(url);
        } else {
            clickInOutline(url);
            chat = waitForChatOf(url, [](ChatViewController& shown) { return !shown.isLoading(); });
        }
        ASSERT_NE(chat, nullptr);
    }
    ChatTableView& table = *chat->chatTableView();
    table.scrollRowToVisible(3);
    ASSERT_TRUE(waitUntil([&] { return table.cellAt(3) != nullptr; }));
    EXPECT_EQ(table.cellAt(3)->textView()->string(), "Stopped before any answer came.");

    const MessagePointer answer = askAndWait(*chat, "Any other idea?");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->content, "Porto.");
    ASSERT_EQ(server.requests().size(), 2u);
    const json request = json::parse(server.requests()[1].body.toStdString());
    std::vector<std::pair<std::string, std::string>> sent;
    for (const json& message : request.at("messages"))
        sent.emplace_back(message.at("role"), message.at("content"));
    const std::vector<std::pair<std::string, std::string>> expected{
        {"user", "Where to in May?"},
        {"assistant", "Lisbon."},
        {"user", "And in June?\n\nAny other idea?"}};
    EXPECT_EQ(sent, expected);
    EXPECT_TRUE(alerts.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    ByStopOrQuit, StoppedBeforeTheFirstWordTest,
    testing::Values(StoppedBeforeTheFirstWord{"StopButton", false, false},
                    StoppedBeforeTheFirstWord{"StopButtonInASecretChat", false, true},
                    StoppedBeforeTheFirstWord{"QuitAndNextStart", true, false},
                    StoppedBeforeTheFirstWord{"QuitAndNextStartOfASecretChat", true, true}),
    [](const testing::TestParamInfo<StoppedBeforeTheFirstWord>& info) { return info.param.name; });

// The notice of a text the last run kept aside lay over the bottom of the
// pane, on the chat input's lower row: the "+" and the vendor and model
// buttons could be neither seen nor clicked until it was closed. It takes a
// row of its own below the chat, and below a note opened next.
TEST_F(ChatWindowTest, TheLastRunsNoticeLeavesThePaneWholeAndItsButtonsWithinReach) {
    const QString draft = homePath() + "/.local/share/com.corvantis.Quillmar/Draft.md";
    KeptUnsavedText::remember(
        {notesFolder() + "/Plan.md", draft, QStringLiteral("The drive is read-only.")});
    const QUrl plan = writeFile("Documents/Quillmar/Plan.md", "# Plan\n");
    const QUrl url = writeChatAnsweredBy("http://127.0.0.1:9", "Trip chat.llm",
                                         {{"user", "Where to in May?"}, {"system", "Lisbon."}});
    ChatViewController* chat = launchAndOpenChat(url);
    ASSERT_NE(chat, nullptr);
    const PaneNoticeView* notice = app().mainViewController().notice();
    ASSERT_TRUE(notice && notice->isVisible());
    ASSERT_TRUE(notice->messageLabel()->text().contains(draft));
    const auto onWindow = [&](const QWidget& widget) {
        return QRect(widget.mapTo(&window(), QPoint()), widget.size());
    };

    for (QToolButton* button :
         {chat->contextButton(), chat->aiVendorButton(), chat->aiModelButton()}) {
        SCOPED_TRACE(button->objectName().toStdString());
        ASSERT_TRUE(button->isVisible());
        const QRect place = onWindow(*button);
        EXPECT_FALSE(place.intersects(onWindow(*notice)));
        EXPECT_EQ(window().childAt(place.center()), button);
    }
    QTest::mouseClick(window().windowHandle(), Qt::LeftButton, {},
                      onWindow(*chat->contextButton()).center());
    ASSERT_TRUE(waitUntil([&] { return chat->contextMenu() && chat->contextMenu()->isVisible(); }));
    chat->contextMenu()->close();

    clickInOutline(plan);
    MainViewController& pane = app().mainViewController();
    ASSERT_TRUE(waitUntil(
        [&] { return pane.shownNote() && pane.shownNote()->textView()->string() == "# Plan\n"; }));
    ASSERT_EQ(pane.notice(), notice);
    EXPECT_FALSE(onWindow(*pane.shownNote()->textView()).intersects(onWindow(*pane.notice())));
}

// Another program renamed the open chat's file ("Trip chat.llm" to "Trip chat
// old.llm"): the answer under way, and every save after it, went nowhere. The
// pane follows the file, as it does a note, and the answer lands in it.
TEST_F(ChatWindowTest, AChatFileRenamedByAnotherProgramIsFollowedAndTheAnswerLandsThere) {
    std::shared_ptr<LoopbackHttpServer::Exchange> held;
    LoopbackHttpServer server([&](const auto& exchange) { held = exchange; });
    const QUrl url = writeChatAnsweredBy(server.baseUrl(), "Trip chat.llm");
    const QString renamed = notesFolder() + "/Trip chat old.llm";
    ChatViewController* chat = launchAndOpenChat(url);
    ASSERT_NE(chat, nullptr);
    QTest::mouseClick(chat->inputTextView()->viewport(), Qt::LeftButton);
    QTest::keyClicks(chat->inputTextView(), "Where to in May?");
    QTest::keyClick(chat->inputTextView(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return held && !chat->isWritingFile(); }));

    ASSERT_TRUE(QFile::rename(url.toLocalFile(), renamed));
    const QUrl to = QUrl::fromLocalFile(renamed);
    ASSERT_TRUE(waitUntil([&] {
        return app().mainViewController().fileModel()->url() == to &&
               chat->fileModel()->url() == to && !chat->isFileGone();
    }));
    streamAnswer(*held, "Lisbon.");
    ASSERT_TRUE(waitUntil([&] {
        const ChatPointer saved = chatOnDisk(renamed, QString());
        return saved && saved->messages.size() == 2 && saved->messages.last()->content == "Lisbon.";
    }));
    EXPECT_FALSE(QFileInfo::exists(url.toLocalFile()));
    EXPECT_EQ(chat->fileGoneNotice(), nullptr);
    EXPECT_TRUE(unsavedCopies("Trip chat").isEmpty());
}

// A secret chat left while its answer streamed in, then opened and unlocked
// again before the answer ended, became a second chat on the same file: the
// pane lacked the question, the first answer's save later replaced what was
// asked there, which went to a conflict copy, and the pane locked itself. The
// unlocked pane shows the same chat, with the question and what came of the
// answer, which goes on streaming into it and lands sealed in the file.
TEST_F(ChatWindowTest, ASecretChatOpenedAgainWhileItAnswersIsTheSameChatOnceUnlocked) {
    std::shared_ptr<LoopbackHttpServer::Exchange> held;
    LoopbackHttpServer server([&](const auto& exchange) {
        if (!held)
            held = exchange;
        else
            streamAnswer(*exchange, "Noted.");
    });
    addVendor(QString::fromLatin1(server.baseUrl()));
    const QUrl url = writeAnsweredChatFile("Private.llm");
    const QString path = url.toLocalFile();
    const QUrl plan = writeFile("Documents/Quillmar/Plan.md", "# Plan\n");
    ChatViewController* chat = launchAndOpenChat(url);
    ASSERT_NE(chat, nullptr);
    answerNextDialog({"secret", "secret"});
    app().mainMenu().toggleSecretContent->trigger();
    ASSERT_TRUE(waitUntil([&] { return !chat->isTogglingSecretContent(); }));
    ASSERT_TRUE(waitUntil([&] { return !chat->isWritingFile(); }));

    ask(*chat, "Second question");
    ASSERT_TRUE(waitUntil([&] { return held != nullptr; }));
    const ChatPointer left = chat->chatModel();
    clickInOutline(plan);
    ASSERT_TRUE(waitUntil([&] { return app().mainViewController().shownNote() != nullptr; }));
    beginStream(*held, "Second ");
    ASSERT_TRUE(waitUntil([&] { return left->messages.last()->content == "Second"; }));

    chat = openAndUnlockChat(url);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->chatModel(), left);
    const auto& messages = chat->chatModel()->messages;
    ASSERT_EQ(messages.size(), 4);
    EXPECT_EQ(messages[2]->content, "Second question");
    EXPECT_TRUE(messages[3]->loading);
    endStream(*held, "answer");
    ASSERT_TRUE(waitUntil([&] {
        return !chat->chatModel()->messages.last()->loading && !ChatFileQueue::isBusy(url);
    }));
    EXPECT_EQ(chat->chatModel()->messages.last()->content, "Second answer");
    expectSealedWithQuestionAndAnswer(path, "Second question", "Second answer");

    // A later question in the pane lands after them, in the same file.
    ASSERT_NE(askAndWait(*chat, "Third question"), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !ChatFileQueue::isBusy(url); }));
    const ChatPointer saved = chatOnDisk(path, "secret");
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->messages.size(), 6);
    EXPECT_EQ(saved->messages[3]->content, "Second answer");
    EXPECT_EQ(saved->messages[5]->content, "Noted.");
    EXPECT_EQ(app().mainViewController().shownChild(), chat);
    EXPECT_FALSE(chat->isLocked());
    EXPECT_EQ(QDir(notesFolder()).entryList({"*.llm"}, QDir::Files), QStringList{"Private.llm"});
    EXPECT_EQ(app().mainViewController().notice(), nullptr);
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(ChatWindowTest, AFailedRequestShowsASentenceWithTheStatusOrTheServersMessage) {
    const struct {
        const char* name;
        int status;
        QByteArray body;
        QString shown;
    } rows[] = {
        {"ServerError", 500, R"({"error":{"message":"boom","type":"server_error"}})",
         "The server reported an error (HTTP status 500)."},
        {"RefusedKey", 401,
         R"({"error":{"message":"Incorrect API key provided","type":"invalid_request_error"}})",
         "Incorrect API key provided"},
        {"RefusedWithoutMessage", 401, "", "The server refused the request (HTTP status 401)."},
    };
    const auto* row = &rows[0];
    LoopbackHttpServer server([&](const auto& exchange) {
        exchange->respond(row->status, "application/json", row->body);
    });
    addVendor(QString::fromLatin1(server.baseUrl()));
    auto record = ChatModel::make();
    record->vendor = vendor->id;
    record->model = QStringLiteral("gpt-test");
    const QUrl url = writeChatFile("Failures.llm", *record);
    ChatViewController* chat = launchAndOpenChat(url);
    ASSERT_NE(chat, nullptr);

    for (const auto& current : rows) {
        SCOPED_TRACE(current.name);
        row = &current;
        const MessagePointer reply = askAndWait(*chat, QStringLiteral("Still there?"));
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(reply->error, true);
        EXPECT_EQ(reply->content, current.shown);
        const int last = chat->chatTableView()->numberOfRows() - 1;
        EXPECT_EQ(chat->chatTableView()->cellAt(last)->textView()->string(), current.shown);
        EXPECT_TRUE(chat->inputTextView()->isEditable());
    }
}

TEST_F(ChatWindowTest, ACopilotChatWhoseTokenIsRefusedEndsWithTheVendorSettingsHint) {
    LoopbackHttpServer github([](const auto& exchange) {
        exchange->respond(401, "application/json", R"({"message":"Bad credentials"})");
    });
    const auto copilot = Global::resolvedVendor({QStringLiteral("github_copilot_ai"), {}});
    ASSERT_EQ(copilot->id, "github_copilot_ai");
    copilot->tmpAuthKey.reset();
    copilot->tmpAuthExpiresAt.reset();
    (void)defaults()->setObject(GitHubEndpoints::apiHostKey, QString::fromLatin1(github.baseUrl()));
    auto record = ChatModel::make();
    record->vendor = copilot->id;
    record->model = QStringLiteral("gpt-4o");
    const QUrl url = writeChatFile("Copilot.llm", *record);
    ChatViewController* chat = launchAndOpenChat(url);
    ASSERT_NE(chat, nullptr);

    // Signed in with a GitHub token, and no Copilot token cached.
    const QString signedOutKey = std::exchange(copilot->apiKey, QStringLiteral("gho_window"));
    const MessagePointer reply = askAndWait(*chat, QStringLiteral("Hello Copilot"));
    copilot->apiKey = signedOutKey;
    ASSERT_NE(reply, nullptr);
    const QString hint(
        "Could not get the authentication token. Please check your Vendor Settings.");
    EXPECT_EQ(reply->content, hint);
    EXPECT_EQ(reply->error, true);
    EXPECT_EQ(chat->chatTableView()->cellAt(1)->textView()->string(), hint);
    EXPECT_FALSE(chat->stopButton()->isVisible());
    EXPECT_TRUE(chat->inputTextView()->isEditable());
    EXPECT_FALSE(copilot->tmpAuthKey);
    ASSERT_EQ(github.requests().size(), 1u);
    EXPECT_EQ(github.requests().front().path, "/copilot_internal/v2/token");
    EXPECT_EQ(github.requests().front().header("Authorization"), "Bearer gho_window");

    ASSERT_TRUE(waitUntil([&] { return !chat->isWritingFile(); }));
    QFile file(url.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto saved = ChatModelCodec::decode(QByteArrayView(file.readAll()));
    ASSERT_TRUE(saved);
    ASSERT_EQ((*saved)->messages.size(), 2);
    EXPECT_EQ((*saved)->messages[0]->content, "Hello Copilot");
    EXPECT_EQ((*saved)->messages[1]->content, hint);
}

TEST_F(ChatWindowTest, ATitleThatWouldHideTheChatIsRefusedWithTheReason) {
    const QUrl url = writeChatFile("Plans.llm", *ChatModel::make());
    ChatViewController* chat = launchAndOpenChat(url);
    ASSERT_NE(chat, nullptr);
    ChatTitleField* title = chat->chatTitleField();
    ASSERT_TRUE(title->isVisible());

    QTest::mouseClick(title, Qt::LeftButton);
    QTest::keyClick(title, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(title, ".plans");
    QString told;
    readNextAlert(told);
    QTest::keyClick(title, Qt::Key_Return);
    EXPECT_EQ(told, itemNameRefusal(QStringLiteral(".plans")));
    EXPECT_EQ(title->text(), "Plans");
    EXPECT_TRUE(QFile::exists(url.toLocalFile()));
    EXPECT_FALSE(QFile::exists(QFileInfo(url.toLocalFile()).dir().filePath(".plans.llm")));
}

// The note assistant's answers: the first request gets two calls, one that
// writes the file at steps and one that reads it back; every later one gets
// "Noted.".
void answerWithTheStepsTools(const LoopbackHttpServer& server,
                             LoopbackHttpServer::Exchange& exchange, const QString& steps) {
    if (server.requests().size() > 1) {
        streamAnswer(exchange, "Noted.");
        return;
    }
    streamToolCalls(
        exchange,
        {{"call_write", "create_file",
          json{{"path", steps.toStdString()}, {"type", "markdown"}, {"content", "# Steps\n"}}
              .dump()},
         {"call_read", "read_file", json{{"path", steps.toStdString()}}.dump()}});
}

class StoppedToolRoundTest : public ChatWindowTest {
protected:
    // Launches with Plan.md open, asks its note assistant (answered by the
    // test vendor) to write down the steps, and presses the stop button
    // once the write tool has written and the gate holds it; the stopped
    // reply.
    MessagePointer stopTheAssistantWhileItWrites(WriteGate& gate) {
        plan = writeFile("Documents/Quillmar/Plan.md", "# Plan\n");
        launch();
        clickInOutline(plan);
        if (!waitUntil([&] { return assistant().noteAssistantFileURL() == plan; }))
            return nullptr;
        assistant().chatModel()->vendor = vendor->id;
        assistant().chatModel()->model = QStringLiteral("gpt-test");
        QTest::keyClicks(assistant().inputTextView(), "Write down the steps");
        QTest::keyClick(assistant().inputTextView(), Qt::Key_Return);
        if (!gate.waitUntilHeld() || !assistant().stopButton()->isVisible())
            return nullptr;
        QTest::mouseClick(assistant().stopButton(), Qt::LeftButton);
        return assistant().chatModel()->messages.last();
    }

    // Once the gate is open: the stopped round's calls finish and are kept
    // in the stopped reply, on screen and in the chat on disk, where the
    // reply shows each call with its result instead of "Calling tool: ...";
    // the question sent after the stop keeps its text and has a reply of
    // its own, which no call of the stopped round reached.
    void expectTheStoppedRoundKeptInItsReply(const MessagePointer& stopped) {
        ChatPointer saved;
        ASSERT_TRUE(waitUntil([&] {
            saved = NoteAssistantHistoryStore::shared()->loadActiveChat(plan);
            return saved && saved->messages.size() == 4 &&
                   saved->messages[1]->toolHistory.value_or(QList<MCPMessagePointer>{}).size() ==
                       2 &&
                   saved->messages.last()->completed;
        }));
        EXPECT_EQ(readFile(steps), "# Steps\n");
        const auto& messages = assistant().chatModel()->messages;
        ASSERT_EQ(messages.size(), 4);
        ASSERT_EQ(messages[1], stopped);
        const auto calls = stopped->toolHistory.value_or(QList<MCPMessagePointer>{});
        ASSERT_EQ(calls.size(), 2);
        EXPECT_EQ(calls[0]->name, "create_file");
        EXPECT_TRUE(calls[0]->content.contains(R"("ok": true)")) << calls[0]->content.toStdString();
        EXPECT_EQ(calls[1]->name, "read_file");
        EXPECT_TRUE(calls[1]->content.contains("# Steps")) << calls[1]->content.toStdString();
        QStringList shown;
        for (const MCPMessagePointer& call : calls)
            shown.append("Assistant requested tool " + call->name + " with arguments:\n" +
                         call->arguments + "\n\nTool result:\n" + call->content);
        EXPECT_EQ(stopped->content, shown.join("\n\n"));
        EXPECT_EQ(saved->messages[1]->content, stopped->content);
        ChatTableView& table = *assistant().chatTableView();
        table.scrollRowToVisible(1);
        ASSERT_TRUE(waitUntil([&] { return table.cellAt(1) != nullptr; }));
        const QString onScreen = table.cellAt(1)->textView()->string();
        EXPECT_FALSE(onScreen.contains("Calling tool:")) << onScreen.toStdString();
        EXPECT_TRUE(onScreen.contains("Assistant requested tool read_file with arguments:"))
            << onScreen.toStdString();
        EXPECT_TRUE(messages[2]->content.endsWith("Thanks")) << messages[2]->content.toStdString();
        for (const MessagePointer& later : {messages[2], messages[3]}) {
            EXPECT_TRUE(later->toolHistory.value_or(QList<MCPMessagePointer>{}).isEmpty());
            EXPECT_TRUE(later->tools.empty());
        }
        EXPECT_EQ(saved->messages[2]->content, messages[2]->content);
        EXPECT_TRUE(saved->messages[3]->toolHistory.value_or(QList<MCPMessagePointer>{}).isEmpty());
        EXPECT_FALSE(assistant().chatModel()->activeStreamID());
    }

    ChatViewController& assistant() { return app().rightSidebarViewController().noteAssistant(); }

    const QString steps = notesFolder() + "/Written/Steps.md";
    QUrl plan;
};

// A question sent after the stop button while the stopped round's write tool
// runs no longer breaks the tool off: the question is answered in a reply of
// its own meanwhile, and the stopped round's calls end in the stopped reply.
TEST_F(StoppedToolRoundTest, AQuestionAfterStopIsAnsweredApartWhileTheStoppedRoundsToolsEnd) {
    LoopbackHttpServer server(
        [&](const auto& exchange) { answerWithTheStepsTools(server, *exchange, steps); });
    addVendor(QString::fromLatin1(server.baseUrl()));
    WriteGate gate(notesFolder() + "/Written");
    const MessagePointer stopped = stopTheAssistantWhileItWrites(gate);
    ASSERT_NE(stopped, nullptr);

    const MessagePointer reply = askAndWait(assistant(), QStringLiteral("Thanks"));
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->content, "Noted.");
    gate.open();
    expectTheStoppedRoundKeptInItsReply(stopped);
    ASSERT_EQ(server.requests().size(), 2u);
    const json request = json::parse(server.requests()[1].body.toStdString());
    for (const json& message : request.at("messages"))
        EXPECT_NE(message.at("role"), "tool");
}

// The same with a Copilot chat, whose token is fetched before its stream
// starts: the stopped round's calls end while the new question waits for the
// token, when it is the chat's last message; none of them lands on it.
TEST_F(StoppedToolRoundTest, AQuestionWaitingForItsCopilotTokenGetsNoCallOfTheStoppedRound) {
    LoopbackHttpServer server(
        [&](const auto& exchange) { answerWithTheStepsTools(server, *exchange, steps); });
    addVendor(QString::fromLatin1(server.baseUrl()));
    std::shared_ptr<LoopbackHttpServer::Exchange> tokenRequest;
    LoopbackHttpServer github([&](const auto& exchange) { tokenRequest = exchange; });
    (void)defaults()->setObject(GitHubEndpoints::apiHostKey, QString::fromLatin1(github.baseUrl()));
    // Signed in, no Copilot token cached; its stream goes to a closed
    // loopback port and ends with an error.
    const auto copilot = Global::resolvedVendor({QStringLiteral("github_copilot_ai"), {}});
    ASSERT_EQ(copilot->id, "github_copilot_ai");
    const auto restoreCopilot = qScopeGuard([copilot, saved = *copilot] { *copilot = saved; });
    copilot->tmpAuthKey.reset();
    copilot->tmpAuthExpiresAt.reset();
    copilot->apiKey = QStringLiteral("gho_window");
    copilot->host = QStringLiteral("127.0.0.1");
    WriteGate gate(notesFolder() + "/Written");
    const MessagePointer stopped = stopTheAssistantWhileItWrites(gate);
    ASSERT_NE(stopped, nullptr);

    assistant().chatModel()->vendor = copilot->id;
    assistant().chatModel()->model = QStringLiteral("gpt-4o");
    QTest::keyClicks(assistant().inputTextView(), "Thanks");
    QTest::keyClick(assistant().inputTextView(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return tokenRequest != nullptr; }));
    gate.open();
    const auto& messages = assistant().chatModel()->messages;
    ASSERT_TRUE(waitUntil([&] {
        qsizetype calls = 0;
        for (const MessagePointer& message : messages)
            calls += message->toolHistory.value_or(QList<MCPMessagePointer>{}).size();
        return calls == 2;
    }));
    ASSERT_EQ(messages.size(), 3);
    ASSERT_TRUE(messages[2]->toolHistory.value_or(QList<MCPMessagePointer>{}).isEmpty());
    const double expiresAt = double(QDateTime::currentSecsSinceEpoch() + 3600);
    tokenRequest->respond(
        200, "application/json",
        QByteArray::fromStdString(json{{"token", "tid"}, {"expires_at", expiresAt}}.dump()));
    ASSERT_TRUE(waitUntil([&] { return messages.size() == 4 && !messages.last()->loading; }));
    expectTheStoppedRoundKeptInItsReply(stopped);
    EXPECT_EQ(messages.last()->error, true);
    EXPECT_EQ(server.requests().size(), 1u);
}

} // namespace
} // namespace quillmar::test
