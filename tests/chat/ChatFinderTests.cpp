// Finding in a chat: which messages are searched, moving between matches,
// the highlights in the rows, and following the chat as it changes.
#include "ChatPaneFixture.h"
#include "assistant/AttachedFiles.h"
#include "chat/ChatFinder.h"
#include "chat/ChatTableView.h"
#include "chat/MessageTextView.h"
#include "chat/RowChatCell.h"
#include "sidebar/views/FindHighlightOverlay.h"

namespace quillmar::test {
namespace {

// Opens a chat of three rows that all hold the word "beta". The middle row is turned into an
// attached file, so a search that took files in would show up as an extra match.
class ChatFinderTest : public ChatPaneFixture {
protected:
    void SetUp() override {
        ChatPaneFixture::SetUp();
        // Row 1 is an attached file whose path holds the word too.
        const QString file = folder.filePath("beta.txt");
        url = writeChat("Find.llm",
                        {{"user", "alpha beta"}, {"user", file}, {"system", "beta gamma beta"}});
        openChat(url);
        chat().messages[1]->kind = QStringLiteral("file");
        // The kind is changed on the loaded message only, so the rows are rebuilt before the
        // finder is fetched and used.
        pane->reloadMessages();
        finder = static_cast<ChatFinder*>(pane->contentFinder());
        // Keeps short the delay after which a changed chat is searched again.
        finder->setRefreshDelay(1);
    }
    void find(const QString& text, bool revealing = true) {
        finder->search(NoteSearchQuery::make(text, {}), revealing);
    }
    // The highlighted ranges of a row's text view.
    std::vector<Range> highlightsOf(int row) const {
        // The overlay is looked up below the text view's viewport. A row without one counts as
        // having no highlights, but the row itself must have a cell.
        auto* overlay = pane->chatTableView()
                            ->cellAt(row)
                            ->textView()
                            ->viewport()
                            ->findChild<FindHighlightOverlay*>();
        return overlay ? overlay->matches() : std::vector<Range>();
    }

    QUrl url;
    ChatFinder* finder = nullptr;
};

TEST_F(ChatFinderTest, SearchesTypedMessagesAndRepliesButNotAttachedFiles) {
    ASSERT_NE(finder, nullptr);
    EXPECT_EQ(pane->contentFinder(), finder);
    EXPECT_FALSE(finder->canReplace());
    finder->beginFinding();
    find("beta");
    // Each match is a row with a start and a length. In "alpha beta" the word starts at 6; in
    // "beta gamma beta" it starts at 0 and at 5 + 6 = 11.
    const std::vector<ChatFinder::Match> expected{
        {0, Range(6, 4)}, {2, Range(0, 4)}, {2, Range(11, 4)}};
    EXPECT_EQ(finder->matches(), expected);
    EXPECT_EQ(finder->currentMatchIndex(), 0);
    EXPECT_EQ(highlightsOf(0), std::vector<Range>({Range(6, 4)}));
    EXPECT_EQ(highlightsOf(2), std::vector<Range>({Range(0, 4), Range(11, 4)}));

    // Next and previous wrap around.
    EXPECT_TRUE(finder->selectNextMatch(true));
    // With three matches the index goes 0, 1, 2 and back to 0; one step backwards from 0 then
    // gives 2.
    EXPECT_TRUE(finder->selectNextMatch(true));
    EXPECT_EQ(finder->currentMatchIndex(), 2);
    EXPECT_TRUE(finder->selectNextMatch(true));
    EXPECT_EQ(finder->currentMatchIndex(), 0);
    EXPECT_TRUE(finder->selectNextMatch(false));
    EXPECT_EQ(finder->currentMatchIndex(), 2);

    // Closing the bar removes the highlights and keeps the matches.
    finder->endFinding();
    EXPECT_TRUE(highlightsOf(0).empty());
    EXPECT_TRUE(highlightsOf(2).empty());
    EXPECT_EQ(finder->matchCount(), 3);

    find("nowhere");
    EXPECT_EQ(finder->matchCount(), 0);
    EXPECT_FALSE(finder->selectNextMatch(true));
}

TEST_F(ChatFinderTest, NewRowsAreSearchedAgainAndTheCurrentMatchStays) {
    finder->beginFinding();
    find("beta");
    ASSERT_TRUE(finder->selectNextMatch(true));
    ASSERT_EQ(finder->currentMatchIndex(), 1);
    int reports = 0;
    // Set after the first search and the move to match 1, so the count covers only what the added
    // row causes.
    finder->onMatchesChange = [&] { ++reports; };

    chat().messages.append(MessageModel::make("user", "one more beta", "text", {}, true));
    pane->noteRowsChangedAndScrollToEnd();
    // The new search runs later, not inside the call above, so the test has to wait for the fourth
    // match.
    ASSERT_TRUE(waitUntil([&] { return finder->matchCount() == 4; }));
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(finder->currentMatchIndex(), 1);
    // "one more " is 9 characters long, so the word starts at 9 in the new row.
    EXPECT_EQ(highlightsOf(3), std::vector<Range>({Range(9, 4)}));
}

} // namespace
} // namespace quillmar::test
