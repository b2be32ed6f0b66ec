/*
 * Drives the whole canvas with real mouse input in a shown window: focusing, moving and resizing
 * boxes, drawing connections, rerouting and centring. The fixture puts two boxes on a canvas
 * inside a scroll view, and its helpers turn canvas points, with y upwards, into window positions.
 * Events enter at the window, so Qt itself chooses the widget that receives them. A connection
 * exists first as temporary relationships during the drag and is then listed at both boxes or
 * dropped. Three plain tests at the end need no pointer.
 */
#include "CanvasTestSupport.h"
#include "canvas/CanvasLine.h"
#include "canvas/CanvasObject.h"
#include "canvas/CanvasRelationship.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/CanvasToolbarView.h"
#include "canvas/CanvasView.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <ostream>

// googletest finds PrintTo through the namespace of the argument's type, so these overloads must
// be in Qt's namespace. The macros open it when Qt was built with one and otherwise expand to
// nothing.
QT_BEGIN_NAMESPACE
void PrintTo(const QRectF& rect, std::ostream* out) {
    *out << "(" << rect.x() << ", " << rect.y() << ", " << rect.width() << ", " << rect.height()
         << ")";
}
void PrintTo(const QPointF& point, std::ostream* out) {
    *out << "(" << point.x() << ", " << point.y() << ")";
}
QT_END_NAMESPACE

namespace quillmar {
namespace {

// The segments shown on a canvas.
std::vector<CanvasLine*> segmentsOn(const QWidget& canvas) {
    std::vector<CanvasLine*> result;
    for (QObject* child : canvas.children()) {
        if (auto* line = dynamic_cast<CanvasLine*>(child)) {
            result.push_back(line);
        }
    }
    return result;
}

struct FocusChange {
    CanvasObject* object;
    bool isFocused;
};

// Keeps the reports in the order they arrive, so tests can check the sequence as well as the final
// state.
class RecordingDelegate : public CanvasViewDelegate {
public:
    void canvasObjectDidChangeFocus(CanvasObject* object, bool isFocused) override {
        changes.push_back({object, isFocused});
    }
    std::vector<FocusChange> changes;
};

// A canvas of 1200 × 600 filling a scroll view of the same visible size, with
// box A at (60, 60) and box B at (660, 60), both 360 × 180.
class CanvasViewFixture : public testing::Test {
protected:
    void SetUp() override {
        // Without the frame the viewport is as large as the scroll view, so the 1200 × 600 canvas
        // fits exactly and nothing is scrolled.
        scrollView.setFrameShape(QFrame::NoFrame);
        scrollView.resize(1200, 600);
        canvas = new CanvasView();
        canvas->setFrame(QRectF(0, 0, 1200, 600));
        // The scroll view takes ownership of the canvas here, so the fixture never deletes it.
        scrollView.setWidget(canvas);
        canvas->setDelegate(&delegate);
        a = addBox(QRectF(60, 60, 360, 180));
        b = addBox(QRectF(660, 60, 360, 180));
        scrollView.show();
        // Mouse events are sent through the window handle, so the window has to be on screen
        // first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scrollView, test::hangGuardMs));
        // The pointer position outlives each window; starting every test from
        // an empty corner keeps a first move onto the same spot as the last
        // test's from being dropped as no move at all.
        moveTo(QPointF(1190, 590));
    }

    CanvasObject* addBox(const QRectF& frame) {
        auto* box = new CanvasObject();
        box->setFrame(frame);
        // Without this the handles would not react and no test could draw a connection.
        box->setCanCreateConnection(true);
        canvas->addObject(box);
        return box;
    }

    // A point in canvas coordinates as a position in the window.
    QPoint windowPoint(QPointF canvasPoint) const {
        return canvas->mapTo(&scrollView, QPoint(qRound(canvasPoint.x()),
                                                 qRound(canvas->height() - canvasPoint.y())));
    }
    void press(QPointF point) {
        QTest::mousePress(scrollView.windowHandle(), Qt::LeftButton, {}, windowPoint(point));
    }
    void moveTo(QPointF point) { QTest::mouseMove(scrollView.windowHandle(), windowPoint(point)); }
    void release(QPointF point) {
        QTest::mouseRelease(scrollView.windowHandle(), Qt::LeftButton, {}, windowPoint(point));
    }
    // The pointer stops halfway, so a drag delivers an intermediate move before the final one.
    void drag(QPointF from, QPointF to) {
        press(from);
        moveTo(from + (to - from) / 2);
        moveTo(to);
        release(to);
    }
    void click(QPointF point) {
        press(point);
        release(point);
    }
    // Drags a connection from A's right handle to a point.
    void connectFromA(QPointF to) { drag(QPointF(415, 150), to); }

    CanvasScrollView scrollView;
    CanvasView* canvas = nullptr;
    RecordingDelegate delegate;
    CanvasObject* a = nullptr;
    CanvasObject* b = nullptr;
};

// A click clears the focus of the boxes before setting the new one, so every report but the last
// says unfocused.
TEST_F(CanvasViewFixture, PlainClickFocusesTheBoxAndReportsEveryChange) {
    click(QPointF(240, 150));
    EXPECT_TRUE(a->isFocused());
    EXPECT_FALSE(b->isFocused());
    EXPECT_TRUE(a->toolbarView()->isVisible());
    EXPECT_EQ(a->toolbarView()->frame(), QRectF(0, 0, 360, 180));
    EXPECT_DOUBLE_EQ(a->toolbarView()->edgePadding(), 10);
    ASSERT_FALSE(delegate.changes.empty());
    EXPECT_EQ(delegate.changes.back().object, a);
    EXPECT_TRUE(delegate.changes.back().isFocused);
    for (std::size_t i = 0; i + 1 < delegate.changes.size(); ++i) {
        EXPECT_FALSE(delegate.changes[i].isFocused);
    }

    // The count is taken before the second click so that only the reports it adds are measured.
    const std::size_t reported = delegate.changes.size();
    click(QPointF(240, 150));
    EXPECT_TRUE(a->isFocused());
    EXPECT_EQ(delegate.changes.size(), reported + 1); // the mouse-down unfocuses B only

    click(QPointF(600, 400));
    EXPECT_FALSE(a->isFocused());
    EXPECT_FALSE(a->toolbarView()->isVisible());
}

// A locked box refuses focus but still reports once, with the state it really has.
TEST_F(CanvasViewFixture, LockedBoxStaysUnfocusedButReports) {
    a->setLocked(true);
    a->setFocused(true);
    EXPECT_FALSE(a->isFocused());
    ASSERT_EQ(delegate.changes.size(), 1u);
    EXPECT_FALSE(delegate.changes[0].isFocused);
    drag(QPointF(240, 150), QPointF(400, 300));
    EXPECT_EQ(a->frame(), QRectF(60, 60, 360, 180));
}

TEST_F(CanvasViewFixture, DraggingTheBodyMovesInWholeGridUnits) {
    // The pointer moves by (50, 14). x 110 snaps up to 120, while y 74 snaps back to 60, so the
    // box moves sideways only. Since this was a drag and not a click, no focus follows.
    drag(QPointF(240, 150), QPointF(290, 164));
    EXPECT_EQ(a->frame(), QRectF(120, 60, 360, 180));
    EXPECT_EQ(a->xUnit(), 4);
    EXPECT_EQ(a->yUnit(), 2);
    EXPECT_FALSE(a->isFocused());
}

// The drags start at y 170 and x 100, away from the middle of the side, where the handle would
// start a connection instead. Each step continues from the frame left by the one before.
TEST_F(CanvasViewFixture, ResizingKeepsTheMinimumAndTheOppositeEdge) {
    // The left edge dragged inwards: the box keeps its place and minimum width.
    drag(QPointF(62, 170), QPointF(122, 170));
    // An inward drag of 60 would leave a width of 300, under the minimum of 360.
    EXPECT_EQ(a->frame(), QRectF(60, 60, 360, 180));
    // Dragged outwards it keeps its right edge.
    drag(QPointF(62, 170), QPointF(32, 170));
    EXPECT_EQ(a->frame(), QRectF(30, 60, 390, 180));
    // The top edge grows upwards.
    drag(QPointF(100, 238), QPointF(100, 298));
    // The top goes from 240 to 300, and the bottom stays at 60.
    EXPECT_EQ(a->frame(), QRectF(30, 60, 390, 240));
}

TEST_F(CanvasViewFixture, HoverShowsTheZoneCursor) {
    moveTo(QPointF(415, 150));
    EXPECT_EQ(a->cursorPosition(), CornerBorderPosition::createConnectionPoint);
    EXPECT_EQ(a->cursor().shape(), Qt::CrossCursor);
    moveTo(QPointF(240, 150));
    EXPECT_EQ(a->cursor().shape(), Qt::OpenHandCursor);
    moveTo(QPointF(62, 62));
    // (62, 62) is the lower left corner, and the cursor is the diagonal that runs from lower left
    // to upper right.
    EXPECT_EQ(a->cursor().shape(), Qt::SizeBDiagCursor);
}

TEST_F(CanvasViewFixture, ReleasedConnectionOnAnotherBoxIsCommitted) {
    press(QPointF(415, 150));
    moveTo(QPointF(500, 150));
    moveTo(QPointF(700, 150));
    // The box under the pointer shows that it would accept the connection; leaving it, below, must
    // undo that.
    EXPECT_EQ(b->toolbarView()->mode(), CanvasToolbarMode::connect);
    ASSERT_FALSE(canvas->temporaryRelationships().empty());
    // The first preview is the route that will be committed. The others are faint alternatives,
    // drawn at an alpha of 0.2. The reference points into the canvas's list, so it is used only
    // before the next move.
    const auto& primary = canvas->temporaryRelationships().front();
    EXPECT_FALSE(primary->isSecondary());
    EXPECT_TRUE(primary->isFocused());
    for (std::size_t i = 1; i < canvas->temporaryRelationships().size(); ++i) {
        EXPECT_TRUE(canvas->temporaryRelationships()[i]->isSecondary());
        EXPECT_NEAR(canvas->temporaryRelationships()[i]->backgroundColor().alphaF(), 0.2, 0.01);
    }
    moveTo(QPointF(560, 400));
    EXPECT_EQ(b->toolbarView()->mode(), CanvasToolbarMode::resize);
    moveTo(QPointF(700, 150));
    release(QPointF(700, 150));

    EXPECT_TRUE(canvas->temporaryRelationships().empty());
    ASSERT_EQ(a->relationshipOut().size(), 1u);
    ASSERT_EQ(b->relationshipIn().size(), 1u);
    const auto relationship = a->relationshipOut().front();
    // Both boxes list the same object, not two copies.
    EXPECT_EQ(relationship, b->relationshipIn().front());
    const std::vector<CanvasLine*> lines = relationship->lines();
    ASSERT_EQ(lines.size(), 1u);
    // A's right handle and B's left handle are at the same height, so one straight segment from
    // 420 to 660 is enough.
    EXPECT_EQ(lines[0]->startPoint(), QPointF(420, 150));
    EXPECT_EQ(lines[0]->endPoint(), QPointF(660, 150));
    EXPECT_EQ(lines[0]->parentWidget(), canvas);
    EXPECT_TRUE(lines[0]->isVisible());
    EXPECT_FALSE(a->isFocused());
    EXPECT_FALSE(b->isFocused());
    // Only the primary route's segments stay on the canvas.
    EXPECT_EQ(segmentsOn(*canvas).size(), 1u);
}

// The first release is over empty canvas, the second over A itself; a box cannot be connected to
// itself by this drag.
TEST_F(CanvasViewFixture, ReleasedConnectionElsewhereCreatesNothing) {
    connectFromA(QPointF(560, 450));
    EXPECT_TRUE(canvas->temporaryRelationships().empty());
    EXPECT_TRUE(a->relationshipOut().empty());
    EXPECT_TRUE(segmentsOn(*canvas).empty());
    connectFromA(QPointF(240, 100));
    EXPECT_TRUE(a->relationshipOut().empty());
    EXPECT_TRUE(segmentsOn(*canvas).empty());
}

TEST_F(CanvasViewFixture, UnchangedPreviewKeepsTheShownRelationships) {
    press(QPointF(415, 150));
    moveTo(QPointF(500, 150));
    moveTo(QPointF(700, 150));
    // This is a copy of the list, so the comparison after the next move tells whether the same
    // objects are still shown. One point further is still over B and must not rebuild the preview.
    const auto shown = canvas->temporaryRelationships();
    moveTo(QPointF(701, 151));
    EXPECT_EQ(canvas->temporaryRelationships(), shown);
    release(QPointF(701, 151));
}

TEST_F(CanvasViewFixture, MovingATargetBoxReroutesItsRelationship) {
    connectFromA(QPointF(700, 150));
    ASSERT_EQ(b->relationshipIn().size(), 1u);
    // Holding the old relationship keeps its segments alive, so the end of the test can check that
    // they have left the canvas.
    const auto before = b->relationshipIn().front();
    drag(QPointF(840, 150), QPointF(840, 270));
    EXPECT_EQ(b->frame(), QRectF(660, 180, 360, 180));
    ASSERT_EQ(a->relationshipOut().size(), 1u);
    ASSERT_EQ(b->relationshipIn().size(), 1u);
    const auto after = a->relationshipOut().front();
    // Rerouting replaces the relationship by a new one instead of changing the old one, so
    // pointers kept across a move refer to the former route.
    EXPECT_NE(after, before);
    EXPECT_EQ(after, b->relationshipIn().front());
    const std::vector<CanvasLine*> lines = after->lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.front()->isAttached(*a));
    EXPECT_TRUE(lines.back()->isAttached(*b));
    for (CanvasObject* box : {a, b}) {
        // Ending on a box's edge is not a crossing, so an attached route can pass this check.
        EXPECT_FALSE(after->intersects(box->frame()));
    }
    for (CanvasLine* line : before->lines()) {
        EXPECT_EQ(line->parentWidget(), nullptr);
    }
}

TEST_F(CanvasViewFixture, StartSegmentDraggedAwayRemovesTheRelationship) {
    connectFromA(QPointF(700, 150));
    ASSERT_EQ(a->relationshipOut().size(), 1u);
    CanvasLine* line = a->relationshipOut().front()->lines().front();
    EXPECT_EQ(line->position(), LinePosition::start);
    moveTo(QPointF(540, 150));
    EXPECT_EQ(line->cursorPosition(), LineCornerBorderPosition::midle);
    // A horizontal segment can be moved only up and down, and the cursor says so.
    EXPECT_EQ(line->cursor().shape(), Qt::SizeVerCursor);
    // At y 240 the segment no longer starts at A's connection point (420, 150), so the connection
    // is dropped from both boxes. The line pointer is not read after this.
    drag(QPointF(540, 150), QPointF(540, 240));
    EXPECT_TRUE(a->relationshipOut().empty());
    EXPECT_TRUE(b->relationshipIn().empty());
}

// A click goes through press and release as a drag does, but the segment is still attached at both
// ends, so the relationship is neither removed nor replaced.
TEST_F(CanvasViewFixture, ClickOnASegmentThatStillTouchesItsBoxesChangesNothing) {
    connectFromA(QPointF(700, 150));
    const auto relationship = a->relationshipOut().front();
    click(QPointF(540, 150));
    ASSERT_EQ(a->relationshipOut().size(), 1u);
    EXPECT_EQ(a->relationshipOut().front(), relationship);
}

TEST_F(CanvasViewFixture, HiddenRelationshipsShowOnlyWhileTheBoxIsFocused) {
    connectFromA(QPointF(700, 150));
    const auto relationship = a->relationshipOut().front();
    a->setShowRelationship(false);
    a->setFocused(false);
    CanvasLine* line = relationship->lines().front();
    EXPECT_FALSE(line->isVisible());
    click(QPointF(240, 150));
    EXPECT_TRUE(line->isVisible());
    // Adding a new entry would refresh the list and hide the line again; a duplicate returns
    // without touching visibility.
    a->addRelationshipOut(relationship); // already listed: nothing changes
    EXPECT_EQ(a->relationshipOut().size(), 1u);
    EXPECT_TRUE(line->isVisible());
}

TEST_F(CanvasViewFixture, CentringFitsTheScrollViewOrGrowsByTwoUnits) {
    canvas->centerObjects();
    EXPECT_EQ(canvas->size(), QSize(1200, 600));
    // The diagram spans 60 to 1020: it moves to the middle, on the grid.
    EXPECT_EQ(a->frame(), QRectF(120, 210, 360, 180));
    EXPECT_EQ(b->frame(), QRectF(720, 210, 360, 180));

    addBox(QRectF(1500, 60, 360, 180));
    canvas->centerObjects();
    // The boxes now reach from 120 to 1860, wider than the view, so the width is their span plus
    // two units of 30. Their height still fits, so 600 stays.
    EXPECT_EQ(canvas->size(), QSize(1860 - 120 + 60, 600));
}

TEST_F(CanvasViewFixture, StartSegmentDraggedAcrossItsSourceIsRoutedAfresh) {
    connectFromA(QPointF(700, 150));
    const auto before = a->relationshipOut().front();
    CanvasLine* line = before->lines().front();
    moveTo(QPointF(420, 150));
    EXPECT_EQ(line->cursorPosition(), LineCornerBorderPosition::head);
    // The head is dropped inside A, where the segment would cross its own source. Unlike a segment
    // pulled away from its box, this one is replaced by a fresh route between the two boxes.
    drag(QPointF(420, 150), QPointF(300, 150));
    ASSERT_EQ(a->relationshipOut().size(), 1u);
    const auto after = a->relationshipOut().front();
    EXPECT_NE(after, before);
    ASSERT_EQ(after->lines().size(), 1u);
    EXPECT_EQ(after->lines().front()->startPoint(), QPointF(420, 150));
    EXPECT_EQ(after->lines().front()->endPoint(), QPointF(660, 150));
    // The old segment can still be read because before holds the relationship.
    EXPECT_EQ(line->parentWidget(), nullptr);
}

TEST_F(CanvasViewFixture, ControlsInsideABoxAreOffOverItsHandlesAndBorders) {
    auto* field = new QLineEdit(a);
    // Child geometry counts from the box's top left corner downwards. The field is nowhere near
    // the points visited, so what switches it is the zone under the pointer and not contact with
    // the field itself.
    field->setGeometry(100, 50, 100, 20);
    field->show();
    moveTo(QPointF(415, 150));
    EXPECT_FALSE(field->isEnabled());
    moveTo(QPointF(240, 100));
    EXPECT_TRUE(field->isEnabled());
    moveTo(QPointF(418, 200));
    EXPECT_FALSE(field->isEnabled());
    // Leaving the box must switch its controls on again, or they would stay dead after the pointer
    // crossed a border on its way out.
    moveTo(QPointF(560, 450));
    EXPECT_TRUE(field->isEnabled());
}

TEST_F(CanvasViewFixture, HandleUnderAControlStillStartsAConnection) {
    // The field covers the left handle; hovering it reaches the box, which
    // switches the field off, so the press reaches the box too.
    auto* field = new QLineEdit(a);
    // From the top, 80 to 100 surrounds the middle of the box's height, 90, so the field lies
    // right over the handle.
    field->setGeometry(0, 80, 100, 20);
    field->show();
    moveTo(QPointF(65, 150));
    EXPECT_EQ(a->cursorPosition(), CornerBorderPosition::createConnectionPoint);
    EXPECT_FALSE(field->isEnabled());
    press(QPointF(65, 150));
    EXPECT_EQ(a->cursorPosition(), CornerBorderPosition::createConnectionPoint);
    release(QPointF(65, 150));
    // Release switches the field on although the pointer has not left the handle.
    EXPECT_TRUE(field->isEnabled());

    // A label gets the same treatment, here over the right handle: x 300 to 360 covers the point
    // 355 inside the box.
    auto* label = new QLabel(QStringLiteral("Box"), a);
    label->setGeometry(300, 80, 60, 20);
    label->show();
    moveTo(QPointF(415, 150));
    EXPECT_EQ(a->cursorPosition(), CornerBorderPosition::createConnectionPoint);
    EXPECT_FALSE(label->isEnabled());
}

TEST_F(CanvasViewFixture, DragStepHidesRelationshipsShownOnlyWhileFocused) {
    connectFromA(QPointF(700, 150));
    a->setShowRelationship(false);
    click(QPointF(240, 150));
    ASSERT_TRUE(a->isFocused());
    EXPECT_TRUE(a->relationshipOut().front()->lines().front()->isVisible());
    // Five points are too few to change the snapped place, as 65 goes back to 60, but the move
    // still counts as a drag step and takes the focus away.
    drag(QPointF(240, 150), QPointF(245, 150));
    EXPECT_FALSE(a->isFocused());
    ASSERT_EQ(a->relationshipOut().size(), 1u);
    for (CanvasLine* line : a->relationshipOut().front()->lines()) {
        EXPECT_FALSE(line->isVisible());
    }
}

TEST_F(CanvasViewFixture, PreviewToAFreePointIsOneUnfocusedRoute) {
    press(QPointF(415, 150));
    moveTo(QPointF(500, 300));
    moveTo(QPointF(560, 450));
    ASSERT_EQ(canvas->temporaryRelationships().size(), 1u);
    const auto& preview = canvas->temporaryRelationships().front();
    EXPECT_FALSE(preview->isFocused());
    EXPECT_EQ(preview->target(), nullptr);
    // The free end is snapped too: 560 leaves 20 over 540 and goes up to 570, while 450 is already
    // on the grid.
    EXPECT_EQ(preview->lines().back()->endPoint(), QPointF(570, 450));
    for (CanvasLine* line : preview->lines()) {
        EXPECT_EQ(line->parentWidget(), canvas);
        EXPECT_EQ(line->lineView()->borderColor(), line->lineView()->backgroundColor());
    }
    release(QPointF(560, 450));
}

TEST_F(CanvasViewFixture, MovingASourceBoxCarriesItsConnectorAlong) {
    connectFromA(QPointF(700, 150));
    // A is the source here, so the route's start has to follow while its end stays at B.
    drag(QPointF(240, 150), QPointF(240, 270));
    EXPECT_EQ(a->frame(), QRectF(60, 180, 360, 180));
    ASSERT_EQ(a->relationshipOut().size(), 1u);
    const auto relationship = a->relationshipOut().front();
    EXPECT_EQ(relationship, b->relationshipIn().front());
    const std::vector<CanvasLine*> lines = relationship->lines();
    EXPECT_TRUE(lines.front()->isAttached(*a));
    EXPECT_TRUE(lines.back()->isAttached(*b));
    EXPECT_FALSE(relationship->intersects(a->frame()));
    EXPECT_FALSE(relationship->intersects(b->frame()));
}

// A's left edge would land at -60, outside the canvas, which triggers centring. The boxes then
// span -60 to 1020, or 1080, so the margin is 60 and both move right by 120.
TEST_F(CanvasViewFixture, BoxDraggedOutOfSightRecentresTheDiagram) {
    drag(QPointF(240, 150), QPointF(120, 150));
    EXPECT_EQ(canvas->size(), QSize(1200, 600));
    EXPECT_EQ(a->frame(), QRectF(60, 210, 360, 180));
    EXPECT_EQ(b->frame(), QRectF(780, 210, 360, 180));
}

// With nothing to measure, the canvas shrinks from 900 × 900 to the viewport.
TEST(CanvasViewTests, CentringWithoutBoxesTakesTheVisibleSize) {
    CanvasScrollView scrollView;
    scrollView.setFrameShape(QFrame::NoFrame);
    scrollView.resize(400, 300);
    auto* canvas = new CanvasView();
    canvas->setFrame(QRectF(0, 0, 900, 900));
    scrollView.setWidget(canvas);
    canvas->centerObjects();
    EXPECT_EQ(canvas->size(), scrollView.viewport()->size());
}

TEST(CanvasViewTests, DrawsDotsOnTheGridFromTheLowerLeft) {
    CanvasView canvas;
    canvas.setFrame(QRectF(0, 0, 120, 120));
    const QImage withDots = test::grabbed(canvas);
    // The dot of the grid point (30, 30) covers pixels just above it.
    const QColor background = withDots.pixelColor(45, 120 - 45);
    // The row is 120 - 31 because image rows count down and the dot sits just above the line y =
    // 30. The dot is small: 5 points above the line the background is back.
    EXPECT_NE(withDots.pixelColor(30, 120 - 31), background);
    EXPECT_NE(withDots.pixelColor(60, 120 - 61), background);
    EXPECT_EQ(withDots.pixelColor(30, 120 - 35), background);

    canvas.setShowGridView(false);
    EXPECT_EQ(test::grabbed(canvas).pixelColor(30, 120 - 31), background);
}

TEST(CanvasViewTests, FocusOverlayDrawsABlueDashedFrame) {
    CanvasToolbarView overlay;
    overlay.setFrame(QRectF(0, 0, 40, 20));
    const QImage image = test::grabbed(overlay);
    const QColor blue(0, 122, 255);
    int blueOnTheEdge = 0;
    // Counts exact matches along the top row. The bounds are wide because the dash pattern decides
    // the precise number; a solid line would give about 40. Row 10 must hold no blue, as the
    // overlay draws a frame and not a fill.
    for (int x = 0; x < 40; ++x) {
        blueOnTheEdge += image.pixelColor(x, 0) == blue ? 1 : 0;
        EXPECT_NE(image.pixelColor(x, 10), blue);
    }
    // Dashed: about half of the edge is drawn.
    EXPECT_GT(blueOnTheEdge, 10);
    EXPECT_LT(blueOnTheEdge, 30);
    // The overlay covers the whole box, so it has to let the mouse through or the box would no
    // longer receive clicks.
    EXPECT_TRUE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
}

} // namespace
} // namespace quillmar
