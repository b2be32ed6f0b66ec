// The note assistant's chat: bound to the open note, its chats kept in the
// note's history.
#include "assistant/NoteAssistantHistoryStore.h"
#include "chat/ChatViewController.h"
#include "storage/Global.h"
#include "storage/VendorModel.h"
#include "support/TestSupport.h"

#include <QMenu>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

// Drives a chat controller set up as the note assistant, with the notes and a History folder side
// by side in one temporary folder. Each test builds its own NoteAssistant, binds the controller to
// a note with switchNoteAssistant and then edits the chat model directly, so a chat gets its
// messages without a vendor. Switching notes, starting a chat or choosing one in the menu can put
// another chat behind chatModel(), so the tests fetch it again after such a step.
struct NoteAssistant {
    NoteAssistant()
        : store(std::make_shared<NoteAssistantHistoryStore>([this]() -> std::optional<QUrl> {
            return QUrl::fromLocalFile(folder.filePath("History"));
        }))
        , assistant(ChatViewController::Environment{
              .historyStore = store,
              .currentContextBlock = [] { return QStringLiteral("<context/>"); },
          }) {
        assistant.view()->resize(400, 700);
        assistant.setUpNoteAssistant();
    }
    QUrl note(const QString& name) const {
        return QUrl::fromLocalFile(folder.write(name, "# " + name.toUtf8() + "\n"));
    }

    // Stands before the store and the controller because members are built in this order and
    // destroyed in reverse: the store's callback reads this folder whenever it is asked for the
    // history location.
    test::TemporaryFolder folder;
    std::shared_ptr<NoteAssistantHistoryStore> store;
    ChatViewController assistant;
};

TEST(NoteAssistantChat, SwitchingNotesKeepsEachNotesChat) {
    NoteAssistant fixture;
    ChatViewController& assistant = fixture.assistant;
    const QUrl plan = fixture.note("Plan.md");
    const QUrl ideas = fixture.note("Ideas.md");

    assistant.switchNoteAssistant(plan);
    const ChatPointer planChat = assistant.chatModel();
    planChat->messages.append(MessageModel::make("user", "About the plan", "text", {}, true));
    planChat->vendor = QStringLiteral("loopback_test");

    // The same note written another way changes nothing.
    assistant.switchNoteAssistant(
        QUrl::fromLocalFile(fixture.folder.path() + QStringLiteral("/./Plan.md")));
    // Compares the pointers, not the contents: the chat in hand must stay, and an equal one loaded
    // from history would not do.
    EXPECT_EQ(assistant.chatModel(), planChat);

    assistant.switchNoteAssistant(ideas);
    EXPECT_TRUE(assistant.chatModel()->messages.isEmpty());
    assistant.switchNoteAssistant(plan);
    ASSERT_EQ(assistant.chatModel()->messages.size(), 1);
    EXPECT_EQ(assistant.chatModel()->messages.first()->content, "About the plan");
    EXPECT_TRUE(assistant.chatModel()->noteAssistantEnabled);

    // Nothing open: an empty chat whose input is off.
    assistant.switchNoteAssistant(std::nullopt);
    assistant.setNoteAssistantInputEnabled(false);
    assistant.updateInputControls();
    EXPECT_TRUE(assistant.chatModel()->messages.isEmpty());
    EXPECT_FALSE(assistant.inputTextView()->isEditable());
}

TEST(NoteAssistantChat, TheChatMenuStartsNewChatsAndReopensStoredOnes) {
    NoteAssistant fixture;
    ChatViewController& assistant = fixture.assistant;
    assistant.switchNoteAssistant(fixture.note("Plan.md"));

    auto menu = assistant.makeNoteAssistantChatMenu();
    // A chat without messages is not listed while it is the sole one, hence the disabled
    // placeholder.
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions().at(0)->text(), "New Chat");
    EXPECT_TRUE(menu->actions().at(1)->isSeparator());
    EXPECT_EQ(menu->actions().at(2)->text(), "No History");
    EXPECT_FALSE(menu->actions().at(2)->isEnabled());

    const ChatPointer first = assistant.chatModel();
    first->vendor = QStringLiteral("loopback_test");
    first->model = QStringLiteral("gpt-test");
    first->messages.append(MessageModel::make("user", "First chat", "text", {}, true));
    assistant.newNoteAssistantChat();
    EXPECT_TRUE(assistant.chatModel()->messages.isEmpty());
    EXPECT_EQ(assistant.chatModel()->vendor, "loopback_test");
    EXPECT_EQ(assistant.chatModel()->model, "gpt-test");

    // Both chats are listed; choosing the first brings it back.
    menu = assistant.makeNoteAssistantChatMenu();
    QList<QAction*> chats;
    for (QAction* action : menu->actions()) {
        if (action->isCheckable())
            chats.append(action);
    }
    // The new chat counts here although it is still empty: "First chat" and the current one make
    // two.
    ASSERT_EQ(chats.size(), 2);
    // The current chat is the checked one, so triggering the other leads back to "First chat".
    for (QAction* action : chats) {
        if (!action->isChecked())
            action->trigger();
    }
    ASSERT_EQ(assistant.chatModel()->messages.size(), 1);
    EXPECT_EQ(assistant.chatModel()->messages.first()->content, "First chat");
}

TEST(NoteAssistantChat, AQuestionSentAgainCarriesTheContextOfNow) {
    NoteAssistant fixture;
    ChatViewController& assistant = fixture.assistant;
    assistant.switchNoteAssistant(fixture.note("Plan.md"));
    // A vendor nobody answers for; the send is stopped at once.
    auto vendor = std::make_shared<VendorModel>();
    vendor->id = QStringLiteral("nobody_test");
    vendor->host = QStringLiteral("http://127.0.0.1:9");
    // This list is global to the program, so the vendor is taken out again at the end, or later
    // tests would find it too.
    Global::configuredVendors().append(vendor);
    assistant.chatModel()->vendor = vendor->id;
    auto question = MessageModel::make("user", "Why?", "text", "<old context/>", true);
    assistant.chatModel()->messages.append(question);
    assistant.chatModel()->messages.append(
        MessageModel::make("system", "Because.", "text", {}, true));
    assistant.resend(question);
    assistant.stopNoteAssistantActivity();
    // The stored "<old context/>" gives way to what currentContextBlock returns at the time of
    // resending.
    EXPECT_EQ(question->prompt, "<context/>");
    EXPECT_EQ(assistant.chatModel()->messages.first(), question);
    // The checks above are EXPECTs, which carry on after a failure, so this removal is still
    // reached.
    Global::configuredVendors().removeAll(vendor);
}

} // namespace
} // namespace quillmar
