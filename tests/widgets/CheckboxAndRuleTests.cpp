/*
 * Checks the checkbox shown over a checklist item and the line drawn for a rule, both placed as
 * subviews over a text view. Markdown is set on the view, its tokens are wrapped as attachments
 * for the boxes, and the tests then look at images, theme colours and grabbed pixels. A small host
 * class toggles an item on a click, which connects the box, the text and the undo manager.
 */
#include "WidgetFixture.h"
#include "theme/TemplateImageView.h"
#include "widgets/LayerView.h"
#include "widgets/MDCheckboxViewController.h"
#include "widgets/MDSeparatorView.h"

#include <QMouseEvent>
#include <QTest>

using namespace quillmar;
using namespace quillmar::test;

namespace {

// Toggles a checklist item when a click lands on its box, as the note editor
// does: the box lets the click through, and the host rewrites the mark
// through the editing protocol.
class ChecklistHost : public QMTextView {
public:
    using QMTextView::QMTextView;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        for (MDCheckboxViewController* box : checkboxViews) {
            // The box's frame and the event position are compared directly, so both have to be in
            // the coordinates of the viewport.
            if (!box->view()->geometry().contains(event->position().toPoint()))
                continue;
            const Range marker = box->attachment()->token().range();
            const bool checked = MDCheckboxViewController::isChecked(*box->attachment());
            // The character between the brackets is three places after the start of the token: in
            // "- [ ] buy milk" the token starts at 0 and the mark is at 3. One character replaces
            // another, so the length of the text doesn't change.
            replaceCharacters(Range(marker.location + 3, 1),
                              checked ? QStringLiteral(" ") : QStringLiteral("x"));
            // One release toggles one box at most. Leaving here also ends the walk over the list
            // right after the edit and keeps the release from the text view's own handling.
            return;
        }
        QMTextView::mouseReleaseEvent(event);
    }
};

using CheckboxFixture = WidgetFixture<ChecklistHost>;

MessageAttachmentPointer checkboxAttachment(const MDToken& token) {
    return std::make_shared<MessageAttachment>(token.range(), MessageAttachmentType::checkbox,
                                               token);
}

} // namespace

TEST_F(CheckboxFixture, ShowsTheTickOnlyForCheckedItems) {
    const QList<MDToken> tokens = setMarkdown(QStringLiteral("- [X] done\n- [ ] open\n"));
    QList<MDToken> boxes;
    for (const MDToken& token : tokens) {
        if (token.kind() == MDTokenKind::checkbox)
            boxes.append(token);
    }
    // Asserted, because the indexing below needs both boxes.
    ASSERT_EQ(boxes.size(), 2);
    MDCheckboxViewController box;
    box.view();
    box.updateAttachment(checkboxAttachment(boxes[0]));
    EXPECT_EQ(box.checkboxImageView()->image().name(), QStringLiteral("checkboxSmallTemplate"))
        << "an upper-case X ticks too";
    EXPECT_FALSE(box.checkboxImageView()->image().isNull());
    // The same controller is used again for the open item, so the tick from the first attachment
    // has to be cleared.
    box.updateAttachment(checkboxAttachment(boxes[1]));
    EXPECT_TRUE(box.checkboxImageView()->image().isNull());
    EXPECT_EQ(box.attachment()->range(), boxes[1].range());
}

TEST_F(CheckboxFixture, ThemeChangeRecoloursBackgroundBorderAndTick) {
    MDCheckboxViewController box;
    auto* layer = qobject_cast<LayerView*>(box.view());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->borderWidth(), 0.5);
    EXPECT_EQ(layer->cornerRadius(), 3.0);
    overrideColor(ThemeColorKey::checkboxBackground, "#102030");
    overrideColor(ThemeColorKey::checkboxBorderColor, "#405060");
    overrideColor(ThemeColorKey::textColor, "#708090");
    // The overrides reach the box through the theme update, so the last step is to wait for the
    // background; border and tick must have changed by then too.
    ASSERT_TRUE(waitUntil([&] { return layer->layerBackgroundColor() == QColor(0x102030); }));
    EXPECT_EQ(layer->borderColor(), QColor(0x405060));
    EXPECT_EQ(box.checkboxImageView()->contentTintColor(), QColor(0x708090));
}

TEST_F(CheckboxFixture, ClickOnTheBoxReachesTheHostWhichTogglesTheItemUndoably) {
    const QString text = QStringLiteral("- [ ] buy milk\n");
    const MDToken token = firstOf(setMarkdown(text), MDTokenKind::checkbox);
    auto* box = new MDCheckboxViewController(view.get());
    // The host finds the box through this list and its place through the subview's frame, so a
    // click needs both.
    view->checkboxViews.append(box);
    view->addSubview(box->view(), QRectF(4, 4, 14, 14));
    box->updateAttachment(checkboxAttachment(token));
    // Sent to the viewport at the middle of the box, about 10,10 for a frame of 14 by 14 at 4,4.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box->view()->geometry().center());
    EXPECT_EQ(view->string(), QStringLiteral("- [x] buy milk\n"));
    // The host edits through the text view's own replacement call, so a single undo restores the
    // mark.
    view->undoManager()->undo();
    EXPECT_EQ(view->string(), text);
}

TEST_F(CheckboxFixture, DrawsTheFramedBoxAndTheTickInTheThemeColours) {
    overrideColor(ThemeColorKey::checkboxBackground, "#0000ff");
    overrideColor(ThemeColorKey::textColor, "#ff0000");
    const QList<MDToken> tokens = setMarkdown(QStringLiteral("- [x] done\n- [ ] open\n"));
    QList<MDCheckboxViewController*> boxes;
    for (const MDToken& token : tokens) {
        if (token.kind() != MDTokenKind::checkbox)
            continue;
        auto* box = new MDCheckboxViewController(view.get());
        view->checkboxViews.append(box);
        // The list still has its old size here, so the boxes start at 4 and 24. With a height of
        // 14 they don't overlap, and the pixels of each can be counted alone.
        view->addSubview(box->view(), QRectF(4, 4 + 20 * boxes.size(), 14, 14));
        box->updateAttachment(checkboxAttachment(token));
        boxes.append(box);
    }
    ASSERT_EQ(boxes.size(), 2);
    const QImage image = view->viewport()->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const auto countInBox = [&](MDCheckboxViewController* box, const QColor& colour) {
        const QRect area = box->view()->geometry();
        int count = 0;
        // The frame is in points and the image in device pixels. QRect's bottom is the last row
        // inside, hence the 1: rows 4 to 17 become pixel rows 8 to 35 at a ratio of 2.
        for (int y = qRound(area.top() * ratio); y < qRound((area.bottom() + 1) * ratio); ++y) {
            for (int x = qRound(area.left() * ratio); x < qRound((area.right() + 1) * ratio); ++x)
                count += image.pixelColor(x, y) == colour;
        }
        return count;
    };
    // Blended edge pixels don't match exactly, so the tick and the background are checked against
    // lower bounds instead of exact counts.
    EXPECT_GT(countInBox(boxes[0], QColor(Qt::red)), 4) << "the tick in the text colour";
    EXPECT_EQ(countInBox(boxes[1], QColor(Qt::red)), 0) << "no tick when open";
    EXPECT_GT(countInBox(boxes[1], QColor(Qt::blue)), 50) << "the box's background";
}

// --- Rules ---

using RuleFixture = WidgetFixture<>;

TEST_F(RuleFixture, DrawsOnePointLineAtItsOwnVerticalMiddleOverTheText) {
    setMarkdown(QStringLiteral("above\n\n---\n\nbelow\n"));
    overrideColor(ThemeColorKey::controlBorderColor, "#ff0000");
    // Two heights show that the line follows the middle of its own frame instead of a fixed
    // offset.
    const QRect frames[] = {QRect(10, 60, 200, 10), QRect(10, 120, 200, 20)};
    for (const QRect& frame : frames) {
        auto* rule = new MDSeparatorView;
        view->separatorViews.append(rule);
        view->addSubview(rule, frame);
    }
    const QImage image = view->viewport()->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const auto red = [&](int x, int y) {
        return image.pixelColor(QPoint(qRound(x * ratio), qRound(y * ratio))) == QColor(Qt::red);
    };
    for (const QRect& frame : frames) {
        // The line is expected at 60 + 5 = 65 in the first frame and at 120 + 10 = 130 in the
        // second.
        const int middle = frame.top() + frame.height() / 2;
        // Rows just outside the frame are sampled too. Each row except the middle one must not be
        // red, which checks the thickness along with the position, and the three columns check
        // that the line spans the full width.
        for (int y = frame.top() - 2; y < frame.bottom() + 2; ++y) {
            for (const int x : {frame.left(), frame.center().x(), frame.right()})
                EXPECT_EQ(red(x, y), y == middle)
                    << "frame at " << frame.top() << ": " << x << "," << y;
        }
    }
}

TEST_F(RuleFixture, RedrawsOnThemeChangeAndLetsClicksThrough) {
    MDSeparatorView rule;
    rule.resize(40, 8);
    overrideColor(ThemeColorKey::controlBorderColor, "#00ff00");
    QImage image(rule.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // With no render flags the widget's background isn't drawn, so the sampled pixel comes from
    // the rule's own painting. At a height of 8 the line lies in row 4.
    rule.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    EXPECT_EQ(image.pixelColor(20, 4), QColor(Qt::green));
    EXPECT_TRUE(rule.testAttribute(Qt::WA_TransparentForMouseEvents));
}
