/*
 * Joins the segments of a route again after one of them has changed, and answers questions about
 * whole routes. The two align functions walk outward from the changed segment and stop at the
 * first joint that already matches, so they count on the joints beyond it being intact.
 */
#include "canvas/SegmentChain.h"

#include <cmath>

namespace quillmar {

LinePosition linePositionAt(std::size_t index, std::size_t count) {
    if (index == 0) {
        return LinePosition::start;
    }
    return index + 1 == count ? LinePosition::end : LinePosition::middle;
}

void alignSegmentsAfter(SegmentChain& chain, std::size_t index) {
    for (std::size_t i = index; i + 1 < chain.size(); ++i) {
        ConnectorSegment& next = chain[i + 1];
        const QPointF from = chain[i].endPoint();
        if (pointsMatch(next.startPoint(), from)) {
            return;
        }
        const QPointF farEnd = next.endPoint();
        // Only the far end's coordinate along the axis is kept; the other comes from the joint. A
        // horizontal segment from (0, 0) to (10, 0) whose predecessor now ends at (4, 3) gets
        // length 6 toward larger x.
        if (next.orientation() == LineOrientation::horizontal) {
            next.place(from, std::abs(farEnd.x() - from.x()), from.x() < farEnd.x());
        } else {
            next.place(from, std::abs(farEnd.y() - from.y()), from.y() < farEnd.y());
        }
    }
}

void alignSegmentsBefore(SegmentChain& chain, std::size_t index) {
    // The index is unsigned, so the loop ends at 1 and cannot count below zero.
    for (std::size_t i = index; i >= 1 && i < chain.size(); --i) {
        ConnectorSegment& previous = chain[i - 1];
        const QPointF to = chain[i].startPoint();
        if (pointsMatch(previous.endPoint(), to)) {
            return;
        }
        previous.stretch(to);
    }
}

bool chainIntersects(const SegmentChain& chain, const QRectF& frame) {
    for (const ConnectorSegment& segment : chain) {
        if (segment.intersects(frame)) {
            return true;
        }
    }
    return false;
}

bool chainsHaveSameEndpoints(const SegmentChain& a, const SegmentChain& b) {
    if (a.empty() || b.empty()) {
        return false;
    }
    const QPointF a1 = a.front().startPoint();
    const QPointF a2 = a.back().endPoint();
    const QPointF b1 = b.front().startPoint();
    const QPointF b2 = b.back().endPoint();
    return (a1 == b1 && a2 == b2) || (a1 == b2 && a2 == b1);
}

std::int64_t chainLength(const SegmentChain& chain) {
    std::int64_t total = 0;
    for (const ConnectorSegment& segment : chain) {
        total += segment.length();
    }
    return total;
}

} // namespace quillmar
