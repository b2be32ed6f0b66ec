/*
 * Checks the arithmetic under the canvas with plain values and no widgets: grid snapping, box hit
 * zones and resizing, single connector segments, and chains of segments. Coordinates grow upwards,
 * so a box's top has the larger y. The later groups build on the earlier ones: segment and box
 * frames are expected on the grid that the first tests pin down, and chains are built from placed
 * segments. The helpers horizontalFrom, verticalFrom and upAcrossUpChain supply those segments,
 * each chain piece starting where the last one ended.
 */
#include "canvas/BoxGeometry.h"
#include "canvas/CanvasGrid.h"
#include "canvas/ConnectorSegment.h"
#include "canvas/SegmentChain.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

// The unit is 30 points at zoom 100 and is cut, not rounded: zoom 33 gives 9.9 and so 9, zoom 105
// gives 31.5 and so 31. Only exactGridUnit keeps the fraction.
TEST(CanvasGridTests, GridUnitTruncatesTheZoomedUnit) {
    EXPECT_EQ(gridUnit(100), 30);
    EXPECT_EQ(gridUnit(50), 15);
    EXPECT_EQ(gridUnit(33), 9);
    EXPECT_EQ(gridUnit(105), 31);
    EXPECT_DOUBLE_EQ(exactGridUnit(105), 31.5);
}

// Zoom 3 gives 0.9, which would be cut to 0, so the unit has a floor of 1. With unit 1 snapping
// merely drops the fractions, towards zero: -3.2 becomes -3, not -4.
TEST(CanvasGridTests, TinyZoomSnapsToWholePointsInsteadOfDividingByZero) {
    EXPECT_EQ(gridUnit(3), 1);
    EXPECT_EQ(gridUnit(0), 1);
    EXPECT_EQ(snapToGrid(QPointF(44.7, -3.2), 2), QPointF(44, -3));
}

// A coordinate is first cut to a whole number, then split into a multiple of the unit and a
// remainder; only a positive remainder above half the unit moves it up. 46 leaves 16 over 30 and
// goes to 60, while 45 leaves exactly 15 and stays at 30. -50 leaves -20 and stays at -30, because
// negative remainders are dropped.
TEST(CanvasGridTests, SnapsToNearestMultipleWithHalfGoingDownAndNegativesTowardZero) {
    struct Case {
        const char* name;
        QPointF point;
        QPointF snapped;
    };
    const Case cases[] = {
        {"below half", QPointF(44, 46), QPointF(30, 60)},
        {"exact half and small negative", QPointF(45, -20), QPointF(30, 0)},
        {"negative beyond half", QPointF(-50, 15), QPointF(-30, 0)},
        {"negative remainder never rounds away", QPointF(-46, 0), QPointF(-30, 0)},
        {"fractions truncate first", QPointF(45.9, 75.99), QPointF(30, 60)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(snapToGrid(c.point, 100), c.snapped) << c.name;
    }
    // Zoom 50 has unit 15, whose half is 7.5: 8 goes up to 15 and 7 goes down to 0.
    EXPECT_EQ(snapToGrid(QPointF(8, 7), 50), QPointF(15, 0));
}

TEST(CanvasGridTests, NearnessIsStrictAndPointsMatchByWholePoints) {
    EXPECT_TRUE(isNearer(QPointF(0, 0), QPointF(10, 0), QPointF(4, 0)));
    // At 5 both candidates are equally far away, and a tie does not count as nearer.
    EXPECT_FALSE(isNearer(QPointF(0, 0), QPointF(10, 0), QPointF(5, 0)));
    EXPECT_TRUE(pointsMatch(QPointF(30.9, 60.2), QPointF(30, 60)));
    // Cutting goes towards zero, so -0.5 becomes 0 and differs from -1; rounding down would have
    // made the two match.
    EXPECT_FALSE(pointsMatch(QPointF(-0.5, 0), QPointF(-1, 0)));
}

// Points are relative to the box's lower left corner. A connection handle sits at the middle of
// each side and wins over the border there, as long as connections are allowed; with them off the
// same point falls back to border or body. The corners answer as corners even with connections on.
TEST(BoxGeometryTests, HitZonesOfABox) {
    struct Case {
        const char* name;
        QPointF point;
        bool connections;
        CornerBorderPosition zone;
    };
    // The right edge is at 360, so x 357 is on the border and x 355 is already body once the
    // handle is off. The last case lies exactly 7.5 from the middle height of 90, which is just
    // outside the handle.
    const Case cases[] = {
        {"right handle", QPointF(355, 90), true, CornerBorderPosition::createConnectionPoint},
        {"right handle off is body", QPointF(355, 90), false, CornerBorderPosition::move},
        {"right border", QPointF(357, 90), false, CornerBorderPosition::right},
        {"top handle", QPointF(180, 178), true, CornerBorderPosition::createConnectionPoint},
        {"top border", QPointF(180, 178), false, CornerBorderPosition::top},
        {"left handle", QPointF(10, 90), true, CornerBorderPosition::createConnectionPoint},
        {"bottom handle", QPointF(180, 10), true, CornerBorderPosition::createConnectionPoint},
        {"bottom left", QPointF(2, 2), true, CornerBorderPosition::bottomLeft},
        {"top left", QPointF(2, 178), true, CornerBorderPosition::topLeft},
        {"top right", QPointF(358, 178), true, CornerBorderPosition::topRight},
        {"bottom right", QPointF(358, 2), true, CornerBorderPosition::bottomRight},
        {"body", QPointF(180, 90), true, CornerBorderPosition::move},
        {"handle band is strict", QPointF(357, 97.5), true, CornerBorderPosition::right},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(boxCornerBorderPosition(c.point, QSizeF(360, 180), false, c.connections), c.zone)
            << c.name;
    }
    // The same corner point gave bottomLeft in the table; with the third argument true it gives
    // none.
    EXPECT_EQ(boxCornerBorderPosition(QPointF(2, 2), QSizeF(360, 180), true, true),
              CornerBorderPosition::none);
}

// The minimum is 12 × 6 units, so 360 × 180 at unit 30, which is exactly the size of the current
// frame. In the first request each value snaps by itself: 44 to 30, 46 to 60, 400 to 390 and 200
// to 210.
TEST(BoxGeometryTests, GridFrameSnapsAndKeepsTheMinimumSize) {
    const GridRect current{60, 60, 360, 180};
    EXPECT_EQ(boxGridFrame({QRectF(44, 46, 400, 200)}, current, 30, 12, 6),
              (GridRect{30, 60, 390, 210}));
    // The left edge dragged inwards past the minimum: x stays, width is the minimum.
    const BoxFrameRequest narrower =
        boxDraggedFrame(CornerBorderPosition::left, current.toRectF(), QPointF(40, 0), {});
    // Moving the edge by 40 would leave a width of 320, under the minimum. If x still followed the
    // pointer, the box would be pushed to the right instead of stopping.
    EXPECT_EQ(boxGridFrame(narrower, current, 30, 12, 6), (GridRect{60, 60, 360, 180}));
    // The left edge dragged outwards keeps the right edge.
    const BoxFrameRequest wider =
        boxDraggedFrame(CornerBorderPosition::left, current.toRectF(), QPointF(-40, 0), {});
    // The left edge goes to 20, which snaps to 30, and the width of 400 snaps to 390, so the right
    // edge stays at 30 + 390 = 420.
    EXPECT_EQ(boxGridFrame(wider, current, 30, 12, 6), (GridRect{30, 60, 390, 180}));
    // The top side takes the grab-time height plus the whole drag.
    const BoxFrameRequest taller = boxDraggedFrame(CornerBorderPosition::top, current.toRectF(),
                                                   QPointF(0, 46), QSizeF(360, 180));
    // 180 + 46 = 226 leaves 16 over 210 and therefore snaps up to 240.
    EXPECT_EQ(boxGridFrame(taller, current, 30, 12, 6), (GridRect{60, 60, 360, 240}));
    // The bottom-right corner keeps the top edge while the bottom moves down.
    const BoxFrameRequest corner = boxDraggedFrame(
        CornerBorderPosition::bottomRight, current.toRectF(), QPointF(30, -30), QSizeF(360, 180));
    // The bottom falls from 60 to 30 and the height grows by the same 30, so the top remains at
    // 240.
    EXPECT_EQ(boxGridFrame(corner, current, 30, 12, 6), (GridRect{60, 30, 390, 210}));
}

// Direction true runs towards larger x, false towards smaller x; the length is given without a
// sign.
ConnectorSegment horizontalFrom(QPointF start, double length, bool direction = true) {
    ConnectorSegment segment(LineOrientation::horizontal);
    segment.place(start, length, direction);
    return segment;
}

ConnectorSegment verticalFrom(QPointF start, double length, bool direction = true) {
    ConnectorSegment segment(LineOrientation::vertical);
    segment.place(start, length, direction);
    return segment;
}

// The frame is a band one unit wider than the line on every side. The line from (60, 90) to (180,
// 90) therefore gets x 30, y 60, width 120 + 60 and height 60, while lineRect is the bare line
// without thickness. A reversed line still has a frame with positive size: its start is just the
// upper end.
TEST(ConnectorSegmentTests, PlacedSegmentsHaveBandFramesAndEnds) {
    const ConnectorSegment right = horizontalFrom(QPointF(60, 90), 120);
    EXPECT_EQ(right.frame(), (GridRect{30, 60, 180, 60}));
    EXPECT_EQ(right.wUnit(), 6);
    EXPECT_EQ(right.hUnit(), 2);
    EXPECT_EQ(right.startPoint(), QPointF(60, 90));
    EXPECT_EQ(right.endPoint(), QPointF(180, 90));
    EXPECT_EQ(right.lineRect(), QRectF(60, 90, 120, 0));

    const ConnectorSegment down = verticalFrom(QPointF(60, 90), 60, false);
    EXPECT_EQ(down.frame(), (GridRect{30, 0, 60, 120}));
    EXPECT_EQ(down.startPoint(), QPointF(60, 90));
    EXPECT_EQ(down.endPoint(), QPointF(60, 30));
}

// Segments snap by the same half-goes-down rule as boxes but have no minimum size, so a width of
// 15 ends at 0.
TEST(ConnectorSegmentTests, SnapsFramesByTheSegmentRule) {
    ConnectorSegment segment;
    segment.setGridFrame(QRectF(45, 46, 15, 60), false, false);
    EXPECT_EQ(segment.frame(), (GridRect{30, 60, 0, 60}));
    segment.setGridFrame(QRectF(-46, 0, 60, 60), false, false);
    EXPECT_EQ(segment.frame().x, -30);

    // At zoom 105 the whole unit 31 is used, not 31.5: the margin takes 62 to 31 and the width is
    // 62 + 2 × 31 = 124.
    ConnectorSegment zoomed(LineOrientation::horizontal, 105);
    zoomed.place(QPointF(62, 62), 62, true);
    EXPECT_EQ(zoomed.frame(), (GridRect{31, 31, 124, 62}));
}

// Stretching keeps the start's coordinate along the line and takes the cross coordinate from the
// target. Here x stays 60 and y becomes 150, which leaves no length, only the two margins of 30.
// The direction of such an empty line is false, and where both ends coincide the hit test answers
// head.
TEST(ConnectorSegmentTests, StretchToAPointLevelWithTheStartGivesAnEmptyLine) {
    ConnectorSegment segment = horizontalFrom(QPointF(60, 90), 120);
    segment.stretch(QPointF(60, 150));
    EXPECT_EQ(segment.frame(), (GridRect{30, 120, 60, 60}));
    EXPECT_FALSE(segment.direction());
    EXPECT_EQ(segment.length(), 0);
    EXPECT_EQ(segment.cornerBorderPosition(QPointF(30, 30), false), LineCornerBorderPosition::head);

    // The target lies below the start, so the upward line turns round: y 90 is kept, x moves to
    // 120 and the end drops to 0.
    ConnectorSegment back = verticalFrom(QPointF(60, 90), 60);
    back.stretch(QPointF(120, 0));
    EXPECT_EQ(back.startPoint(), QPointF(120, 90));
    EXPECT_EQ(back.endPoint(), QPointF(120, 0));
}

TEST(ConnectorSegmentTests, HitZonesOfASegment) {
    // A horizontal line of 240 points: the band is 300 × 60, the line at y 30.
    const ConnectorSegment segment = horizontalFrom(QPointF(60, 90), 240);
    struct Case {
        const char* name;
        QPointF point;
        LineCornerBorderPosition zone;
    };
    // Points are relative to the band, where the line runs from x 30 to x 270. The limit of 10
    // points is exclusive: y 40 is no longer body, and x 40 is too far from the head yet not far
    // enough along to be body.
    const Case cases[] = {
        {"head", QPointF(30, 30), LineCornerBorderPosition::head},
        {"tail", QPointF(270, 35), LineCornerBorderPosition::tail},
        {"body", QPointF(150, 25), LineCornerBorderPosition::midle},
        {"exactly 10 beside the line", QPointF(150, 40), LineCornerBorderPosition::none},
        {"exactly u + 10 from the lower end", QPointF(40, 30), LineCornerBorderPosition::none},
        {"beyond the ends", QPointF(5, 30), LineCornerBorderPosition::none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(segment.cornerBorderPosition(c.point, false), c.zone) << c.name;
    }
    EXPECT_EQ(segment.cornerBorderPosition(QPointF(150, 30), true), LineCornerBorderPosition::none);
}

// The body moves only across the line: the 50 along it is ignored, and y 60 + 35 = 95 snaps to 90.
// The head moves its own end and keeps the other: x 91 snaps to 90 and width 239 to 240, so the
// right edge stays at 330.
TEST(ConnectorSegmentTests, DragsFollowTheirZone) {
    const ConnectorSegment original = horizontalFrom(QPointF(60, 90), 240);
    ConnectorSegment body = original;
    body.drag(LineCornerBorderPosition::midle, QPointF(50, 35), {});
    EXPECT_EQ(body.frame(), (GridRect{30, 90, 300, 60}));
    ConnectorSegment head = original;
    head.drag(LineCornerBorderPosition::head, QPointF(61, 0), {});
    EXPECT_EQ(head.frame(), (GridRect{90, 60, 240, 60}));
    ConnectorSegment tail = original;
    // 300 - 400 = -100 snaps towards zero to -90. The width is not clamped, so callers can meet a
    // negative one.
    tail.drag(LineCornerBorderPosition::tail, QPointF(-400, 0), QSizeF(300, 60));
    EXPECT_EQ(tail.frame().width, -90); // no minimum length
    ConnectorSegment none = original;
    none.drag(LineCornerBorderPosition::none, QPointF(100, 100), {});
    EXPECT_EQ(none.frame(), original.frame());
}

// Along the line the overlap must be real, so a connector that merely ends on the edge is not a
// crossing; otherwise every attached connector would count as running through its own box. Across
// the line, lying on the edge is enough.
TEST(ConnectorSegmentTests, IntersectionNeedsTheLineToCrossNotTouch) {
    const QRectF box(60, 60, 360, 180);
    // Starts on the top edge and leaves upwards.
    EXPECT_FALSE(verticalFrom(QPointF(240, 240), 60).intersects(box));
    // Lies on the left edge with an overlapping extent.
    EXPECT_TRUE(verticalFrom(QPointF(60, 30), 60).intersects(box));
    // The first line runs from x 30 to 90 and passes the edge at 60; the second stops exactly at
    // 60.
    EXPECT_TRUE(horizontalFrom(QPointF(30, 150), 60).intersects(box));
    EXPECT_FALSE(horizontalFrom(QPointF(0, 150), 60).intersects(box));
}

// The top connection point is the middle of the top edge, (60 + 180, 240). Either end of the
// segment may sit there, so the second line attaches with its end. The third starts on the same
// edge but 30 points beside the middle.
TEST(ConnectorSegmentTests, AttachmentAcceptsAConnectionPointEnd) {
    const QRectF box(60, 60, 360, 180);
    EXPECT_TRUE(verticalFrom(QPointF(240, 240), 60).isAttached(box, 100));
    EXPECT_TRUE(verticalFrom(QPointF(240, 300), 60, false).isAttached(box, 100));
    EXPECT_FALSE(verticalFrom(QPointF(270, 240), 60).isAttached(box, 100));
}

// The frame is relative to the segment's own band, where the line begins at (30, 30). It is 4
// longer than the line, 8 across, and starts 2 before the line in the cross direction.
TEST(ConnectorSegmentTests, LineViewFrameWidensTheLineByTheStroke) {
    const ConnectorSegment segment = horizontalFrom(QPointF(60, 90), 120);
    EXPECT_EQ(segment.lineViewFrame(), QRectF(30, 28, 124, 8));
    const ConnectorSegment vertical = verticalFrom(QPointF(60, 90), 120);
    EXPECT_EQ(vertical.lineViewFrame(), QRectF(28, 30, 8, 124));
}

// Up 60, across 90, up 60 from (0, 0).
SegmentChain upAcrossUpChain() {
    SegmentChain chain{verticalFrom(QPointF(0, 0), 60)};
    chain.push_back(horizontalFrom(chain.back().endPoint(), 90));
    chain.push_back(verticalFrom(chain.back().endPoint(), 60));
    return chain;
}

// In a chain of one the only segment is the start, not the end.
TEST(SegmentChainTests, PositionsNumberTheChain) {
    EXPECT_EQ(linePositionAt(0, 1), LinePosition::start);
    EXPECT_EQ(linePositionAt(0, 3), LinePosition::start);
    EXPECT_EQ(linePositionAt(1, 3), LinePosition::middle);
    EXPECT_EQ(linePositionAt(2, 3), LinePosition::end);
}

// The middle piece rises from y 60 to 90. Aligning both ways stretches the neighbours to meet it:
// the first grows to 90 and the last shrinks to 30, with the outer ends untouched.
TEST(SegmentChainTests, MovingTheMiddleKeepsTheRouteEnds) {
    SegmentChain chain = upAcrossUpChain();
    chain[1].drag(LineCornerBorderPosition::midle, QPointF(0, 30), {});
    alignSegmentsAfter(chain, 1);
    alignSegmentsBefore(chain, 1);
    EXPECT_EQ(chain[0].length(), 90);
    EXPECT_EQ(chain[2].length(), 30);
    EXPECT_EQ(chain.front().startPoint(), QPointF(0, 0));
    EXPECT_EQ(chain.back().endPoint(), QPointF(90, 120));
}

// With no neighbour on the asked side, or an index beyond the chain, alignment leaves everything
// as it was.
TEST(SegmentChainTests, AlignmentStopsAtTheEndsAndAtTheFirstJoinedNeighbour) {
    const SegmentChain original = upAcrossUpChain();
    SegmentChain chain = original;
    alignSegmentsAfter(chain, 2);
    alignSegmentsBefore(chain, 0);
    alignSegmentsAfter(chain, 7);
    EXPECT_EQ(chain, original);

    // The first segment moved, the second still joined: the third stays broken.
    chain[2].drag(LineCornerBorderPosition::midle, QPointF(60, 0), {});
    // The gap is between the second and third segments. Alignment from index 0 finds the second
    // still joined and stops there, so it has to be called with the index of the segment that
    // moved.
    const SegmentChain broken = chain;
    alignSegmentsAfter(chain, 0);
    EXPECT_EQ(chain, broken);
}

// Endpoints compare without regard to direction: the reversed chain runs from (90, 120) back to
// (0, 0). An empty chain has no endpoints to share and a length of 0.
TEST(SegmentChainTests, EndpointsLengthAndIntersection) {
    const SegmentChain chain = upAcrossUpChain();
    SegmentChain reversed{verticalFrom(QPointF(90, 120), 60, false)};
    reversed.push_back(horizontalFrom(reversed.back().endPoint(), 90, false));
    reversed.push_back(verticalFrom(reversed.back().endPoint(), 60, false));
    EXPECT_TRUE(chainsHaveSameEndpoints(chain, reversed));
    EXPECT_FALSE(chainsHaveSameEndpoints(chain, {}));
    EXPECT_EQ(chainLength({}), 0);
    SegmentChain units{horizontalFrom(QPointF(0, 0), 60)};
    units.push_back(verticalFrom(units.back().endPoint(), 90));
    units.push_back(horizontalFrom(units.back().endPoint(), 30));
    EXPECT_EQ(chainLength(units), 180);
    // The middle piece at y 60 passes through the first rectangle; the second begins at x 120,
    // beyond the chain's last x of 90.
    EXPECT_TRUE(chainIntersects(chain, QRectF(30, 30, 30, 60)));
    EXPECT_FALSE(chainIntersects(chain, QRectF(120, 0, 60, 60)));
}

} // namespace
} // namespace quillmar
