#pragma once

#include "canvas/SegmentChain.h"

#include <array>
#include <optional>
#include <vector>

namespace quillmar {

// A box as the routing sees it.
struct RoutingBox {
    QRectF frame;
    double scalingFactor = defaultScalingFactor;
};

// A box of the canvas that routes must avoid, with the routes of the
// relationships that leave it (a new route must not repeat their end points).
struct RoutingObstacle {
    QRectF frame;
    std::vector<SegmentChain> outgoing;
};

// The preview of a connection being dragged.
struct ConnectionPreview {
    enum class Kind {
        // To a free point: the one shortest route, boxes ignored.
        freePoint,
        // To a box: the best valid route to each side, nearest side first; the
        // first is the primary route, the rest are alternatives.
        sides,
        // To a box whose sides have no valid route: the shortest route that
        // does not pass through the target.
        fallback,
    };
    Kind kind = Kind::freePoint;
    std::vector<SegmentChain> routes;
};

// Lays routes of one to three axis-parallel segments between boxes on the
// canvas grid. A route leaves a side midpoint of the source and ends at a side
// midpoint of the target or at the drag point. Candidates are generated in a
// fixed order (end points top, bottom, left, right; from the source's bottom,
// top, left and right; Z, U, L routes), filtered, and the shortest wins with
// the generation order as tie-break. Keeps no state between calls.
class RelationshipRouter {
public:
    explicit RelationshipRouter(double canvasScalingFactor);

    // Routes leaving start in one direction toward end, in the order Z, U, L
    // (or the one straight route). step is the grid unit, at least 1.
    std::vector<SegmentChain> routesUp(std::int64_t step, QPointF start, QPointF end) const;
    std::vector<SegmentChain> routesDown(std::int64_t step, QPointF start, QPointF end) const;
    std::vector<SegmentChain> routesLeft(std::int64_t step, QPointF start, QPointF end) const;
    std::vector<SegmentChain> routesRight(std::int64_t step, QPointF start, QPointF end) const;

    // Every route from the source's sides to end.
    std::vector<SegmentChain> candidates(const RoutingBox& source, QPointF end) const;

    // A route is valid when it passes through no obstacle and shares its end
    // points with none of their outgoing routes.
    static bool isValid(const SegmentChain& route, const std::vector<RoutingObstacle>& obstacles);
    // Shortest first; equal lengths keep their order.
    static void sortByLength(std::vector<SegmentChain>& routes);

    // A better route for current between source and target, or none to keep
    // it. obstacles are every box of the canvas with its outgoing routes,
    // current's own left out. current is replaced when the best valid route is
    // shorter, when current passes through a box or repeats the end points of
    // another relationship, or when it is a single segment.
    std::optional<SegmentChain> reroute(const RoutingBox& source, const RoutingBox& target,
                                        const SegmentChain& current,
                                        const std::vector<RoutingObstacle>& obstacles) const;

    // The preview from source to the drag point (canvas coordinates), over
    // target when there is one; none when nothing can be shown, so the shown
    // preview stays.
    std::optional<ConnectionPreview> preview(const RoutingBox& source,
                                             const std::optional<RoutingBox>& target,
                                             QPointF dragPoint,
                                             const std::vector<RoutingObstacle>& obstacles) const;

private:
    std::vector<SegmentChain> routes(bool leavesVertically, bool leavesForward, std::int64_t step,
                                     QPointF start, QPointF end) const;
    std::array<QPointF, 4> targetEndPoints(const RoutingBox& target) const;

    double scalingFactor_;
};

} // namespace quillmar
