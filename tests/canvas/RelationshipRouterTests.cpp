/*
 * Checks how connector routes of horizontal and vertical segments are generated, replaced and
 * previewed between two boxes. The first tests call the direction generators with bare points; the
 * later ones go through reroute and preview, where obstacles() supplies the frames to avoid and
 * the routes already leaving the source. Routes are mostly compared by their corner points through
 * corners(), in coordinates where up means growing y. Each test makes its own router, and what the
 * tests share is constant.
 */
#include "canvas/RelationshipRouter.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

// A route as the points it passes: start, then every segment's end.
std::vector<QPointF> corners(const SegmentChain& route) {
    // Reads the front segment before the loop, so the route must not be empty. A route of n
    // segments gives n + 1 points.
    std::vector<QPointF> points{route.front().startPoint()};
    for (const ConnectorSegment& segment : route) {
        points.push_back(segment.endPoint());
    }
    return points;
}

using Points = std::vector<QPointF>;

TEST(RelationshipRouterTests, GeneratorsBuildZUAndLRoutesInOrder) {
    const RelationshipRouter router(100);
    const QPointF s(0, 0);
    const QPointF e(90, 90);
    struct Case {
        const char* name;
        std::vector<SegmentChain> routes;
        std::vector<Points> expected;
    };
    // With a first leg of 30, up and right each give a Z that turns at 30, a U that overshoots the
    // end to 90 + 30 = 120 and comes back, and an L. Down and left start away from the end, so
    // only the U through -30 remains.
    const Case cases[] = {
        {"up",
         router.routesUp(30, s, e),
         {{s, {0, 30}, {90, 30}, {90, 90}},
          {s, {0, 120}, {90, 120}, {90, 90}},
          {s, {0, 90}, {90, 90}}}},
        {"down", router.routesDown(30, s, e), {{s, {0, -30}, {90, -30}, {90, 90}}}},
        {"left", router.routesLeft(30, s, e), {{s, {-30, 0}, {-30, 90}, {90, 90}}}},
        {"right",
         router.routesRight(30, s, e),
         {{s, {30, 0}, {30, 90}, {90, 90}},
          {s, {120, 0}, {120, 90}, {90, 90}},
          {s, {90, 0}, {90, 90}}}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.routes.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < c.routes.size(); ++i) {
            EXPECT_EQ(corners(c.routes[i]), c.expected[i]) << c.name << " route " << i;
        }
    }
    const auto up = router.routesUp(30, s, e);
    // The Z is 30 + 90 + 60, the U 120 + 90 + 30 and the L 90 + 90, so length alone cannot choose
    // between the Z and the L.
    EXPECT_EQ(chainLength(up[0]), 180);
    EXPECT_EQ(chainLength(up[1]), 240);
    EXPECT_EQ(chainLength(up[2]), 180);
}

// An end straight above needs one segment. An end straight below, or on the start itself, gives no
// upward route, and a level end leaves only the U: 30 up, 90 across, 30 down.
TEST(RelationshipRouterTests, StraightAndLevelEnds) {
    const RelationshipRouter router(100);
    const auto above = router.routesUp(30, QPointF(0, 0), QPointF(0, 60));
    ASSERT_EQ(above.size(), 1u);
    EXPECT_EQ(corners(above[0]), (Points{{0, 0}, {0, 60}}));
    EXPECT_TRUE(router.routesUp(30, QPointF(0, 0), QPointF(0, -60)).empty());
    EXPECT_TRUE(router.routesUp(30, QPointF(0, 0), QPointF(0, 0)).empty());
    const auto level = router.routesUp(30, QPointF(0, 0), QPointF(90, 0));
    ASSERT_EQ(level.size(), 1u);
    EXPECT_EQ(corners(level[0]), (Points{{0, 0}, {0, 30}, {90, 30}, {90, 0}}));
}

// Two boxes of 360 × 180: S at (0, 0), T at (600, 0); S's right midpoint is
// (360, 90) and T's left midpoint (600, 90).
const RoutingBox sourceBox{QRectF(0, 0, 360, 180)};
const RoutingBox targetBox{QRectF(600, 0, 360, 180)};

// The source comes first, with the routes that already leave it; the target has none.
std::vector<RoutingObstacle> obstacles(std::vector<SegmentChain> sourceOutgoing = {}) {
    return {{sourceBox.frame, std::move(sourceOutgoing)}, {targetBox.frame, {}}};
}

// Spans the whole gap between the facing sides: 360 + 240 = 600, the target's left edge.
SegmentChain straightRight() {
    ConnectorSegment segment(LineOrientation::horizontal);
    segment.place(QPointF(360, 90), 240, true);
    return {segment};
}

TEST(RelationshipRouterTests, RerouteReplacesASingleSegmentEvenByAnEqualRoute) {
    const RelationshipRouter router(100);
    const auto best = router.reroute(sourceBox, targetBox, straightRight(), obstacles());
    ASSERT_TRUE(best);
    EXPECT_EQ(corners(*best), (Points{{360, 90}, {600, 90}}));
}

TEST(RelationshipRouterTests, RerouteKeepsAValidRouteThatIsNoLonger) {
    const RelationshipRouter router(100);
    // Right 120, up 0 is impossible; a Z of the same length as the straight one.
    SegmentChain z;
    for (auto [orientation, length] :
         {std::pair{LineOrientation::horizontal, 120}, std::pair{LineOrientation::vertical, 0},
          std::pair{LineOrientation::horizontal, 120}}) {
        // The middle segment has length 0, so the three run 120 + 0 + 120 = 240 and end at (600,
        // 90). Having three segments keeps this route out of the single-segment case tested above.
        ConnectorSegment segment(orientation);
        segment.place(z.empty() ? QPointF(360, 90) : z.back().endPoint(), length, true);
        z.push_back(segment);
    }
    EXPECT_FALSE(router.reroute(sourceBox, targetBox, z, obstacles()));
    // A longer route through the target is replaced.
    SegmentChain through = straightRight();
    // Ends at 360 + 300 = 660, which is 60 inside the target.
    through[0].place(QPointF(360, 90), 300, true);
    EXPECT_TRUE(router.reroute(sourceBox, targetBox, through, obstacles()));
}

TEST(RelationshipRouterTests, RoutesAvoidBoxesAndTheEndsOfOtherRelationships) {
    const RelationshipRouter router(100);
    // With the straight route taken by another relationship, the best is longer.
    const auto best =
        router.reroute(sourceBox, targetBox, straightRight(), obstacles({straightRight()}));
    ASSERT_TRUE(best);
    EXPECT_GT(chainLength(*best), 240);
    EXPECT_FALSE(chainsHaveSameEndpoints(*best, straightRight()));
    // A box in the way is avoided too.
    std::vector<RoutingObstacle> blocked = obstacles();
    // Covers x 420 to 540 and y 60 to 120, so the straight line at y 90 would run through it.
    blocked.push_back({QRectF(420, 60, 120, 60), {}});
    const auto around = router.reroute(sourceBox, targetBox, straightRight(), blocked);
    ASSERT_TRUE(around);
    EXPECT_TRUE(RelationshipRouter::isValid(*around, blocked));
}

TEST(RelationshipRouterTests, PreviewToAFreePointMayCrossBoxes) {
    const RelationshipRouter router(100);
    // The straight line at y 90 passes through the target, x 600 to 960, and is still offered. The
    // route ends at (990, 90), near the pointer at (1000, 95) but not on it.
    const auto preview = router.preview(sourceBox, std::nullopt, QPointF(1000, 95), obstacles());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->kind, ConnectionPreview::Kind::freePoint);
    ASSERT_EQ(preview->routes.size(), 1u);
    EXPECT_EQ(corners(preview->routes[0]), (Points{{360, 90}, {990, 90}}));
}

TEST(RelationshipRouterTests, PreviewToABoxListsTheNearestSideFirst) {
    const RelationshipRouter router(100);
    const auto preview = router.preview(sourceBox, targetBox, QPointF(610, 100), obstacles());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->kind, ConnectionPreview::Kind::sides);
    ASSERT_FALSE(preview->routes.empty());
    EXPECT_EQ(corners(preview->routes[0]), (Points{{360, 90}, {600, 90}}));
    for (const SegmentChain& route : preview->routes) {
        EXPECT_TRUE(RelationshipRouter::isValid(route, obstacles()));
    }
    // Equally near the top and bottom midpoints: the top wins.
    const RoutingBox tall{QRectF(600, 0, 360, 180)};
    // The pointer is at the box's centre, 90 from the top and bottom midpoints and 180 from the
    // left and right ones. The top midpoint is (780, 180) because y grows upwards.
    const auto tie = router.preview(sourceBox, tall, QPointF(780, 90), obstacles());
    ASSERT_TRUE(tie);
    EXPECT_EQ(tie->routes[0].back().endPoint(), QPointF(780, 180));
}

TEST(RelationshipRouterTests, PreviewFallsBackToRoutesClearOfTheTarget) {
    const RelationshipRouter router(100);
    // A wall box around the target makes every side route invalid.
    std::vector<RoutingObstacle> walled = obstacles();
    // Reaches from -3000 to 3000 both ways and so contains both boxes: a route leaving the source
    // is inside it from its first point.
    walled.push_back({QRectF(-3000, -3000, 6000, 6000), {}});
    const auto preview = router.preview(sourceBox, targetBox, QPointF(610, 100), walled);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->kind, ConnectionPreview::Kind::fallback);
    ASSERT_EQ(preview->routes.size(), 1u);
    EXPECT_FALSE(chainIntersects(preview->routes[0], targetBox.frame));
}

} // namespace
} // namespace quillmar
