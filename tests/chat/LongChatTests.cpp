// A long chat in the chat pane: only the rows around the view have cells and
// widgets, the view stays where the person reads while rows are measured,
// and finding, editing and following a growing answer work on rows far
// from the view.
#include "ChatPaneFixture.h"
#include "LargeChat.h"
#include "chat/ChatFinder.h"
#include "chat/ChatTableView.h"
#include "chat/MessageSystemTextView.h"
#include "chat/MessageUserTextView.h"
#include "chat/RowChatSystemCell.h"
#include "chat/RowChatUserCell.h"
#include "sidebar/views/FindHighlightOverlay.h"
#include "widgets/MDCheckboxViewController.h"

#include <QScrollBar>
#include <QTest>

namespace quillmar::test {
namespace {

class LongChatTest : public ChatPaneFixture {
protected:
    // Opens a chat of pairs questions and answers with checklists.
    void openLongChat(int pairs, qsizetype answerUnits = 4 * 1024) {
        record = makeLargeChat(pairs, 400, answerUnits);
        openChat(QUrl::fromLocalFile(folder.write("Long.llm", chatFileBytes(*record))));
        table = pane->chatTableView();
        ASSERT_EQ(table->numberOfRows(), record->messages.size());
    }
    int scrollValue() const { return table->verticalScrollBar()->value(); }
    int viewHeight() const { return table->viewport()->height(); }
    // Whether the row lies within margins view heights of the view.
    bool isNearTheView(int row, double margins) const {
        const int margin = int(viewHeight() * margins);
        return table->rowTop(row) + table->rowHeight(row) > scrollValue() - margin &&
               table->rowTop(row) < scrollValue() + viewHeight() + margin;
    }
    // Waits until every row in the margin around the view has its cell.
    bool waitForTheMargin() {
        return waitUntil([&] {
            for (int row = 0; row < table->numberOfRows(); ++row) {
                if (isNearTheView(row, ChatTableView::BuildMargin) && !table->cellAt(row))
                    return false;
            }
            return true;
        });
    }

    std::shared_ptr<ChatModel> record;
    ChatTableView* table = nullptr;
};

TEST_F(LongChatTest, OnlyTheRowsAroundTheViewHaveCellsAndWidgets) {
    openLongChat(150);
    ASSERT_TRUE(waitForTheMargin());
    // The rows with cells, and the checkboxes of their answers, lie near the
    // view; each cell sits at its row's place.
    const auto checkCells = [&] {
        std::vector<int> farRows;
        std::vector<int> misplacedRows;
        int checkboxes = 0;
        int farCheckboxes = 0;
        for (const auto& [row, cell] : table->builtCells()) {
            if (!isNearTheView(row, 3 * ChatTableView::BuildMargin))
                farRows.push_back(row);
            if (cell->geometry().top() != table->rowTop(row) - scrollValue())
                misplacedRows.push_back(row);
            if (auto* answer = dynamic_cast<RowChatSystemCell*>(cell)) {
                for (MDCheckboxViewController* box : answer->systemTextView()->checkboxViews) {
                    const int top = box->view()->geometry().top() + cell->geometry().top();
                    farCheckboxes += top < -2 * viewHeight() || top > 3 * viewHeight();
                    ++checkboxes;
                }
            }
        }
        EXPECT_EQ(farRows, std::vector<int>());
        EXPECT_EQ(misplacedRows, std::vector<int>());
        EXPECT_GT(checkboxes, 0);
        EXPECT_EQ(farCheckboxes, 0);
        EXPECT_LT(table->builtCells().size(), 20u);
    };
    EXPECT_TRUE(table->cellAt(0));
    checkCells();

    table->scrollRowToVisible(table->numberOfRows() - 1);
    ASSERT_TRUE(waitForTheMargin());
    EXPECT_EQ(scrollValue(), table->verticalScrollBar()->maximum());
    RowChatCell* last = table->cellAt(table->numberOfRows() - 1);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->geometry().bottom() + 1, viewHeight());
    EXPECT_EQ(last->textView()->string(), record->messages.last()->content);
    EXPECT_FALSE(table->cellAt(0));
    checkCells();
}

// Rows measured above the view, taller or shorter than estimated, move
// nothing that shows; a table at its end stays there as the last answer grows.
TEST_F(LongChatTest, TheViewStaysWhereItIsAsRowsAreMeasuredAndFollowsAGrowingAnswer) {
    openLongChat(150);
    const int middle = 151;
    table->scrollRowToVisible(middle);
    RowChatCell* shown = table->cellAt(middle);
    ASSERT_TRUE(shown);
    const int top = shown->geometry().top();
    EXPECT_GE(top, 0);
    ASSERT_TRUE(waitForTheMargin());
    ASSERT_EQ(table->cellAt(middle), shown);
    EXPECT_EQ(shown->geometry().top(), top);

    table->scrollRowToVisible(table->numberOfRows() - 1);
    const MessagePointer answer = chat().messages.last();
    answer->loading = true;
    for (int line = 0; line < 40; ++line) {
        answer->content += QStringLiteral("\nOne more line of the answer streaming in.");
        pane->reloadLastMessageRow(false);
        EXPECT_EQ(scrollValue(), table->verticalScrollBar()->maximum());
    }
    RowChatCell* last = table->cellAt(table->numberOfRows() - 1);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->geometry().bottom() + 1, viewHeight());
    EXPECT_TRUE(last->textView()->string().endsWith("streaming in."));
    answer->loading = false;
    pane->reloadLastMessageRow(false);
}

// Rows that outgrow the view bring the scroll bar at once, so those on
// screen are laid out at the width left beside it; it came a turn later,
// when they had been laid out at the whole width, and each was laid out again.
TEST_F(LongChatTest, RowsThatOutgrowTheViewBringTheScrollBarBeforeTheyAreLaidOut) {
    openLongChat(1, 1);
    ASSERT_FALSE(table->verticalScrollBar()->isVisible());
    const auto longer = makeLargeChat(20, 400, 4 * 1024);
    chat().messages.append(longer->messages);
    pane->noteRowsChangedAndScrollToEnd();
    EXPECT_TRUE(table->verticalScrollBar()->isVisible());
    RowChatCell* last = table->cellAt(table->numberOfRows() - 1);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->width(), table->viewport()->width());
    EXPECT_EQ(last->geometry().bottom() + 1, viewHeight());
}

// A step of the pane's width (the window's edge or a sidebar dragged) asks
// the chat for no more rows than those near the view, in a chat of thousands
// of messages; it estimated every row again, which held the window for tens
// of milliseconds a step.
TEST_F(LongChatTest, AWidthStepAsksOnlyForTheRowsNearTheView) {
    openLongChat(1500, 1024);
    table->scrollRowToVisible(1500);
    ASSERT_TRUE(waitForTheMargin());
    int rowsAskedFor = 0;
    ChatTableView::DataSource counted = table->dataSource();
    counted.estimatedHeightForRow = [&, estimate = counted.estimatedHeightForRow](int row,
                                                                                  int width) {
        ++rowsAskedFor;
        return estimate(row, width);
    };
    counted.cellForRow = [&, make = counted.cellForRow](int row, RowChatCell* reusable) {
        ++rowsAskedFor;
        return make(row, reusable);
    };
    table->setDataSource(counted);
    for (const int step : {-15, -15, 15, 15}) {
        const int width = table->viewport()->width();
        rowsAskedFor = 0;
        pane->view()->resize(pane->view()->width() + step, pane->view()->height());
        ASSERT_EQ(table->viewport()->width(), width + step);
        EXPECT_LE(rowsAskedFor, int(table->builtCells().size())) << "a step of " << step;
    }
}

TEST_F(LongChatTest, FindingAndEditingWorkOnRowsFarFromTheView) {
    openLongChat(150);
    // A word only the question of the pair 120 holds.
    const int far = 240;
    chat().messages[far]->content += QStringLiteral(" zanzibar");
    pane->reloadMessages();
    ASSERT_FALSE(table->cellAt(far));

    auto* finder = static_cast<ChatFinder*>(pane->contentFinder());
    finder->beginFinding();
    finder->search(NoteSearchQuery::make(QStringLiteral("zanzibar"), {}), true);
    ASSERT_EQ(finder->matchCount(), 1);
    RowChatCell* found = table->cellAt(far);
    ASSERT_TRUE(found);
    EXPECT_TRUE(isNearTheView(far, 0));
    auto* overlay = found->textView()->viewport()->findChild<FindHighlightOverlay*>();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->matches().size(), 1u);
    finder->endFinding();

    // A question edited and not sent again keeps its edits out of view.
    auto* question = dynamic_cast<RowChatUserCell*>(found);
    ASSERT_TRUE(question);
    question->userTextView()->setFocus();
    question->userTextView()->setSelectedRange(Range(0, 0));
    QTest::keyClicks(question->userTextView(), "Edited: ");
    pane->inputTextView()->setFocus();
    table->scrollRowToVisible(0);
    ASSERT_TRUE(waitForTheMargin());
    ASSERT_EQ(table->cellAt(far), question);
    EXPECT_TRUE(question->userTextView()->string().startsWith("Edited: "));
    EXPECT_FALSE(table->cellAt(far - 1));
}

} // namespace
} // namespace quillmar::test
