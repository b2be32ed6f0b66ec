#include "ChatCompletionAnswer.h"
#include "LoopbackHttpServer.h"
#include "SidebarHandFixture.h"
#include "WindowInput.h"
#include "app/shell/OpenAnythingController.h"
#include "assistant/ChatModel.h"
#include "chat/ChatInputTextView.h"
#include "chat/ChatViewController.h"
#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "editor/NoteTextView.h"
#include "storage/Global.h"
#include "storage/VendorModel.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <memory>

namespace quillmar::test {
namespace {

const QByteArray planText = "# Plan\n\nPack the tent.\n";
const QByteArray kyotoText = "# Kyoto\n\nTemples";

// What the person opens through the quick-open panel, and whether a chat is
// answering meanwhile.
struct QuickOpened {
    const char* name;
    bool isChat;
    bool whileAChatAnswers;
};

void PrintTo(const QuickOpened& opened, std::ostream* out) {
    *out << opened.name;
}

// The quick-open panel used with the real keyboard under a window manager:
// where the keys go once it closes. The notes folder holds the note Plan, the
// note Kyoto and the chat Osaka, whose vendor is a loopback server that
// holds each question's answer open after its first words.
class QuickOpenKeysTest : public SidebarHandTest, public testing::WithParamInterface<QuickOpened> {
protected:
    void SetUp() override {
        SidebarHandTest::SetUp();
        vendor->id = QStringLiteral("quick_open_test");
        vendor->name = QStringLiteral("Quick Open Test");
        vendor->host = QString::fromLatin1(server.baseUrl());
        vendor->subPath = QStringLiteral("/v1");
        Global::configuredVendors().append(vendor);
    }
    void TearDown() override {
        SidebarHandTest::TearDown();
        Global::configuredVendors().removeAll(vendor);
    }

    void writeFiles() {
        plan = writeFile("Documents/Quillmar/Plan.md", planText).toLocalFile();
        kyoto = writeFile("Documents/Quillmar/Kyoto.md", kyotoText).toLocalFile();
        auto chat = ChatModel::make();
        chat->vendor = vendor->id;
        chat->model = QStringLiteral("gpt-test");
        osaka = writeFile("Documents/Quillmar/Osaka.llm",
                          QByteArray::fromStdString(chat->record().dump()))
                    .toLocalFile();
    }

    ChatViewController* shownChat() const {
        auto* chat = dynamic_cast<ChatViewController*>(app().mainViewController().shownChild());
        return chat && !chat->isLoading() ? chat : nullptr;
    }

    // Opens the chat Osaka and asks it a question with the keys; its answer
    // has begun and stays open.
    void askOsaka() {
        openFromSidebar(osaka);
        ChatViewController* chat = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (chat = shownChat()) != nullptr; }));
        ChatInputTextView* input = chat->inputTextView();
        ASSERT_TRUE(hand.click(*input, input->rect().center()));
        ASSERT_TRUE(waitUntil([&] { return keysAreIn(input); })) << keyHolder();
        ASSERT_TRUE(typeText("Which castle?"));
        ASSERT_TRUE(pressKeys({"Return"}));
        ASSERT_TRUE(waitUntil([&] { return question != nullptr; }));
        question->sendHead(200, {{"Content-Type", "text/event-stream"}});
        question->sendBody(chunkEvent({{"content", "Osaka Castle, "}}));
        ASSERT_TRUE(waitUntil([&] { return chat->chatModel()->isReplying(); }));
    }

    QString plan;
    QString kyoto;
    QString osaka;
    std::shared_ptr<VendorModel> vendor = std::make_shared<VendorModel>();
    // The chat's question; a title request is never answered.
    std::shared_ptr<LoopbackHttpServer::Exchange> question;
    LoopbackHttpServer server{[this](const auto& exchange) {
        if (!exchange->request().body.contains("Chat-Title Generator")) {
            question = exchange;
        }
    }};
};

// Escape closes the panel and gives the keys back to the note that had them,
// at its caret. Return opens the chosen note or chat, whose text takes the
// keys: what the person types next lands in the note on disk, or in the
// chat's input. The panel closed leaving the keys with nothing, and the words
// typed went nowhere.
TEST_P(QuickOpenKeysTest, EscapeGivesTheKeysBackAndTheOpenedItemTakesThem) {
    writeFiles();
    launchShown({plan, kyoto, osaka});
    if (GetParam().whileAChatAnswers) {
        askOsaka();
        ASSERT_FALSE(HasFatalFailure());
    }
    openFromSidebar(plan);
    ASSERT_TRUE(waitUntil([&] { return shownText() && shownText()->string() == planText; }));
    ASSERT_TRUE(hand.click(*shownText()->viewport(),
                           textRect(shownText(), Range(12, 0)).center().toPoint()));
    ASSERT_TRUE(waitUntil([&] { return keysAreIn(shownText()); })) << keyHolder();

    OpenAnythingController& panel = app().openAnythingController();
    ASSERT_TRUE(pressKeys({"ctrl+p"}));
    ASSERT_TRUE(waitUntil([&] { return panel.isShowing(); }));
    ASSERT_TRUE(typeText("Ky"));
    ASSERT_TRUE(pressKeys({"Escape"}));
    ASSERT_TRUE(waitUntil([&] { return !panel.isShowing(); }));
    ASSERT_TRUE(typeText(" up"));
    EXPECT_TRUE(waitUntil([&] { return readFile(plan) == "# Plan\n\nPack up the tent.\n"; }))
        << readFile(plan).toStdString();

    if (GetParam().isChat) {
        openQuickly("Osaka");
        ChatViewController* chat = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (chat = shownChat()) != nullptr; }));
        ASSERT_TRUE(waitUntil([&] { return keysAreIn(chat->inputTextView()); })) << keyHolder();
        ASSERT_TRUE(typeText("Which castle?"));
        EXPECT_TRUE(waitUntil([&] { return chat->inputTextView()->string() == "Which castle?"; }))
            << chat->inputTextView()->string().toStdString();
    } else {
        openQuickly("Kyoto");
        ASSERT_TRUE(waitUntil([&] { return shownText() && shownText()->string() == kyotoText; }));
        ASSERT_TRUE(waitUntil([&] { return keysAreIn(shownText()); })) << keyHolder();
        ASSERT_TRUE(pressKeys({"ctrl+End"}));
        ASSERT_TRUE(typeText(" and gardens."));
        EXPECT_TRUE(waitUntil([&] { return readFile(kyoto) == kyotoText + " and gardens."; }))
            << readFile(kyoto).toStdString();
    }
    if (question) {
        question->sendBody(chunkEvent({{"content", "by the river."}}));
        question->sendBody("data: [DONE]\n\n");
        question->close();
    }
}

INSTANTIATE_TEST_SUITE_P(Items, QuickOpenKeysTest,
                         testing::Values(QuickOpened{"Note", false, false},
                                         QuickOpened{"Chat", true, false},
                                         QuickOpened{"NoteWhileAChatAnswers", false, true}),
                         [](const testing::TestParamInfo<QuickOpened>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace quillmar::test
