/*
 * Drives a media widget by grips, body drags, menu and hover, and checks which width or alignment
 * reaches the host. Some steps call the controller's mouse handlers, so that the state in the
 * middle of a drag can be read; others send Qt events through the view and look at the result
 * after release. The host records rewrites without changing the markdown, so the picture returns
 * to its first frame after each drag and one frame serves a whole test. Recorded values stay until
 * a test resets them, which it must do before it checks that nothing was written.
 */
#include "MediaFixtures.h"
#include "MediaHostFixture.h"
#include "widgets/AlphaValue.h"
#include "widgets/LayerView.h"
#include "widgets/MDMediaControlButton.h"
#include "widgets/MDMediaGripOverlayView.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTest>

using namespace quillmar;
using namespace quillmar::test;

namespace {

// A 200 × 100 picture beside the note, shown centred on a 500-point line.
class MediaDragFixture : public MediaWidgetFixture {
protected:
    void SetUp() override {
        MediaWidgetFixture::SetUp();
        writeBesideNote("pic.png", MediaFixtures::image("png", {200, 100}));
    }
    QRectF showPicture(const QString& markdown = QStringLiteral("![cat](pic.png)\n")) {
        show(markdown);
        // An ASSERT needs a function that returns nothing, so a picture that fails to load is
        // reported here and the test goes on with whatever frame there is.
        EXPECT_TRUE(waitForKind(MDMediaKind::image));
        return mediaView().mediaFrame();
    }
    // Presses at from, drags through to and releases there, with real events.
    void drag(QPointF from, QPointF to) {
        QWidget* target = &mediaView();
        // Points are rounded to whole pixels, so offsets between from and to should be whole
        // numbers where a test expects an exact width.
        QTest::mousePress(target, Qt::LeftButton, {}, from.toPoint());
        QTest::mouseMove(target, ((from + to) / 2).toPoint());
        QTest::mouseMove(target, to.toPoint());
        QTest::mouseRelease(target, Qt::LeftButton, {}, to.toPoint());
    }
};

} // namespace

TEST_F(MediaDragFixture, GripDragsSetTheWidthLiveAndWriteItOnRelease) {
    const QRectF frame = showPicture();
    ASSERT_EQ(frame.width(), 200);
    // Five points inside the edge, well within the 28-point grip of a picture 200 wide.
    const QPointF rightGrip(frame.right() - 5, frame.center().y());

    widget->handleMouseDown(rightGrip);
    EXPECT_TRUE(widget->isResizing());
    // Only the horizontal part counts: 200 + 50 = 250, and the height follows as 250 × 100 / 200 =
    // 125. The 7 points down change nothing.
    widget->handleMouseDragged(rightGrip + QPointF(50, 7));
    EXPECT_EQ(widget->liveWidth(), 250);
    EXPECT_EQ(view->liveHeight, 125) << "the line follows the picture's shape";
    EXPECT_EQ(mediaView().mediaFrame().width(), 250);
    widget->handleMouseUp(rightGrip + QPointF(50, 7));
    EXPECT_EQ(view->writtenWidth, 250);
    EXPECT_EQ(view->liveHeight, std::nullopt) << "the override ends with the drag";
    EXPECT_FALSE(widget->liveWidth().has_value());

    // The left grip works the other way round, and the width stays within
    // the font size and the text column.
    const QPointF leftGrip(frame.left() + 5, frame.center().y());
    // Moving the left grip right makes the picture narrower. 50 gives 200 − 50 = 150; 500 would
    // give −300 and is raised to the font size; −900 would give 1100 and is cut to the column.
    const struct {
        double dx;
        double width;
    } cases[] = {
        {50, 150}, {500, view->baseFont.pointSizeF()}, {-900, widget->mediaContentRect().width()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dx);
        drag(leftGrip, leftGrip + QPointF(c.dx, 0));
        EXPECT_EQ(view->writtenWidth, c.width);
    }

    // A press on a grip without motion writes the width shown.
    view->writtenWidth.reset();
    // Gives 200 and not the last width written, because the host accepted the earlier widths
    // without changing the link.
    drag(rightGrip, rightGrip);
    EXPECT_EQ(view->writtenWidth, 200);
}

TEST_F(MediaDragFixture, BodyDragsSetTheAlignmentByThirds) {
    const QRectF frame = showPicture();
    const QPointF body = frame.center();

    widget->handleMouseDown(body);
    EXPECT_TRUE(widget->isMoving());
    // The press was at x = 250, the middle of the line. Its thirds end near 167 and 333, so 60
    // means left and, further down, 480 means right.
    widget->handleMouseDragged(QPointF(60, body.y()));
    EXPECT_EQ(widget->liveAlignment(), MDMediaAlignment::left);
    EXPECT_EQ(mediaView().mediaFrame().left(), widget->mediaContentRect().left())
        << "the picture moves at once";
    widget->handleMouseUp(QPointF(60, body.y()));
    EXPECT_EQ(view->writtenAlignment, MDMediaAlignment::left);

    view->writtenAlignment.reset();
    drag(body, QPointF(480, body.y()));
    EXPECT_EQ(view->writtenAlignment, MDMediaAlignment::right);

    // Back in the middle third of a centred link, or within the slop: nothing.
    view->writtenAlignment.reset();
    // At 260 the drop is still in the middle third, which is the alignment the link already has.
    // The second drag moves 3 points each way, too little to count as a move.
    drag(body, QPointF(260, body.y()));
    drag(body, body + QPointF(3, -3));
    EXPECT_FALSE(view->writtenAlignment.has_value());
    EXPECT_FALSE(widget->isMoving());
}

TEST_F(MediaDragFixture, ToolbarAndMenuSetTheAlignmentOnlyWhenItChanges) {
    showPicture("![cat|right](pic.png)\n");
    widget->applyAlignment(MDMediaAlignment::right);
    EXPECT_FALSE(view->writtenAlignment.has_value());
    EXPECT_TRUE(widget->isMediaFocused()) << "focuses all the same";

    std::unique_ptr<QMenu> menu(widget->mediaMenu());
    const QList<QAction*> items = menu->actions();
    // The entries are checked by position: 0 aligns left, 2 is the link's present alignment and 4
    // copies the file. An entry added to the menu would shift them.
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0]->text(), "Align Left");
    EXPECT_TRUE(items[2]->isChecked());
    EXPECT_TRUE(items[4]->isEnabled()) << "Copy File for an existing file";
    items[0]->trigger();
    EXPECT_EQ(view->writtenAlignment, MDMediaAlignment::left);

    items[4]->trigger();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    // Asserted before the next line, which would otherwise follow a null pointer when the
    // clipboard is empty.
    ASSERT_TRUE(copied && copied->hasUrls());
    EXPECT_EQ(copied->urls().value(0), QUrl::fromLocalFile(folder.filePath("notes/pic.png")));

    view->writtenAlignment.reset();
    view->setEditable(false);
    // Left differs from the link's right, so the read-only state alone can hold the write back.
    widget->applyAlignment(MDMediaAlignment::left);
    EXPECT_FALSE(view->writtenAlignment.has_value()) << "a read-only note keeps its text";
}

TEST_F(MediaDragFixture, HoverShowsGripsAndInEditableNotesTheControls) {
    const QRectF frame = showPicture();
    QTest::mouseMove(&mediaView(), frame.center().toPoint());
    ASSERT_TRUE(waitUntil([&] { return mediaView().showsControls(); }));
    EXPECT_TRUE(widget->gripOverlayView()->isVisibleTo(widget->view()));
    EXPECT_EQ(widget->gripOverlayView()->mediaFrame(), frame);
    // The controls fade in, so full opacity comes some time after showsControls turns true.
    EXPECT_TRUE(waitUntil([&] { return alphaValue(widget->alignmentControlsView()) == 1.0; }));
    EXPECT_TRUE(widget->replaceControlsView()->isVisibleTo(widget->view()));
    EXPECT_TRUE(widget->deleteControlsView()->isVisibleTo(widget->view()));
    // Centred on the picture, 6 points below its top: with the frame at (150, 100) and 200 wide, x
    // = 250 − 56 = 194 and y = 106.
    EXPECT_EQ(widget->alignmentControlsView()->geometry(),
              QRectF(frame.center().x() - 56, frame.top() + 6, 112, 30).toRect());
    // The button of the current alignment carries the accent colour.
    EXPECT_EQ(widget->alignmentButton(MDMediaAlignment::center)->tintColor(),
              themeColor(ThemeColorKey::accentColor));

    // A click on a control goes to its button; beside the media, to the editor.
    const QPoint onDelete = widget->deleteButton()->geometry().center() +
                            widget->deleteControlsView()->geometry().topLeft();
    // A button's geometry is relative to its group, hence the group's top left added above to
    // reach the coordinates hitTest takes.
    EXPECT_EQ(mediaView().hitTest(onDelete), widget->deleteButton());
    EXPECT_EQ(mediaView().hitTest(QPointF(5, 5)), nullptr);
    EXPECT_EQ(mediaView().hitTest(frame.center()), &mediaView());

    // Leaving fades the controls out and hides them.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&mediaView(), &leave);
    // The group is hidden at the end of the fade, so this waits for it instead of checking
    // straight after the event.
    EXPECT_TRUE(waitUntil([&] { return widget->alignmentControlsView()->isHidden(); }));
    EXPECT_FALSE(widget->gripOverlayView()->isVisibleTo(widget->view()));

    // A read-only note shows the grips on hover, never the edit controls.
    view->setEditable(false);
    // One point away from the earlier hover, so that the pointer really moves after editing was
    // switched off.
    QTest::mouseMove(&mediaView(), (frame.center() + QPointF(1, 1)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return mediaView().showsControls(); }));
    EXPECT_TRUE(widget->gripOverlayView()->isVisibleTo(widget->view()));
    EXPECT_TRUE(widget->alignmentControlsView()->isHidden());
    EXPECT_TRUE(widget->replaceControlsView()->isHidden());
}

TEST(MediaGrips, GripWidthsFollowTheMediaWidth) {
    // Two grips must fit side by side. At 20 they take 8 + 8 and leave 4 for dragging the body; at
    // 12 they take 6 + 6 and meet without overlapping; at 0 there is no grip.
    const struct {
        double mediaWidth;
        double grip;
    } cases[] = {{200, 28}, {20, 8}, {12, 6}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(MDMediaAttachmentView::gripWidth(c.mediaWidth), c.grip) << c.mediaWidth;
}
