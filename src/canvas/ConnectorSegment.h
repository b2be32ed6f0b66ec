#pragma once

#include "canvas/CanvasGrid.h"
#include "canvas/LineTypes.h"

#include <QSizeF>

namespace quillmar {

// The geometry of one axis-parallel connector segment, in canvas coordinates.
//
// The frame is a band around the line: it reaches one whole unit U beyond both
// ends and to either side, so a horizontal line from (x, y) of length L has the
// frame (x − U, y − U, L + 2U, 2U). Frames are whole points on the grid; the
// unit fields hold the last frame set divided by U. The start point is the end
// nearer the relationship's source: the lower-left end when direction is true.
class ConnectorSegment {
public:
    explicit ConnectorSegment(LineOrientation orientation = LineOrientation::horizontal,
                              double scalingFactor = defaultScalingFactor);

    LineOrientation orientation() const { return orientation_; }
    bool direction() const { return direction_; }
    double scalingFactor() const { return scalingFactor_; }
    void setScalingFactor(double scalingFactor) { scalingFactor_ = scalingFactor; }
    const GridRect& frame() const { return frame_; }
    std::int64_t xUnit() const { return xUnit_; }
    std::int64_t yUnit() const { return yUnit_; }
    std::int64_t wUnit() const { return wUnit_; }
    std::int64_t hUnit() const { return hUnit_; }
    std::int64_t unit() const { return gridUnit(scalingFactor_); }

    QPointF startPoint() const;
    QPointF endPoint() const;
    // The line as a rectangle of zero thickness.
    QRectF lineRect() const;
    // The line's length in whole points.
    std::int64_t length() const;

    // Lays the line from start, length points along the axis, toward larger
    // coordinates when direction is true.
    void place(QPointF start, double length, bool direction);
    // Keeps the start's axis coordinate, takes the point's cross coordinate
    // and reaches the point's axis coordinate.
    void stretch(QPointF point);
    void setGridFrame(const QRectF& frame, bool keepMaxX, bool keepMaxY);
    // Sets the frame from the unit fields.
    void layoutFromUnits();
    QRectF frameForSegment(QPointF lowerLeft, double length) const;

    // The line passes through the frame; touching it with an end does not count.
    bool intersects(const QRectF& boxFrame) const;
    // intersects, or an end sits on one of the box's snapped side midpoints.
    bool isAttached(const QRectF& boxFrame, double boxScalingFactor) const;

    // The zone at a point in the segment's own coordinates; the margins of 10
    // points are fixed, the end zones follow the exact unit.
    LineCornerBorderPosition cornerBorderPosition(QPointF point, bool locked) const;

    // One drag step grabbed in zone since mouse-down, by delta, with the size
    // at mouse-down; the frame follows the rule of each zone.
    void drag(LineCornerBorderPosition zone, QPointF delta, QSizeF sizeAtMouseDown);

    // Where the painted stroke lies in the segment's own coordinates: the line
    // plus half a stroke beyond each end and a stroke to either side.
    QRectF lineViewFrame() const;

    bool operator==(const ConnectorSegment&) const = default;

private:
    LineOrientation orientation_;
    double scalingFactor_;
    bool direction_ = true;
    GridRect frame_;
    std::int64_t xUnit_ = 0;
    std::int64_t yUnit_ = 0;
    std::int64_t wUnit_ = 0;
    std::int64_t hUnit_ = 0;
};

} // namespace quillmar
