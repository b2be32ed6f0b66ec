/*
 * Checks which widgets the editor lays over the note text, and where, while the note is scrolled,
 * edited, hidden, hovered and loaded again. Each test sets content on the live editor of the
 * shared fixture and compares the widget lists, and the text range of a widget's attachment, with
 * offsets in the text. Effects that arrive through the event loop are awaited with waitUntil
 * before they are measured. Widget frames, layout rectangles and grabbed pixels use different
 * origins, so they are converted before they are compared.
 */
#include "MediaFixtures.h"
#include "NoteEditorFixture.h"
#include "platform/text/LayoutManager.h"
#include "platform/text/TextContainer.h"
#include "widgets/MDCheckboxViewController.h"
#include "widgets/MDCodeBlockActionController.h"
#include "widgets/MDCodeBlockViewController.h"
#include "widgets/MDHeaderToggleView.h"
#include "widgets/MDMediaViewController.h"
#include "widgets/MDSeparatorView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace quillmar::test {

namespace {

QString checklist(int items) {
    QString text;
    for (int index = 0; index < items; ++index)
        text += QStringLiteral("- [ ] item %1\n").arg(index);
    return text;
}

class InlineWidgetPlacement : public NoteEditorFixture {};

} // namespace

TEST_F(InlineWidgetPlacement, OnlyTheOverlayAreaHasWidgetsWhileALongChecklistScrolls) {
    const QString note = checklist(5000);
    view->setContent(note);
    // The overlay is the visible height plus at least 600 above and below:
    // with lines of about 20 points that is well under 200 items.
    const auto bounded = [&] {
        const qsizetype live = view->checkboxViews.size();
        // The lower bound proves that boxes are placed at all, the upper one that the thousands of
        // other items have none.
        return live > 10 && live < 200;
    };
    EXPECT_TRUE(bounded()) << view->checkboxViews.size();
    // The caret's line shows its markup instead of a box.
    EXPECT_EQ(view->checkboxViews.first()->attachment()->range().location,
              note.indexOf(QStringLiteral("- [ ] item 1")));

    view->scrollRangeToVisible(Range(note.size() / 2, 0));
    // Scrolling updates the boxes later, so wait until the first one belongs to text well below
    // the top of the note.
    ASSERT_TRUE(waitUntil([&] {
        return !view->checkboxViews.isEmpty() &&
               view->checkboxViews.first()->attachment()->range().location > 1000;
    }));
    EXPECT_TRUE(bounded()) << view->checkboxViews.size();
    // Every live box sits in the overlay range, each once.
    QSet<std::int64_t> locations;
    for (MDCheckboxViewController* box : std::as_const(view->checkboxViews)) {
        const Range range = box->attachment()->range();
        // Ranges that only touch count as overlapping: with an overlay range of 100 to 200, a box
        // that starts at 200 passes.
        EXPECT_TRUE(range.location <= view->overlayTextRange()->end() &&
                    view->overlayTextRange()->location <= range.end());
        locations.insert(range.location);
        EXPECT_FALSE(box->view()->isHidden());
    }
    // The set drops repeated starts, so equal sizes mean that no two boxes stand for the same
    // item.
    EXPECT_EQ(locations.size(), view->checkboxViews.size());
}

TEST_F(InlineWidgetPlacement, TypingAboveAWidgetKeepsItAndAnEditInsideRemakesIt) {
    view->setContent(QStringLiteral("intro\n\n- [ ] task\n\n```\ncode\n```\n\n---\n"));
    ASSERT_EQ(view->checkboxViews.size(), 1);
    ASSERT_EQ(view->codeBlockViews.size(), 1);
    ASSERT_EQ(view->separatorViews.size(), 1);
    // A QPointer turns null when its object is deleted, so a new widget that happens to get the
    // old address cannot pass for the old one.
    const QPointer<MDCheckboxViewController> box = view->checkboxViews.first();
    const QPointer<MDCodeBlockViewController> block = view->codeBlockViews.first();
    const QPointer<MDSeparatorView> rule = view->separatorViews.first();

    select(0);
    view->insertText(QStringLiteral("more "));
    ASSERT_EQ(view->checkboxViews.size(), 1);
    EXPECT_EQ(view->checkboxViews.first(), box.data());
    EXPECT_EQ(view->codeBlockViews.first(), block.data());
    EXPECT_EQ(view->separatorViews.first(), rule.data());
    // The attachment starts at the dash, two characters before the bracket. With "more " typed,
    // the bracket is at 14 and the attachment at 12, five further than before.
    EXPECT_EQ(box->attachment()->range().location, text().indexOf(QStringLiteral("[ ]")) - 2);

    // Puts the caret right after "code", inside the fence, so the typed letter changes the text
    // the code block was made from.
    select(text().indexOf(QStringLiteral("code")) + 4);
    view->insertText(QStringLiteral("s"));
    ASSERT_EQ(view->codeBlockViews.size(), 1);
    EXPECT_NE(view->codeBlockViews.first(), block.data());
    EXPECT_EQ(view->codeBlockViews.first()->attachment->token().params().at(0),
              QStringLiteral("\ncodes\n"));
    // An edit inside one construct leaves the widgets of the others in place.
    EXPECT_EQ(view->checkboxViews.first(), box.data());
}

TEST_F(InlineWidgetPlacement, HeadingsWithABodyGetAToggleAndUnfinishedConstructsNothing) {
    // "# Empty" is followed at once by a heading of its own level and so has no body; the last
    // fence is never closed.
    view->setContent(QStringLiteral("# Empty\n# Full\nbody\n\n- [ ] box\n\n```\nnot closed\n"));
    ASSERT_EQ(view->headerToggleViews().size(), 1);
    ASSERT_EQ(view->headerEllipsisViews().size(), 1);
    const MessageAttachmentPointer heading = view->headerToggleViews().first()->attachment;
    EXPECT_EQ(text().mid(heading->range().location, 6), QStringLiteral("# Full"));
    EXPECT_TRUE(view->codeBlockViews.isEmpty());

    // The toggle stands left of the heading's first glyph, inside the inset.
    const QRectF toggle = view->subviewFrame(view->headerToggleViews().first());
    EXPECT_GT(toggle.width(), 0);
    EXPECT_LE(toggle.right(), view->textContainerInset().width() + 5 + 0.5);
    // The ellipsis button never leaves the editor's frame.
    const QRectF ellipsis = view->subviewFrame(view->headerEllipsisViews().first());
    EXPECT_GE(ellipsis.left(), 0);
    EXPECT_LE(ellipsis.right(), view->frameSize().width());

    view->setAllowsHeaderToggles(false);
    // The widgets are checked only after the document has been rendered again under the new
    // setting.
    view->rerenderDocument(true);
    EXPECT_TRUE(view->headerToggleViews().isEmpty());
    EXPECT_TRUE(view->headerEllipsisViews().isEmpty());
}

TEST_F(InlineWidgetPlacement, AHiddenEditorPlacesNothingUntilItIsShown) {
    view->hide();
    view->setContent(QStringLiteral("- [ ] one\n- [x] two\n"));
    // The caret goes to the empty last line, because an item on the caret's line would show its
    // markup and get no box.
    select(text().size());
    EXPECT_TRUE(view->checkboxViews.isEmpty());
    view->show();
    ASSERT_TRUE(waitUntil([&] { return view->checkboxViews.size() == 2; }));
    const double size = view->baseFont.pointSizeF();
    const QRectF frame = view->subviewFrame(view->checkboxViews.at(1)->view());
    // The box is a square whose side is the point size of the base font.
    EXPECT_DOUBLE_EQ(frame.width(), size);
    EXPECT_DOUBLE_EQ(frame.height(), size);
}

TEST_F(InlineWidgetPlacement, TheCodePanelIsPaintedBelowItsCodeAndHoverShowsTheCopyButton) {
    view->setContent(QStringLiteral("text\n\n```\nlet answer = 42\n```\n\nafter\n"));
    ASSERT_EQ(view->codeBlockViews.size(), 1);
    MDCodeBlockViewController* block = view->codeBlockViews.first();
    const QRectF panel = view->subviewFrame(block->view());
    // The panel keeps this margin on both sides: with a margin of 30 in an editor 700 wide, it
    // would start at 30 and be 640 wide.
    const double inset =
        view->textContainerInset().width() + view->textContainer()->lineFragmentPadding();
    EXPECT_DOUBLE_EQ(panel.left(), inset);
    EXPECT_DOUBLE_EQ(panel.width(), view->frameSize().width() - 2 * inset);

    // The grabbed panel area shows its own background and the code's glyphs.
    const QImage image = view->viewport()->grab().toImage();
    // The panel's frame is in document coordinates and the image shows the viewport, so the scroll
    // offset is taken off. Cutting 4 from each side leaves the panel's edge out of the count.
    const QRect area =
        panel.translated(-view->documentVisibleRect().topLeft()).toRect().adjusted(4, 4, -4, -4);
    const QColor background = image.pixelColor(area.left() + 2, area.center().y());
    int codePixels = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) != background)
                ++codePixels;
    // The area starts 4 below the panel's top, so 12 higher is a point 8 above the panel, on the
    // plain editor background.
    EXPECT_NE(background, image.pixelColor(area.left(), area.top() - 12)) << "panel not drawn";
    EXPECT_GT(codePixels, 50) << "code hidden by its panel";

    MDCodeBlockActionController* action = view->codeblockActionController();
    // The copy button follows the pointer: hovering over the middle of the panel ties the action
    // controller to this block.
    QTest::mouseMove(view->viewport(),
                     panel.center().toPoint() - view->documentVisibleRect().topLeft().toPoint());
    ASSERT_TRUE(waitUntil([&] { return action->codeblockController() == block; }));
    EXPECT_TRUE(action->view()->isVisible());
    EXPECT_TRUE(panel.translated(-view->documentVisibleRect().topLeft())
                    .contains(QRectF(action->view()->geometry())));

    // Shortens the time the button shows its copied look, so the wait for the normal image below
    // ends soon.
    action->copiedLookSeconds = 0.05;
    QTest::mouseClick(action->copyButton(), Qt::LeftButton);
    // The block's code as the fence encloses it.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("\nlet answer = 42\n"));
    EXPECT_EQ(MDCodeBlockActionController::lookImageName(action->copyButton()),
              QStringLiteral("checkTemplate"));
    EXPECT_TRUE(waitUntil([&] {
        return MDCodeBlockActionController::lookImageName(action->copyButton()) ==
               QStringLiteral("copyTemplate");
    }));

    // A point near the viewport's corner lies outside the panel, so the controller has to let go
    // of the block.
    QTest::mouseMove(view->viewport(), QPoint(5, 5));
    EXPECT_TRUE(waitUntil([&] { return action->codeblockController() == nullptr; }));
}

// A missing picture shows the drop zone and is not looked for again; loading
// the note anew tries it again, and its line grows to the height of the
// (tall) picture once that is known.
TEST_F(InlineWidgetPlacement, AMissingPictureIsTriedAgainWhenTheNoteIsLoadedAgain) {
    // The picture's path is relative to the note, so it resolves to media/cat.png in the temporary
    // folder, where the file is written later.
    view->mediaAttachmentNoteURL = noteURL();
    const QString note = QStringLiteral("Top\n\n![cat](media/cat.png)\n\ntail\n");
    view->setContent(note);
    // Looks the widget up afresh each time and gives null unless there is exactly one, so a wait
    // simply goes on while none is there.
    const auto media = [&] {
        return view->mediaViews.size() == 1
                   ? qobject_cast<MDMediaViewController*>(view->mediaViews.first())
                   : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return media() && media()->isDropZone(); }));
    MDMediaViewController* shown = media();

    folder.write(QStringLiteral("media/cat.png"),
                 MediaFixtures::image("png", {120, 240}, Qt::blue));
    // The file exists by now, yet asking the widget to reload must not bring the picture in; only
    // setting the content again does.
    shown->reloadMedia();
    EXPECT_TRUE(shown->isDropZone()) << "a failed picture is not retried by itself";

    view->setContent(note);
    ASSERT_TRUE(
        waitUntil([&] { return media() && media()->loadedMediaKind() == MDMediaKind::image; }));
    EXPECT_EQ(media(), shown) << "the same widget loads again";
    EXPECT_EQ(media()->mediaFrame().size(), QSizeF(120, 240));
    // The text after the picture moves below it.
    const auto tailTop = [&] {
        LayoutManager* layout = view->layoutManager();
        const std::int64_t glyph =
            layout->glyphRangeForCharacterRange(Range(note.indexOf(QStringLiteral("tail")), 1))
                .location;
        // The fragment is in container coordinates; adding the container's origin makes it a
        // document position.
        return view->textContainerOrigin().y() +
               layout->lineFragmentRectForGlyphAtIndex(glyph).top();
    };
    const auto pictureBottom = [&] {
        // The widget's geometry is relative to the viewport, so the scroll offset is added to
        // reach the same document coordinates as tailTop.
        return view->documentVisibleRect().top() + media()->view()->geometry().top() +
               media()->mediaFrame().bottom();
    };
    // The line grows only after the picture's size is known, so the text below may still be higher
    // up at first.
    EXPECT_TRUE(waitUntil([&] { return tailTop() >= pictureBottom(); }))
        << tailTop() << " " << pictureBottom();
}

} // namespace quillmar::test
