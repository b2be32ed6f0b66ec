/*
 * Finds right-angled connector routes between a box and a point or another box. For each side of
 * the source, candidates gathers the few shapes that routes can build; reroute and preview then
 * filter these against obstacles and take the shortest. Nothing is searched step by step, so a
 * route around several boxes is found only if one of the fixed shapes happens to clear them. The
 * router holds just the canvas scaling factor, and boxes, obstacles and existing chains are passed
 * in on each call. Candidate order matters throughout, because the stable sort lets the earlier of
 * two equally long routes win.
 */
#include "canvas/RelationshipRouter.h"

#include "canvas/BoxGeometry.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace quillmar {

RelationshipRouter::RelationshipRouter(double canvasScalingFactor)
    : scalingFactor_(canvasScalingFactor) {}

// Forward means toward larger coordinates, and y grows upward on this canvas, so up and right are
// the forward directions while down and left are not.
std::vector<SegmentChain> RelationshipRouter::routesUp(std::int64_t step, QPointF start,
                                                       QPointF end) const {
    return routes(true, true, step, start, end);
}

std::vector<SegmentChain> RelationshipRouter::routesDown(std::int64_t step, QPointF start,
                                                         QPointF end) const {
    return routes(true, false, step, start, end);
}

std::vector<SegmentChain> RelationshipRouter::routesLeft(std::int64_t step, QPointF start,
                                                         QPointF end) const {
    return routes(false, false, step, start, end);
}

std::vector<SegmentChain> RelationshipRouter::routesRight(std::int64_t step, QPointF start,
                                                          QPointF end) const {
    return routes(false, true, step, start, end);
}

// The straight route needs the end straight ahead. Otherwise the Z route goes
// half way, crosses and goes on; the L route goes all the way and crosses; the
// U route leaves by one unit (or climbs one unit past an end ahead), crosses
// and comes back, so it also reaches ends behind the start.
std::vector<SegmentChain> RelationshipRouter::routes(bool leavesVertically, bool leavesForward,
                                                     std::int64_t step, QPointF start,
                                                     QPointF end) const {
    // Distances are counted in whole steps and the remainder is dropped: 59 points at a step of 20
    // count as 2. A route therefore reaches the end exactly only when both points lie whole steps
    // apart, which is why callers snap the end first.
    const std::int64_t nx = std::abs(truncated(start.x() - end.x()) / step);
    const std::int64_t ny = std::abs(truncated(start.y() - end.y()) / step);
    const std::int64_t leaving = leavesVertically ? ny : nx;
    const std::int64_t across = leavesVertically ? nx : ny;
    const double startAlong = leavesVertically ? start.y() : start.x();
    const double endAlong = leavesVertically ? end.y() : end.x();
    const bool endAhead = leavesForward ? endAlong > startAlong : endAlong < startAlong;
    const bool endAheadOrLevel = endAhead || endAlong == startAlong;
    const bool acrossForward = leavesVertically ? start.x() < end.x() : start.y() < end.y();
    const LineOrientation leavingAxis =
        leavesVertically ? LineOrientation::vertical : LineOrientation::horizontal;
    const LineOrientation acrossAxis =
        leavesVertically ? LineOrientation::horizontal : LineOrientation::vertical;

    struct Leg {
        LineOrientation orientation;
        std::int64_t units;
        bool direction;
    };
    // Each leg starts at the end point the previous segment reports after snapping, so the chain
    // stays connected.
    const auto build = [&](std::initializer_list<Leg> legs) {
        SegmentChain chain;
        QPointF from = start;
        for (const Leg& leg : legs) {
            ConnectorSegment segment(leg.orientation, scalingFactor_);
            segment.layoutFromUnits();
            segment.place(from, static_cast<double>(leg.units * step), leg.direction);
            from = segment.endPoint();
            chain.push_back(segment);
        }
        return chain;
    };

    std::vector<SegmentChain> result;
    // With no sideways distance there is only the straight route; an end directly behind this side
    // yields an empty result, leaving it to the other sides.
    if (across == 0) {
        if (leaving >= 1 && endAheadOrLevel) {
            result.push_back(build({{leavingAxis, leaving, leavesForward}}));
        }
        return result;
    }
    // Two units are needed so that both halves are at least one long. An odd distance gives the
    // extra unit to the last leg: 5 splits into 2 and 3.
    if (leaving >= 2 && endAheadOrLevel) {
        result.push_back(build({{leavingAxis, leaving / 2, leavesForward},
                                {acrossAxis, across, acrossForward},
                                {leavingAxis, leaving - leaving / 2, leavesForward}}));
    }
    // The last leg undoes the overshoot. For an end 3 units ahead, out is 4 and the way back 3 - 4
    // + 2 = 1; for an end 3 units behind, out is 1 and the way back 4.
    const std::int64_t out = endAhead ? leaving + 1 : 1;
    result.push_back(build({{leavingAxis, out, leavesForward},
                            {acrossAxis, across, acrossForward},
                            {leavingAxis, leaving - out + 2, !leavesForward}}));
    // This covers the same number of units as the Z route, so being added after it makes the Z
    // route win the tie when both exist.
    if (leaving >= 1 && endAheadOrLevel) {
        result.push_back(
            build({{leavingAxis, leaving, leavesForward}, {acrossAxis, across, acrossForward}}));
    }
    return result;
}

// Each side contributes at most three routes, so there are at most twelve. The start points are
// snapped with the source's own scaling factor, while the step is the canvas's.
std::vector<SegmentChain> RelationshipRouter::candidates(const RoutingBox& source,
                                                         QPointF end) const {
    const std::int64_t step = gridUnit(scalingFactor_);
    const auto [top, bottom, left, right] =
        snappedSideMidpoints(source.frame, source.scalingFactor);
    // Joined in the order bottom, top, left, right: the tie-break of equal
    // lengths.
    std::vector<SegmentChain> result = routesDown(step, bottom, end);
    const auto append = [&result](std::vector<SegmentChain> routes) {
        std::move(routes.begin(), routes.end(), std::back_inserter(result));
    };
    append(routesUp(step, top, end));
    append(routesLeft(step, left, end));
    append(routesRight(step, right, end));
    return result;
}

// A route fails if it crosses a box or shares its endpoints with a chain already leaving one,
// which keeps two relationships from joining the same two points. With no obstacles every route is
// valid.
bool RelationshipRouter::isValid(const SegmentChain& route,
                                 const std::vector<RoutingObstacle>& obstacles) {
    for (const RoutingObstacle& obstacle : obstacles) {
        if (chainIntersects(route, obstacle.frame)) {
            return false;
        }
        for (const SegmentChain& other : obstacle.outgoing) {
            if (chainsHaveSameEndpoints(route, other)) {
                return false;
            }
        }
    }
    return true;
}

void RelationshipRouter::sortByLength(std::vector<SegmentChain>& routes) {
    std::stable_sort(routes.begin(), routes.end(),
                     [](const SegmentChain& a, const SegmentChain& b) {
                         return chainLength(a) < chainLength(b);
                     });
}

// The midpoints are snapped a second time because routes are measured in canvas units, while the
// target may use another scaling factor.
std::array<QPointF, 4> RelationshipRouter::targetEndPoints(const RoutingBox& target) const {
    std::array<QPointF, 4> points = snappedSideMidpoints(target.frame, target.scalingFactor);
    for (QPointF& point : points) {
        point = snapToGrid(point, scalingFactor_);
    }
    return points;
}

std::optional<SegmentChain>
RelationshipRouter::reroute(const RoutingBox& source, const RoutingBox& target,
                            const SegmentChain& current,
                            const std::vector<RoutingObstacle>& obstacles) const {
    // Routes to all four target sides compete in one list, so the new route may attach to a
    // different side than the current one.
    std::vector<SegmentChain> valid;
    for (QPointF end : targetEndPoints(target)) {
        for (SegmentChain& candidate : candidates(source, end)) {
            if (isValid(candidate, obstacles)) {
                valid.push_back(std::move(candidate));
            }
        }
    }
    sortByLength(valid);
    if (valid.empty()) {
        return std::nullopt;
    }
    const bool shorter = chainLength(valid.front()) < chainLength(current);
    // The obstacles must leave out the relationship being rerouted; otherwise current would match
    // its own endpoints and always count as blocked.
    const bool blocked = !isValid(current, obstacles);
    // An equally long route does not replace a valid chain of several segments, which avoids
    // needless changes. A single segment is replaced by the best valid route even if that is no
    // shorter.
    if (shorter || blocked || current.size() == 1) {
        return std::move(valid.front());
    }
    return std::nullopt;
}

std::optional<ConnectionPreview>
RelationshipRouter::preview(const RoutingBox& source, const std::optional<RoutingBox>& target,
                            QPointF dragPoint,
                            const std::vector<RoutingObstacle>& obstacles) const {
    const QPointF end = snapToGrid(dragPoint, scalingFactor_);
    // Over empty canvas the obstacles are ignored, so the preview may cross boxes. There can still
    // be no route, for instance when the point is the middle of the source box and thus straight
    // behind all four sides.
    if (!target) {
        std::vector<SegmentChain> all = candidates(source, end);
        sortByLength(all);
        if (all.empty()) {
            return std::nullopt;
        }
        return ConnectionPreview{ConnectionPreview::Kind::freePoint, {std::move(all.front())}};
    }

    std::array<QPointF, 4> sides = snappedSideMidpoints(target->frame, target->scalingFactor);
    // Sides are ranked by distance to the drag point before being snapped to the canvas grid, so
    // the snapping cannot alter their order.
    std::stable_sort(sides.begin(), sides.end(),
                     [end](QPointF a, QPointF b) { return isNearer(a, b, end); });
    for (QPointF& side : sides) {
        side = snapToGrid(side, scalingFactor_);
    }

    // Holds the shortest valid route for each side, nearest side first, and skips sides without
    // one. The first entry thus belongs to the nearest reachable side, even if a later entry is
    // shorter.
    ConnectionPreview winners{ConnectionPreview::Kind::sides, {}};
    for (QPointF side : sides) {
        std::vector<SegmentChain> valid;
        for (SegmentChain& candidate : candidates(source, side)) {
            if (isValid(candidate, obstacles)) {
                valid.push_back(std::move(candidate));
            }
        }
        sortByLength(valid);
        if (!valid.empty()) {
            winners.routes.push_back(std::move(valid.front()));
        }
    }
    if (!winners.routes.empty()) {
        return winners;
    }

    // When every side is blocked, only crossing the target itself still rules a route out; other
    // boxes and duplicate endpoints are accepted. The nearest side with such a route ends the
    // search, so farther sides are not compared for length.
    for (QPointF side : sides) {
        std::vector<SegmentChain> clear;
        for (SegmentChain& candidate : candidates(source, side)) {
            if (!chainIntersects(candidate, target->frame)) {
                clear.push_back(std::move(candidate));
            }
        }
        if (!clear.empty()) {
            sortByLength(clear);
            return ConnectionPreview{ConnectionPreview::Kind::fallback, {std::move(clear.front())}};
        }
    }
    return std::nullopt;
}

} // namespace quillmar
