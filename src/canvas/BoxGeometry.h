#pragma once

#include "canvas/CanvasGrid.h"

#include <QSizeF>
#include <array>

namespace quillmar {

// The part of a box under the pointer or being dragged.
enum class CornerBorderPosition {
    topLeft,
    topRight,
    bottomRight,
    bottomLeft,
    top,
    left,
    right,
    bottom,
    createConnectionPoint,
    none,
    move,
};

// The hit zone of a point in a box's own (unflipped) coordinates. The
// connection handles are 15 points deep and long at the middle of each side,
// the resize borders 5 points deep; neither scales with the zoom.
CornerBorderPosition boxCornerBorderPosition(QPointF point, QSizeF size, bool locked,
                                             bool canCreateConnection);

// The frame a drag step asks for, and which edges it keeps.
struct BoxFrameRequest {
    QRectF frame;
    bool keepMaxX = false;
    bool keepMaxY = false;
};

// One drag step grabbed at zone: delta is the pointer's offset from the grab
// point in the box's current coordinates, sizeAtGrab the size when grabbed.
BoxFrameRequest boxDraggedFrame(CornerBorderPosition zone, const QRectF& frame, QPointF delta,
                                QSizeF sizeAtGrab);

// The snapped frame of a box (the segment rule), but never narrower than
// minWUnit or lower than minHUnit units: a too small side keeps the current
// origin and takes the minimum.
GridRect boxGridFrame(const BoxFrameRequest& request, const GridRect& current, std::int64_t unit,
                      int minWUnit, int minHUnit);

// The side midpoints top, bottom, left, right of a frame, snapped to the grid
// of the scaling factor.
std::array<QPointF, 4> snappedSideMidpoints(const QRectF& frame, double scalingFactor);

} // namespace quillmar
