/*
 * Tests a connector as a group of segment widgets: numbering, realignment, comparison of routes,
 * focus styling, and its links to the boxes at both ends. Lines are handed over through addLines
 * as unique pointers, after which the tests see them only as raw pointers from lines(). The
 * geometry repeats the chain rules, now checked on widgets whose frames must follow. The last two
 * tests add a canvas with boxes, whose in and out lists and focus decide whether a connector is
 * listed and shown.
 */
#include "canvas/CanvasLine.h"
#include "canvas/CanvasObject.h"
#include "canvas/CanvasRelationship.h"
#include "canvas/CanvasView.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

// The geometry is placed first and then wrapped, so the widget starts with a finished segment.
std::unique_ptr<CanvasLine> segmentFrom(QPointF start, LineOrientation orientation, double length,
                                        bool direction = true) {
    ConnectorSegment segment(orientation);
    segment.place(start, length, direction);
    return std::make_unique<CanvasLine>(segment);
}

// Up 60, across 90, up 60 from (0, 0).
std::shared_ptr<CanvasRelationship> upAcrossUpRelationship() {
    auto relationship = CanvasRelationship::create();
    std::vector<std::unique_ptr<CanvasLine>> lines;
    lines.push_back(segmentFrom(QPointF(0, 0), LineOrientation::vertical, 60));
    lines.push_back(segmentFrom(QPointF(0, 60), LineOrientation::horizontal, 90));
    lines.push_back(segmentFrom(QPointF(90, 60), LineOrientation::vertical, 60));
    relationship->addLines(std::move(lines));
    return relationship;
}

// Positions depend on the whole chain, so a later addLines has to number the earlier lines again
// as well. The number is also passed on to the inner line view, which draws from it.
TEST(CanvasRelationshipTests, AddingLinesRenumbersTheWholeChain) {
    auto relationship = CanvasRelationship::create();
    std::vector<std::unique_ptr<CanvasLine>> first;
    first.push_back(segmentFrom(QPointF(0, 0), LineOrientation::vertical, 60));
    relationship->addLines(std::move(first));
    EXPECT_EQ(relationship->lines()[0]->position(), LinePosition::start);
    EXPECT_EQ(relationship->lines()[0]->lineView()->position(), LinePosition::start);

    std::vector<std::unique_ptr<CanvasLine>> more;
    more.push_back(segmentFrom(QPointF(0, 60), LineOrientation::horizontal, 90));
    more.push_back(segmentFrom(QPointF(90, 60), LineOrientation::vertical, 60));
    relationship->addLines(std::move(more));
    const std::vector<CanvasLine*> lines = relationship->lines();
    EXPECT_EQ(lines[0]->position(), LinePosition::start);
    EXPECT_EQ(lines[1]->position(), LinePosition::middle);
    EXPECT_EQ(lines[2]->position(), LinePosition::end);
    for (CanvasLine* line : lines) {
        EXPECT_EQ(line->relationship(), relationship);
    }
}

TEST(CanvasRelationshipTests, MovingTheMiddleSegmentKeepsBothEnds) {
    const auto relationship = upAcrossUpRelationship();
    CanvasLine* middle = relationship->lines()[1];
    // place moves this one segment up to y 90 and leaves its neighbours behind; the two align
    // calls close the gaps on either side.
    middle->place(QPointF(0, 90), 90, true);
    relationship->alignSegmentsAfter(middle);
    relationship->alignSegmentsBefore(middle);
    const std::vector<CanvasLine*> lines = relationship->lines();
    EXPECT_EQ(lines[0]->segment().length(), 90);
    EXPECT_EQ(lines[2]->segment().length(), 30);
    EXPECT_EQ(lines[0]->startPoint(), QPointF(0, 0));
    EXPECT_EQ(lines[2]->endPoint(), QPointF(90, 120));
    // The segment widgets follow their geometry.
    EXPECT_EQ(lines[0]->frame(), QRectF(-30, -30, 60, 150));
}

TEST(CanvasRelationshipTests, EndpointsLengthsAndCrossing) {
    const auto relationship = upAcrossUpRelationship();
    // A relationship does not count as a match for itself, so a search for duplicates can include
    // it. An empty one matches nothing.
    EXPECT_FALSE(relationship->hasSameEndpoints(*relationship));
    EXPECT_FALSE(relationship->hasSameEndpoints(*CanvasRelationship::create()));
    auto reversed = CanvasRelationship::create();
    std::vector<std::unique_ptr<CanvasLine>> lines;
    // This route is a different one, down 120 and then left 90, but it joins the same two points
    // in the opposite order.
    lines.push_back(segmentFrom(QPointF(90, 120), LineOrientation::vertical, 120, false));
    lines.push_back(segmentFrom(QPointF(90, 0), LineOrientation::horizontal, 90, false));
    reversed->addLines(std::move(lines));
    EXPECT_TRUE(relationship->hasSameEndpoints(*reversed));
    EXPECT_EQ(CanvasRelationship::create()->totalLength(), 0);
    EXPECT_EQ(relationship->totalLength(), 210);
    EXPECT_TRUE(relationship->intersects(QRectF(30, 30, 30, 60)));
}

// Focus uses the same look as hovering, applied to all segments together, and losing it must
// restore the resting state in which stroke and background share a colour.
TEST(CanvasRelationshipTests, FocusRestylesEverySegment) {
    const auto relationship = upAcrossUpRelationship();
    relationship->setFocused(true);
    for (CanvasLine* line : relationship->lines()) {
        EXPECT_TRUE(line->isFocused());
        EXPECT_TRUE(line->lineView()->isMouseOverTheView());
        EXPECT_EQ(line->lineView()->borderColor(), canvascolors::lightGray());
    }
    relationship->setFocused(false);
    for (CanvasLine* line : relationship->lines()) {
        EXPECT_FALSE(line->lineView()->isMouseOverTheView());
        EXPECT_EQ(line->lineView()->borderColor(), line->lineView()->backgroundColor());
    }
}

TEST(CanvasRelationshipTests, RemovedFromTheCanvasItKeepsItsSegments) {
    CanvasView canvas;
    canvas.setFrame(QRectF(0, 0, 600, 600));
    auto* source = new CanvasObject();
    auto* target = new CanvasObject();
    canvas.addObject(source);
    canvas.addObject(target);
    const auto relationship = upAcrossUpRelationship();
    relationship->setSource(source);
    relationship->setTarget(target);
    source->addRelationshipOut(relationship);
    // Adding the same relationship twice keeps one entry.
    source->addRelationshipOut(relationship);
    target->addRelationshipIn(relationship);
    EXPECT_EQ(source->relationshipOut().size(), 1u);
    canvas.showTemporaryRelationships({relationship});
    // Clearing the temporary relationships also takes them out of the source's list, so a
    // relationship that is to stay must be listed again, as happens next.
    canvas.removeTemporaryRelationships();
    EXPECT_TRUE(source->relationshipOut().empty());

    source->addRelationshipOut(relationship);
    target->addRelationshipIn(relationship);
    // Removal detaches the widgets from the canvas and clears the entries at both boxes, but the
    // relationship still holds its segments, so whoever keeps the shared pointer can go on reading
    // them.
    relationship->removeFromCanvas();
    EXPECT_EQ(relationship->lines().size(), 3u);
    for (CanvasLine* line : relationship->lines()) {
        EXPECT_EQ(line->parentWidget(), nullptr);
    }
    EXPECT_TRUE(source->relationshipOut().empty());
    EXPECT_TRUE(target->relationshipIn().empty());
}

TEST(CanvasRelationshipTests, HiddenRelationshipsFollowTheBoxFocusAndLists) {
    CanvasView canvas;
    canvas.setFrame(QRectF(0, 0, 600, 600));
    auto* box = new CanvasObject();
    canvas.addObject(box);
    box->setShowRelationship(false);
    const auto relationship = upAcrossUpRelationship();
    box->setFocused(true);
    box->addRelationshipOut(relationship);
    // Adding shows the list by showRelationship alone, even while focused.
    EXPECT_FALSE(relationship->showLine());
    EXPECT_TRUE(relationship->lines()[0]->isSegmentHidden());
    // The box is focused already, yet setting it again is not skipped: it applies visibility anew
    // and now shows the line.
    box->setFocused(true);
    EXPECT_TRUE(relationship->showLine());
    EXPECT_FALSE(relationship->lines()[0]->isSegmentHidden());
    // The relationship passed in is not in the list, but the call still refreshes visibility by
    // showRelationship alone and so hides the listed one.
    box->removeRelationship(CanvasRelationship::create().get());
    EXPECT_FALSE(relationship->showLine());
}

} // namespace
} // namespace quillmar
