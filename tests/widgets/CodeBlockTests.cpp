/*
 * Drives the shared copy button with real pointer moves and clicks over two code block panels,
 * then checks where it sits, what reaches the clipboard and how its image and opacity change. The
 * fixture starts each test with the pointer outside both panels, so the controller serves no
 * block. A test then names a panel to hover over, which has to come before a click, because the
 * copied text is that of the block being served. Hover, fades and theme changes take effect
 * through the event loop, so they are polled for with waitUntil.
 */
#include "WidgetFixture.h"
#include "widgets/AlphaValue.h"
#include "widgets/LayerView.h"
#include "widgets/MDCodeBlockActionController.h"
#include "widgets/MDCodeBlockViewController.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

using namespace quillmar;
using namespace quillmar::test;

namespace {

const QString twoBlocks = QStringLiteral("```\nfirst()\n```\n\ntext\n\n```cpp\nsecond();\n```\n");

// Two code block panels and the shared copy button over a markdown view, as
// the hosts place them: panels at their frames, the button in the same parent.
class CodeBlockFixture : public WidgetFixture<> {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        QList<MDToken> blocks;
        for (const MDToken& token : setMarkdown(twoBlocks)) {
            if (token.kind() == MDTokenKind::codeBlock)
                blocks.append(token);
        }
        // A fatal failure in SetUp keeps the test body from running, so the loop below can index
        // blocks[0] and blocks[1].
        ASSERT_EQ(blocks.size(), 2);
        action = new MDCodeBlockActionController(view.get());
        // Selects the placement 39 in from the right edge and 6 down; the test for other hosts
        // switches it off.
        action->isNoteView = true;
        // Short enough that the test waiting for the tick to go away ends quickly. The hover test
        // raises it to keep the tick.
        action->copiedLookSeconds = 0.05;
        action->view()->setParent(view->viewport());
        // QWidget::setParent hides the widget, so it has to be shown again after the move.
        action->view()->show();
        // The panels span y 10 to 90 and 150 to 230 and end at x 310, so the point (450, 380) used
        // below lies outside both.
        const QRectF frames[] = {QRectF(10, 10, 300, 80), QRectF(10, 150, 300, 80)};
        for (qsizetype i = 0; i < 2; ++i) {
            auto* block = new MDCodeBlockViewController(view.get());
            block->codeblockActionCtroller = action;
            block->attachment = std::make_shared<MessageAttachment>(
                blocks[i].range(), MessageAttachmentType::codeBlock, blocks[i]);
            view->addSubview(block->view(), frames[i]);
            // The order of appending is what lets block(0) mean the first fence and block(1) the
            // second.
            view->codeBlockViews.append(block);
        }
        // Away from every block, whatever the pointer was over when the window showed.
        QTest::mouseMove(view->viewport(), QPoint(450, 380));
        ASSERT_TRUE(waitUntil([&] { return action->codeblockController() == nullptr; }));
    }
    QString code(qsizetype index) const { return block(index)->attachment->token().params().at(0); }
    MDCodeBlockViewController* block(qsizetype index) const {
        return view->codeBlockViews.at(index);
    }
    // The assertion returns only from this helper. A test goes on after a failed hover, though it
    // is already marked as failed.
    void hover(MDCodeBlockViewController* target) {
        QTest::mouseMove(view->viewport(), target->view()->geometry().center());
        ASSERT_TRUE(waitUntil([&] { return action->codeblockController() == target; }));
    }
    QString look() const {
        return MDCodeBlockActionController::lookImageName(action->copyButton());
    }
    void clickCopy() {
        QTest::mouseClick(action->copyButton(), Qt::LeftButton, {},
                          action->copyButton()->rect().center());
    }

    MDCodeBlockActionController* action = nullptr;
};

} // namespace

TEST_F(CodeBlockFixture, PanelsAndButtonTakeTheirLayerLooksAndFollowTheTheme) {
    auto* panel = qobject_cast<LayerView*>(block(0)->view());
    auto* button = qobject_cast<LayerView*>(action->view());
    EXPECT_EQ(panel->cornerRadius(), 15.0);
    EXPECT_EQ(panel->borderWidth(), 0.5);
    EXPECT_EQ(button->cornerRadius(), 8.0);
    EXPECT_EQ(alphaValue(action->view()), 0.0) << "invisible before the first hover";
    overrideColor(ThemeColorKey::codeBlockBackground, "#223344");
    overrideColor(ThemeColorKey::controlBorderColor, "#556677");
    overrideColor(ThemeColorKey::controlColor, "#8899aa");
    // Only the panel's background is waited for; the checks after it expect the other colours to
    // have arrived by then.
    ASSERT_TRUE(waitUntil([&] { return panel->layerBackgroundColor() == QColor(0x223344); }));
    EXPECT_EQ(panel->borderColor(), QColor(0x556677));
    EXPECT_EQ(button->borderColor(), QColor(0x556677));
    EXPECT_EQ(button->layerBackgroundColor(), QColor(0x8899aa));
}

TEST_F(CodeBlockFixture, HoverBringsTheButtonToEachBlocksCornerAndClearsAnOldTick) {
    hover(block(0));
    const QRect a = block(0)->view()->geometry();
    // For a panel at (10, 10) and 300 wide this is 10 + 300 - 39 = 271 across and 10 + 6 = 16
    // down.
    EXPECT_EQ(action->view()->pos(), QPoint(a.x() + a.width() - 39, a.y() + 6));
    EXPECT_TRUE(waitUntil([&] { return alphaValue(action->view()) == 1.0; }));
    // A minute outlasts the test, so the idle image seen on the second block must come from the
    // hover and not from the delay running out.
    action->copiedLookSeconds = 60;
    clickCopy();
    EXPECT_EQ(look(), QStringLiteral("checkTemplate"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), code(0));
    EXPECT_TRUE(code(0).contains(QStringLiteral("first()")));

    hover(block(1));
    const QRect b = block(1)->view()->geometry();
    EXPECT_EQ(action->view()->pos(), QPoint(b.x() + b.width() - 39, b.y() + 6));
    EXPECT_EQ(look(), QStringLiteral("copyTemplate"));
    clickCopy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), code(1));
    EXPECT_TRUE(code(1).contains(QStringLiteral("second();")));
}

TEST_F(CodeBlockFixture, InOtherHostsTheButtonsFarEdgeIsThirtyBelowTheTop) {
    action->isNoteView = false;
    hover(block(1));
    const QRect b = block(1)->view()->geometry();
    const QRect button = action->view()->geometry();
    EXPECT_EQ(button.x(), b.x() + b.width() - 35);
    // Adds the height instead of using QRect::bottom(), which is one less. For a panel at y 150
    // the edge is at 180.
    EXPECT_EQ(button.y() + button.height(), b.y() + 30);
}

TEST_F(CodeBlockFixture, TickReturnsToIdleAfterTheDelayEvenAfterLeavingAndClickingTwice) {
    hover(block(0));
    clickCopy();
    clickCopy();
    EXPECT_EQ(look(), QStringLiteral("checkTemplate"));
    // Leaving before the delay ends shows that the image goes back even when no block is being
    // served.
    QTest::mouseMove(view->viewport(), QPoint(450, 380));
    ASSERT_TRUE(waitUntil([&] { return action->codeblockController() == nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return look() == QStringLiteral("copyTemplate"); }));
    EXPECT_TRUE(waitUntil([&] { return alphaValue(action->view()) == 0.0; }));
    EXPECT_TRUE(action->view()->isVisible()) << "faded out, not hidden";
}

TEST_F(CodeBlockFixture, PointerOnTheButtonKeepsItsBlock) {
    hover(block(0));
    QTest::mouseMove(view->viewport(), action->view()->geometry().center());
    // Nothing is expected to change here, so there is no condition to poll for; pending enter and
    // leave events are delivered before the check.
    QTest::qWait(0);
    QApplication::processEvents();
    EXPECT_EQ(action->codeblockController(), block(0));
}

TEST_F(CodeBlockFixture, ClickServingNoBlockShowsTheTickAndCopiesNothing) {
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    // Called directly because the pointer is outside both panels. The text put on the clipboard
    // first would reveal an unwanted write.
    action->copyAction(action->copyButton());
    EXPECT_EQ(look(), QStringLiteral("checkTemplate"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    hover(block(0));
    EXPECT_EQ(look(), QStringLiteral("copyTemplate"));
}
