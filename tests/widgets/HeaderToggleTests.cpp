/*
 * Checks the toggles beside headings, the chevron and the ellipsis pill, against a small host that
 * really folds text. A click on a toggle reaches the host's toggleHeaderFold, which flips the
 * heading's id in a set, restyles the text and hands the toggles a fresh attachment. An attachment
 * carries a copy of its block, so tests that change the set themselves must render and then place
 * the toggle or give it a new attachment. The last test needs no host and samples the drawn images
 * point by point.
 */
#include "WidgetFixture.h"
#include "markdown/MarkdownHelper.h"
#include "markdown/attributes/MarkdownAttributePass.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextStorage.h"
#include "widgets/AlphaValue.h"
#include "widgets/HeaderFoldHost.h"
#include "widgets/MDHeaderToggleView.h"

#include <QFontMetricsF>
#include <QSet>
#include <QTest>

using namespace quillmar;
using namespace quillmar::test;

namespace {

// Folds headings as the note editor does: remembers the folded ids, restyles
// the text (folded bodies become hidden lines) and hands the toggle its new
// attachment.
class FoldingHost : public QMTextView, public HeaderFoldHost {
public:
    using QMTextView::QMTextView;

    // Keyed by id because render() rebuilds the blocks; the fold state has to outlive them.
    QSet<QString> folded;
    QList<MDToken> tokens;
    // Result of the latest render(). Indexes into it, and attachments made from it, go stale when
    // the tokens or the folded set change.
    QList<MDHeaderBlock> blocks;

    // Has to run after each change to tokens or folded. The blocks ask the folded set for their
    // state, and the body ranges of the collapsed ones go to the attribute pass, which turns those
    // lines into hidden ones.
    void render() {
        blocks = MarkdownHelper::makeHeaderBlocks(
            tokens, string(),
            [&](const QString& id, const MDToken&) { return folded.contains(id); });
        QList<Range> collapsed;
        for (const MDHeaderBlock& block : blocks) {
            if (block.isCollapsed)
                collapsed.append(block.bodyRange);
        }
        MarkdownAttributePass::applyAttributes(tokens, styledMarkdownView(), baseFont,
                                               *noWidthFont(), std::nullopt, false, blocks,
                                               collapsed, std::nullopt);
    }
    // Pairs a block with its heading token and copies the block in its present fold state. The
    // index must be valid for the latest render().
    MessageAttachmentPointer headerAttachment(qsizetype index) const {
        return std::make_shared<MessageAttachment>(blocks[index].lineRange,
                                                   MessageAttachmentType::header,
                                                   tokens.at(headingIndex(index)), blocks[index]);
    }
    // Finds the token of the nth heading by counting, which relies on blocks and heading tokens
    // coming in the same order, one for one. With the tokens h, other, h, block 1 maps to token 2.
    // Gives -1 when there are fewer headings than asked for.
    qsizetype headingIndex(qsizetype blockIndex) const {
        qsizetype seen = -1;
        for (qsizetype i = 0; i < tokens.size(); ++i) {
            // The counter moves only on headings, because the left side of the && is tested first.
            if (tokens[i].kind() == MDTokenKind::h && ++seen == blockIndex)
                return i;
        }
        return -1;
    }

    void toggleHeaderFold(const MessageAttachmentPointer& attachment) override {
        // A copy of the id, since render() replaces the blocks and the matching one is looked up
        // again afterwards.
        const QString id = attachment->headerBlock()->id;
        // remove() reports whether the id was there: if so, the section is now unfolded, and if
        // not, it gets folded.
        if (!folded.remove(id))
            folded.insert(id);
        render();
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            if (blocks[i].id != id)
                continue;
            // Each toggle under this view receives the same attachment, which suits these tests
            // because they keep one toggle at a time.
            for (MDHeaderToggleView* toggle : findChildren<MDHeaderToggleView*>()) {
                toggle->attachment = headerAttachment(i);
                toggle->updateImage();
                // Passing false sets the final opacity at once, so tests can read it directly
                // after a click.
                toggle->updateVisibility(false);
            }
        }
    }
};

class HeaderToggleFixture : public WidgetFixture<FoldingHost> {
protected:
    // Sets the attachment and the text view before updating, because image and visibility are
    // worked out from them. The block index refers to the latest render(), so show() comes first.
    MDHeaderToggleView* place(MDHeaderToggleView::Style style, qsizetype block = 0) {
        auto* toggle = new MDHeaderToggleView(style);
        view->addSubview(toggle, QRectF(300, 2, 16, 16));
        toggle->attachment = view->headerAttachment(block);
        toggle->textView = view.get();
        toggle->updateImage();
        toggle->updateVisibility(false);
        return toggle;
    }
    void show(const QString& text) {
        view->tokens = setMarkdown(text);
        view->render();
        // The tests use blocks[0] without checking. As in any helper, a failure here leaves only
        // show() and not the calling test.
        ASSERT_FALSE(view->blocks.isEmpty());
    }
    // Folded body text is laid out as collapsed lines in a clear colour.
    bool hiddenLineAt(std::int64_t index) const {
        const auto value = view->textStorage()->attribute(AttributeName::ForegroundColor, index);
        // Text without a foreground colour counts as shown.
        return value && value->value<QColor>().alpha() == 0;
    }
};

// Both headings have the same level, so the first section's body ends at the second heading, and
// "more" serves as the text that must not fold along.
const QString twoSections = QStringLiteral("# Title\nbody one\nbody two\n# Other\nmore\n");

} // namespace

TEST_F(HeaderToggleFixture, ClickingTheChevronFoldsAndUnfoldsTheBody) {
    show(twoSections);
    MDHeaderToggleView* toggle = place(MDHeaderToggleView::Style::disclosure);
    const std::int64_t body = twoSections.indexOf(QStringLiteral("body two"));
    const std::int64_t other = twoSections.indexOf(QStringLiteral("more"));
    EXPECT_FALSE(hiddenLineAt(body));
    EXPECT_EQ(toggle->image().name(), QStringLiteral("chevron.down"));

    // The host restyles within the click itself, so the results are checked without waiting.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    EXPECT_TRUE(hiddenLineAt(body));
    EXPECT_FALSE(hiddenLineAt(other)) << "the next section stays";
    EXPECT_EQ(toggle->image().name(), QStringLiteral("chevron.right"));
    EXPECT_EQ(alphaValue(toggle), 1.0) << "a folded heading's chevron stays visible";

    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    EXPECT_FALSE(hiddenLineAt(body));
    EXPECT_EQ(toggle->image().name(), QStringLiteral("chevron.down"));
}

TEST_F(HeaderToggleFixture, ClickingTheEllipsisUnfoldsAndHidesIt) {
    show(twoSections);
    // Folded before rendering and placed after it, so that the pill's attachment already says
    // collapsed.
    view->folded.insert(view->blocks[0].id);
    view->render();
    MDHeaderToggleView* pill = place(MDHeaderToggleView::Style::ellipsis);
    EXPECT_TRUE(pill->isVisible());
    EXPECT_EQ(pill->image().name(), QStringLiteral("ellipsis"));
    QTest::mouseClick(pill, Qt::LeftButton, {}, pill->rect().center());
    EXPECT_FALSE(hiddenLineAt(twoSections.indexOf(QStringLiteral("body one"))));
    EXPECT_FALSE(pill->isVisible());
    EXPECT_FALSE(pill->isEnabled());
}

TEST_F(HeaderToggleFixture, ShowsEachStyleAsTheFoldStateSays) {
    show(twoSections);
    struct Case {
        MDHeaderToggleView::Style style;
        bool folded;
        bool shown;
        double alpha;
        bool enabled;
    };
    using Style = MDHeaderToggleView::Style;
    const Case cases[] = {
        {Style::disclosure, true, true, 1, true},
        {Style::disclosure, false, true, 0, true},
        {Style::ellipsis, true, true, 1, true},
        {Style::ellipsis, false, false, 0, false},
    };
    // Each round goes back to a known fold state and renders again, so no case depends on the one
    // before it. An unfolded chevron has opacity 0 yet stays visible and enabled, ready for hover
    // and clicks, while the pill of an open section is hidden and disabled.
    for (const Case& c : cases) {
        view->folded.clear();
        if (c.folded)
            view->folded.insert(view->blocks[0].id);
        view->render();
        MDHeaderToggleView* toggle = place(c.style);
        EXPECT_EQ(toggle->isVisible(), c.shown);
        EXPECT_EQ(alphaValue(toggle), c.alpha);
        EXPECT_EQ(toggle->isEnabled(), c.enabled);
        // Removes the toggle so that the next one does not share its place or get found beside it.
        delete toggle;
    }
}

TEST_F(HeaderToggleFixture, HoverFadesAnUnfoldedChevronInAndOut) {
    show(twoSections);
    MDHeaderToggleView* toggle = place(MDHeaderToggleView::Style::disclosure);
    // Starts from outside the toggle, so the next move is a real entry wherever the pointer was
    // before.
    QTest::mouseMove(view->viewport(), QPoint(20, 300));
    QTest::mouseMove(view->viewport(), toggle->geometry().center());
    ASSERT_TRUE(waitUntil([&] { return toggle->isMouseInside(); }));
    EXPECT_LT(alphaValue(toggle), 1.0) << "fades in rather than jumping";
    EXPECT_TRUE(waitUntil([&] { return alphaValue(toggle) == 1.0; }));
    QTest::mouseMove(view->viewport(), QPoint(20, 300));
    EXPECT_TRUE(waitUntil([&] { return alphaValue(toggle) == 0.0; }));

    // Does by hand what the host does on a click: fold, render, then replace the attachment, whose
    // block still says unfolded.
    view->folded.insert(view->blocks[0].id);
    view->render();
    toggle->attachment = view->headerAttachment(0);
    toggle->updateVisibility(false);
    QTest::mouseMove(view->viewport(), toggle->geometry().center());
    QTest::mouseMove(view->viewport(), QPoint(20, 300));
    ASSERT_TRUE(waitUntil([&] { return !toggle->isMouseInside(); }));
    // Leaving fades out only the chevron of an open section; a folded one must stay as the sign
    // that text is hidden.
    EXPECT_EQ(alphaValue(toggle), 1.0);
}

TEST_F(HeaderToggleFixture, ChevronsFollowTheHeadingFontAndFallBackToTheBaseFont) {
    show(twoSections);
    MDHeaderToggleView* toggle = place(MDHeaderToggleView::Style::disclosure);
    // QImage gives a new cache key to a new or changed image, so an equal key shows that the mask
    // was not drawn again.
    const qint64 first = toggle->collapsedImage()->mask().cacheKey();
    toggle->updateImage();
    EXPECT_EQ(toggle->collapsedImage()->mask().cacheKey(), first) << "same font, same images";

    QFont larger = view->baseFont;
    larger.setPointSizeF(40);
    // The toggle takes its font from the character just past the heading's token, so the larger
    // font is set on that one character.
    const std::int64_t afterToken = view->headerAttachment(0)->token().range().end();
    ASSERT_TRUE(
        view->textStorage()->addAttribute(AttributeName::Font, larger, Range(afterToken, 1)));
    toggle->updateImage();
    EXPECT_EQ(toggle->font(), larger);
    // The image is as wide as the font's capital letters are high; half a unit allows for
    // rounding.
    EXPECT_NEAR(toggle->collapsedImage()->size().width(), QFontMetricsF(larger).capHeight(), 0.5);

    // A heading whose token runs to the end of the text: nothing after it.
    show(QStringLiteral("text\n# End"));
    // "text" and its line break fill positions 0 to 4, so the heading starts at 5 and its 5
    // characters end at 10, the length of the text. The title "End" is the 3 characters from 7.
    // With no character at 10 to take a font from, the base font is used.
    const MDToken last(MDTokenKind::h, Range(5, 5), Range(7, 3), MDTokenParams{});
    toggle->attachment = std::make_shared<MessageAttachment>(
        last.range(), MessageAttachmentType::header, last, view->blocks[0]);
    toggle->updateImage();
    EXPECT_EQ(toggle->font(), view->baseFont);
}

TEST_F(HeaderToggleFixture, ClickWithoutItsTextViewDoesNothing) {
    show(twoSections);
    MDHeaderToggleView* toggle = place(MDHeaderToggleView::Style::disclosure);
    // The attachment stays in place, so the missing text view is the only reason for the click to
    // have no effect.
    toggle->textView = nullptr;
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    EXPECT_TRUE(view->folded.isEmpty());
    EXPECT_EQ(toggle->image().name(), QStringLiteral("chevron.down"));
}

TEST_F(HeaderToggleFixture, ThemeChangeRecoloursTintAndPill) {
    show(twoSections);
    MDHeaderToggleView* pill = place(MDHeaderToggleView::Style::ellipsis);
    overrideColor(ThemeColorKey::secondaryTextColor, "#abcdef");
    // The new colour arrives through the event loop, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return pill->contentTintColor() == QColor(0xabcdef); }));
    EXPECT_EQ(pill->toolTip(), QStringLiteral("Expand section"));
}

TEST(HeaderToggleDrawing, ChevronsPointRightWhenFoldedAndDownWhenNot) {
    // Side 24, line width 3: h = 10.5, q = 5.25 about the centre (12, 12).
    const QImage right = MDHeaderToggleView::chevronImage(24, 3, true).mask();
    const QImage down = MDHeaderToggleView::chevronImage(24, 3, false).mask();
    // Takes points in the image's logical units and scales them to pixels: at a ratio of 2 the
    // point (17.25, 12) reads pixel (35, 24). More than half opaque counts as ink, which leaves
    // out faint edge pixels.
    const auto inked = [](const QImage& image, qreal x, qreal y) {
        const qreal ratio = image.devicePixelRatio();
        return image.pixelColor(QPoint(qRound(x * ratio), qRound(y * ratio))).alpha() > 128;
    };
    EXPECT_TRUE(inked(right, 12 + 5.25, 12)) << "the tip points right";
    // The upper arm ends at (6.75, 1.5). Sampling one unit further in, at (6.75, 2.5), is about
    // 0.7 from the arm's middle line and so within its half width of 1.5, whatever shape the
    // line's end has.
    EXPECT_TRUE(inked(right, 12 - 5.25, 12 - 10.5 + 1));
    EXPECT_FALSE(inked(right, 8, 12)) << "open to the left";
    EXPECT_TRUE(inked(down, 12, 12 + 5.25)) << "the tip points down";
    EXPECT_TRUE(inked(down, 12 - 10.5 + 1, 12 - 5.25));
    EXPECT_FALSE(inked(down, 12, 8)) << "open to the top";

    const TemplateImage& ellipsis = MDHeaderToggleView::ellipsisImage();
    EXPECT_EQ(ellipsis.size(), QSizeF(12, 12));
    EXPECT_TRUE(inked(ellipsis.mask(), 6, 6)) << "the middle dot";
    EXPECT_FALSE(inked(ellipsis.mask(), 6, 1));
}
