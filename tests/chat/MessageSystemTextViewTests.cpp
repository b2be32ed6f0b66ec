// The assistant row's text view: plain text that grows while streaming,
// markdown with widgets once complete, red plain text for errors.
#include "chat/MessageSystemTextView.h"
#include "chat/RowChatSystemCell.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextStorage.h"
#include "widgets/MDCodeBlockActionController.h"
#include "widgets/MDCodeBlockViewController.h"
#include "widgets/MDTableViewController.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

struct AnswerRow {
    AnswerRow() {
        cell.resize(600, 400);
        cell.show();
    }
    void show(const QString& content, bool loading, bool error = false) {
        auto message = MessageModel::make("system", content, "text", {}, !loading);
        message->loading = loading;
        message->error = error;
        if (!cell.message()) {
            cell.setMessage(message);
        } else {
            // The same message object, as a stream updates it.
            *cell.message() = *message;
            cell.setMessage(cell.message());
        }
        cell.resize(600, cell.heightForWidth(600));
        // All of the row shows, as the table tells a row on screen.
        cell.setExposedRect(cell.rect());
    }
    MessageSystemTextView& view() { return *cell.systemTextView(); }
    QColor colourAt(qsizetype index) {
        return view()
            .textStorage()
            ->attribute(AttributeName::ForegroundColor, index)
            ->value<QColor>();
    }
    RowChatSystemCell cell;
};

TEST(MessageSystemTextView, AStreamAppendsOnlyWhatIsNewAndAnythingElseIsSetAnew) {
    AnswerRow row;
    row.show("Thinking...", true);
    EXPECT_FALSE(row.view().renderedAsMarkdown());
    row.show("Thinking... more", true);
    EXPECT_EQ(row.view().string(), "Thinking... more");
    // Not an extension of the shown text: replaced, still plain.
    row.show("**Answer**", true);
    EXPECT_EQ(row.view().string(), "**Answer**");
    EXPECT_FALSE(row.view().renderedAsMarkdown());
    row.show("**Answer**", false);
    EXPECT_TRUE(row.view().renderedAsMarkdown());
}

TEST(MessageSystemTextView, AnErrorIsRedPlainTextWithItsMarkupVisible) {
    AnswerRow row;
    row.show("**Failed**\n\n```\ntrace\n```", false, true);
    EXPECT_TRUE(row.view().isError());
    EXPECT_FALSE(row.view().renderedAsMarkdown());
    EXPECT_TRUE(row.view().codeBlockViews.isEmpty());
    EXPECT_EQ(row.colourAt(0), QColor(Qt::red));
}

TEST(MessageSystemTextView, CodeBlocksShareTheRowsCopyButtonWhichCopiesTheRawBlock) {
    AnswerRow row;
    row.show("First:\n\n```\nalpha\n```\n\nSecond:\n\n```\nbeta\n```\n", false);
    ASSERT_EQ(row.view().codeBlockViews.size(), 2);
    MDCodeBlockActionController* action = row.cell.codeblockActionController();
    for (MDCodeBlockViewController* block : row.view().codeBlockViews) {
        EXPECT_EQ(block->codeblockActionCtroller, action);
        EXPECT_EQ(block->view()->parentWidget(), &row.cell);
    }

    // Moving the pointer over the second block hands it the button.
    MDCodeBlockViewController* second = row.view().codeBlockViews.at(1);
    const QPoint over =
        row.view().viewport()->mapFrom(&row.cell, second->view()->geometry().center());
    QMouseEvent move(QEvent::MouseMove, over, row.view().viewport()->mapToGlobal(over),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(row.view().viewport(), &move);
    EXPECT_EQ(action->codeblockController(), second);
    action->copyAction(action->copyButton());
    EXPECT_EQ(QGuiApplication::clipboard()->text().trimmed(), "beta");

    // A new message removes the widgets and hides the button with them.
    row.cell.setMessage(MessageModel::make("system", "Plain now", "text", {}, true));
    EXPECT_TRUE(row.view().codeBlockViews.isEmpty());
    EXPECT_EQ(action->codeblockController(), nullptr);
    EXPECT_FALSE(action->view()->isVisible());
}

TEST(MessageSystemTextView, ACompletedPipeTableShowsAReadOnlyTableWidgetOverItsText) {
    AnswerRow row;
    const QString answer = "Sizes:\n\n| Name | Size |\n| --- | --- |\n| a | 1 |\n| b | 2 |\n";
    // While it streams the table is text; the widget comes with completion.
    row.show(answer, true);
    EXPECT_TRUE(row.view().tableViews.isEmpty());
    row.show(answer, false);
    ASSERT_EQ(row.view().tableViews.size(), 1);
    auto* table = dynamic_cast<MDTableViewController*>(row.view().tableViews.front());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->view()->parentWidget(), &row.cell);
    EXPECT_TRUE(table->view()->isVisible());
    EXPECT_EQ(table->header().size(), 2);
    EXPECT_EQ(table->rows().size(), 2);
    EXPECT_EQ(table->cellText(1, 1), "2");
    // It stands over the table's lines, below the introduction.
    const QRect frame = table->view()->geometry();
    EXPECT_GT(frame.top(), row.view().geometry().top());
    EXPECT_GT(frame.height(), 0);
    EXPECT_EQ(frame.width(), row.cell.width() - 10);
    // Without a host nothing can be edited.
    table->beginEditing(2, 0);
    EXPECT_FALSE(table->isEditing());

    // Rendering again (a theme change) keeps the widget; a new message drops it.
    row.view().restyle(true);
    ASSERT_EQ(row.view().tableViews.size(), 1);
    EXPECT_EQ(row.view().tableViews.front(), table);
    row.cell.setMessage(MessageModel::make("system", "No table", "text", {}, true));
    EXPECT_TRUE(row.view().tableViews.isEmpty());
}

} // namespace
} // namespace quillmar
