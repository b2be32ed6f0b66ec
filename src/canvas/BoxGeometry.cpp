/*
 * Maps a pointer position on a box to a drag zone, and a drag of that zone to a new frame on the
 * canvas grid. A drag step first yields a requested frame with the edges to keep, which then goes
 * through grid snapping and the minimum size. The functions hold no state, so the caller passes in
 * the frame, the grab size and the current grid rectangle.
 */
#include "canvas/BoxGeometry.h"

namespace quillmar {

CornerBorderPosition boxCornerBorderPosition(QPointF point, QSizeF size, bool locked,
                                             bool canCreateConnection) {
    if (locked) {
        return CornerBorderPosition::none;
    }
    const double x = point.x();
    const double y = point.y();
    const double w = size.width();
    const double h = size.height();
    // Handles are tested before borders because they overlap the middle of each side. In a 120 by
    // 60 box the point (3, 30) is a connection handle; without canCreateConnection it is the left
    // border.
    if (canCreateConnection) {
        const bool middleOfHeight = h / 2 - 7.5 < y && y < h / 2 + 7.5;
        const bool middleOfWidth = w / 2 - 7.5 < x && x < w / 2 + 7.5;
        if ((w - x < 15 && middleOfHeight) || (x < 15 && middleOfHeight) ||
            (y < 15 && middleOfWidth) || (h - y < 15 && middleOfWidth)) {
            return CornerBorderPosition::createConnectionPoint;
        }
    }
    const bool left = x < 5;
    const bool right = w - x < 5;
    const bool bottom = y < 5;
    const bool top = h - y < 5;
    // Corners come before sides, since a corner point also passes both side tests.
    if (left && bottom) {
        return CornerBorderPosition::bottomLeft;
    }
    if (right && bottom) {
        return CornerBorderPosition::bottomRight;
    }
    if (left && top) {
        return CornerBorderPosition::topLeft;
    }
    if (right && top) {
        return CornerBorderPosition::topRight;
    }
    if (left) {
        return CornerBorderPosition::left;
    }
    if (right) {
        return CornerBorderPosition::right;
    }
    if (bottom) {
        return CornerBorderPosition::bottom;
    }
    if (top) {
        return CornerBorderPosition::top;
    }
    return CornerBorderPosition::move;
}

BoxFrameRequest boxDraggedFrame(CornerBorderPosition zone, const QRectF& frame, QPointF delta,
                                QSizeF sizeAtGrab) {
    const double x = frame.x();
    const double y = frame.y();
    const double w = frame.width();
    const double h = frame.height();
    const double dx = delta.x();
    const double dy = delta.y();
    const double w0 = sizeAtGrab.width();
    const double h0 = sizeAtGrab.height();
    // delta is relative to the box's current origin, so zones that move the origin add it to the
    // current x or y. The right and top edges leave the origin in place, so there delta is the
    // whole pull since the grab and is added to the grab size: 120 grabbed and 40 pulled asks for
    // 160, whatever the width is by now.
    switch (zone) {
    case CornerBorderPosition::topLeft:
        return {QRectF(x + dx, y, w, h0 + dy), true, false};
    case CornerBorderPosition::topRight:
        return {QRectF(x, y, w0 + dx, h0 + dy), false, false};
    case CornerBorderPosition::bottomRight:
        return {QRectF(x, y + dy, w0 + dx, h), false, true};
    case CornerBorderPosition::bottomLeft:
        return {QRectF(x + dx, y + dy, w, h), true, true};
    case CornerBorderPosition::top:
        return {QRectF(x, y, w, h0 + dy), false, false};
    case CornerBorderPosition::left:
        return {QRectF(x + dx, y, w, h), true, false};
    case CornerBorderPosition::right:
        return {QRectF(x, y, w0 + dx, h), false, false};
    case CornerBorderPosition::bottom:
        return {QRectF(x, y + dy, w, h), false, true};
    case CornerBorderPosition::move:
        return {QRectF(x + dx, y + dy, w, h), false, false};
    case CornerBorderPosition::createConnectionPoint:
    case CornerBorderPosition::none:
        break;
    }
    return {frame, false, false};
}

GridRect boxGridFrame(const BoxFrameRequest& request, const GridRect& current, std::int64_t unit,
                      int minWUnit, int minHUnit) {
    GridRect result =
        snapGridFrame(request.frame, current, request.keepMaxX, request.keepMaxY, unit);
    // At unit 30 with a minimum of 4 units, a width of 60 becomes 120 and x returns to its current
    // value.
    if (result.width < minWUnit * unit) {
        result.x = current.x;
        result.width = minWUnit * unit;
    }
    if (result.height < minHUnit * unit) {
        result.y = current.y;
        result.height = minHUnit * unit;
    }
    return result;
}

std::array<QPointF, 4> snappedSideMidpoints(const QRectF& frame, double scalingFactor) {
    const double midX = frame.x() + frame.width() / 2;
    const double midY = frame.y() + frame.height() / 2;
    // Callers can pair old and new midpoints by index, so the order must stay fixed.
    return {snapToGrid(QPointF(midX, frame.y() + frame.height()), scalingFactor),
            snapToGrid(QPointF(midX, frame.y()), scalingFactor),
            snapToGrid(QPointF(frame.x(), midY), scalingFactor),
            snapToGrid(QPointF(frame.x() + frame.width(), midY), scalingFactor)};
}

} // namespace quillmar
