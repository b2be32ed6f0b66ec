/*
 * Keeps one connector line as a snapped band around it and answers geometric questions from that
 * band. Placing, stretching, dragging and laying out from units all end in setGridFrame, which
 * snaps the band and refreshes the unit fields; lineRect then recovers the line by taking one unit
 * off each side, and the endpoints and the box tests build on it. The band does not record which
 * end is the start, so direction_ is kept beside it. The unit follows the current scaling factor,
 * so after that factor changes, the band must be laid out or placed again before the line is read.
 */
#include "canvas/ConnectorSegment.h"

#include "canvas/BoxGeometry.h"

#include <cmath>

namespace quillmar {

ConnectorSegment::ConnectorSegment(LineOrientation orientation, double scalingFactor)
    : orientation_(orientation)
    , scalingFactor_(scalingFactor) {}

QPointF ConnectorSegment::startPoint() const {
    const QRectF line = lineRect();
    return direction_ ? line.topLeft() : QPointF(line.x() + line.width(), line.y() + line.height());
}

QPointF ConnectorSegment::endPoint() const {
    const QRectF line = lineRect();
    return direction_ ? QPointF(line.x() + line.width(), line.y() + line.height()) : line.topLeft();
}

// With a unit of 10, the horizontal band (90, 40, 220, 20) yields a line from (100, 50) that is
// 200 long. With zero thickness, the rectangle's lower and upper corners are exactly the two ends.
QRectF ConnectorSegment::lineRect() const {
    const double u = static_cast<double>(unit());
    const QRectF band = frame_.toRectF();
    if (orientation_ == LineOrientation::horizontal) {
        return QRectF(band.x() + u, band.y() + u, band.width() - 2 * u, 0);
    }
    return QRectF(band.x() + u, band.y() + u, 0, band.height() - 2 * u);
}

// A frame shorter than two units along its axis gives a negative result.
std::int64_t ConnectorSegment::length() const {
    const std::int64_t extent =
        orientation_ == LineOrientation::horizontal ? frame_.width : frame_.height;
    return extent - 2 * unit();
}

QRectF ConnectorSegment::frameForSegment(QPointF lowerLeft, double length) const {
    const double u = static_cast<double>(unit());
    if (orientation_ == LineOrientation::horizontal) {
        return QRectF(lowerLeft.x() - u, lowerLeft.y() - u, length + 2 * u, 2 * u);
    }
    return QRectF(lowerLeft.x() - u, lowerLeft.y() - u, 2 * u, length + 2 * u);
}

void ConnectorSegment::place(QPointF start, double length, bool direction) {
    direction_ = direction;
    QPointF lowerLeft = start;
    // The band is built from the lower end, so a line running backwards is shifted first: start
    // (300, 50) with length 200 gives a lower end of (100, 50), and startPoint still reports x =
    // 300.
    if (!direction) {
        if (orientation_ == LineOrientation::horizontal) {
            lowerLeft.rx() -= length;
        } else {
            lowerLeft.ry() -= length;
        }
    }
    setGridFrame(frameForSegment(lowerLeft, length), false, false);
}

void ConnectorSegment::stretch(QPointF point) {
    // The start is read before place overwrites the frame and direction it is derived from. A
    // point level with the start gives length zero and direction false.
    const QPointF start = startPoint();
    if (orientation_ == LineOrientation::horizontal) {
        place(QPointF(start.x(), point.y()), std::abs(point.x() - start.x()),
              start.x() < point.x());
    } else {
        place(QPointF(point.x(), start.y()), std::abs(point.y() - start.y()),
              start.y() < point.y());
    }
}

// The previous frame goes into the snapping together with the keep flags, so frame_ must still
// hold the old value at the call. The divisions drop any remainder and need a nonzero unit.
void ConnectorSegment::setGridFrame(const QRectF& frame, bool keepMaxX, bool keepMaxY) {
    const std::int64_t u = unit();
    frame_ = snapGridFrame(frame, frame_, keepMaxX, keepMaxY, u);
    xUnit_ = frame_.x / u;
    yUnit_ = frame_.y / u;
    wUnit_ = frame_.width / u;
    hUnit_ = frame_.height / u;
}

// Carries a segment over to a new scaling factor: xUnit_ 9 and wUnit_ 22 give x 90 and width 220
// at a unit of 10, but 180 and 440 at a unit of 20.
void ConnectorSegment::layoutFromUnits() {
    const std::int64_t u = unit();
    setGridFrame(GridRect{xUnit_ * u, yUnit_ * u, wUnit_ * u, hUnit_ * u}.toRectF(), false, false);
}

bool ConnectorSegment::intersects(const QRectF& boxFrame) const {
    const QRectF line = lineRect();
    const QPointF boxMiddle = boxFrame.center();
    if (orientation_ == LineOrientation::vertical) {
        // Across the line the box's edges count, so a line running along a side intersects. Along
        // the line the comparison is strict: a line from 100 to 300 against a box from 300 to 400
        // has centres 150 apart and half lengths adding up to 150, so it only touches.
        return boxFrame.x() <= line.x() && line.x() <= boxFrame.x() + boxFrame.width() &&
               std::abs(line.center().y() - boxMiddle.y()) <
                   line.height() / 2 + boxFrame.height() / 2;
    }
    return boxFrame.y() <= line.y() && line.y() <= boxFrame.y() + boxFrame.height() &&
           std::abs(line.center().x() - boxMiddle.x()) < line.width() / 2 + boxFrame.width() / 2;
}

bool ConnectorSegment::isAttached(const QRectF& boxFrame, double boxScalingFactor) const {
    if (intersects(boxFrame)) {
        return true;
    }
    const QPointF start = startPoint();
    const QPointF end = endPoint();
    // Needed for a line that merely touches its box, which intersects rejects. The midpoints are
    // snapped with the box's own scaling factor, which may differ from the segment's.
    for (QPointF snapped : snappedSideMidpoints(boxFrame, boxScalingFactor)) {
        if (start == snapped || end == snapped) {
            return true;
        }
    }
    return false;
}

LineCornerBorderPosition ConnectorSegment::cornerBorderPosition(QPointF point, bool locked) const {
    if (locked) {
        return LineCornerBorderPosition::none;
    }
    // The end zones are 20 points long around one exact unit from each end,
    // and every zone reaches 10 points to either side of the line, so that a
    // thin stroke is easy to grab whatever the zoom.
    const double u = exactGridUnit(scalingFactor_);
    const double high = u + 10;
    const double low = u - 10;
    const bool horizontal = orientation_ == LineOrientation::horizontal;
    const double along = horizontal ? point.x() : point.y();
    const double across = horizontal ? point.y() : point.x();
    const double middle =
        horizontal ? static_cast<double>(frame_.height) / 2 : static_cast<double>(frame_.width) / 2;
    const double extent = static_cast<double>(horizontal ? frame_.width : frame_.height);
    const bool nearLine = middle - 10 < across && across < middle + 10;
    if (!nearLine) {
        return LineCornerBorderPosition::none;
    }
    // With an exact unit of 20 and an extent of 240, head is 10 to 30, midle 30 to 210 and tail
    // 210 to 230, limits excluded. On a short segment where the end zones overlap, head wins
    // because it is tested first.
    if (low < along && along < high) {
        return LineCornerBorderPosition::head;
    }
    if (low < extent - along && extent - along < high) {
        return LineCornerBorderPosition::tail;
    }
    if (high < along && along < extent - u - 10) {
        return LineCornerBorderPosition::midle;
    }
    return LineCornerBorderPosition::none;
}

// The midle and head zones add delta to the frame as it is now, while tail adds it to the size at
// mouse-down, so repeating a tail step with the same delta does not accumulate. The direction
// stays as it was.
void ConnectorSegment::drag(LineCornerBorderPosition zone, QPointF delta, QSizeF sizeAtMouseDown) {
    QRectF frame = frame_.toRectF();
    bool keepMaxX = false;
    bool keepMaxY = false;
    const bool horizontal = orientation_ == LineOrientation::horizontal;
    switch (zone) {
    case LineCornerBorderPosition::midle:
        if (horizontal) {
            frame.moveTop(frame.y() + delta.y());
        } else {
            frame.moveLeft(frame.x() + delta.x());
        }
        break;
    case LineCornerBorderPosition::head:
        if (horizontal) {
            frame.moveLeft(frame.x() + delta.x());
            keepMaxX = true;
        } else {
            frame.moveTop(frame.y() + delta.y());
            keepMaxY = true;
        }
        break;
    case LineCornerBorderPosition::tail:
        if (horizontal) {
            frame.setWidth(sizeAtMouseDown.width() + delta.x());
        } else {
            frame.setHeight(sizeAtMouseDown.height() + delta.y());
        }
        break;
    case LineCornerBorderPosition::none:
        break;
    }
    setGridFrame(frame, keepMaxX, keepMaxY);
}

QRectF ConnectorSegment::lineViewFrame() const {
    const double u = exactGridUnit(scalingFactor_);
    // The stroke scales with the zoom: 4 points at a scaling factor of 100, 8 at 200.
    const double stroke = scalingFactor_ * 4 / 100;
    const double width = static_cast<double>(frame_.width);
    const double height = static_cast<double>(frame_.height);
    if (orientation_ == LineOrientation::horizontal) {
        return QRectF(u, u - stroke / 2, width - 2 * u + stroke, height - 2 * u + 2 * stroke);
    }
    return QRectF(u - stroke / 2, u, width - 2 * u + 2 * stroke, height - 2 * u + stroke);
}

} // namespace quillmar
