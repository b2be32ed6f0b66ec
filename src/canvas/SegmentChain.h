#pragma once

#include "canvas/ConnectorSegment.h"

#include <cstddef>
#include <vector>

namespace quillmar {

// A relationship's route: segments from the source end to the target end.
using SegmentChain = std::vector<ConnectorSegment>;

// The place of segment index in a chain of count: the first is start, the
// last of two or more is end, the rest middle.
LinePosition linePositionAt(std::size_t index, std::size_t count);

// Re-joins the segments after index: each in turn starts again where its
// predecessor ends, keeping its own far end along its axis, until one already
// starts there (in whole points). Out-of-range indexes change nothing.
void alignSegmentsAfter(SegmentChain& chain, std::size_t index);
// Re-joins the segments before index: each in turn is stretched to where its
// successor starts, until one already ends there.
void alignSegmentsBefore(SegmentChain& chain, std::size_t index);

// Some segment's line passes through the frame.
bool chainIntersects(const SegmentChain& chain, const QRectF& frame);
// Both chains run between the same two points (exactly), in either direction;
// a chain without segments matches nothing.
bool chainsHaveSameEndpoints(const SegmentChain& a, const SegmentChain& b);
// The sum of the segments' lengths in whole points.
std::int64_t chainLength(const SegmentChain& chain);

} // namespace quillmar
