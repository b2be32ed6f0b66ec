#pragma once

#include <QPointF>
#include <QRectF>
#include <cstdint>

namespace quillmar {

// The diagram canvas measures everything in grid units of
// trunc(scalingFactor × 30 / 100) whole points (30 at the default zoom 100).
// Coordinates are unflipped: y grows upwards. Whole-point conversions truncate
// toward zero.

inline constexpr double defaultScalingFactor = 100;

// The exact unit scalingFactor × 30 / 100 (31.5 at 105).
double exactGridUnit(double scalingFactor);
// The whole unit: the exact unit truncated (31 at 105), at least 1 so that a
// zoom below 10/3 cannot divide by zero.
std::int64_t gridUnit(double scalingFactor);
// trunc toward zero to a whole number.
std::int64_t truncated(double value);

// One coordinate moved to the grid of unit u: to the nearest multiple, an
// exact half going down; a negative value always moves toward zero.
std::int64_t snapCoordinate(std::int64_t value, std::int64_t unit);
QPointF snapToGrid(QPointF point, double scalingFactor);

// p lies strictly nearer a than b (single-precision distances).
bool isNearer(QPointF a, QPointF b, QPointF p);
// Both points have the same whole-point coordinates.
bool pointsMatch(QPointF a, QPointF b);
// Whether the rectangle holds the point, the lower edges in and the upper out.
bool rectContains(const QRectF& rect, QPointF point);

// A frame in whole points.
struct GridRect {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;

    QRectF toRectF() const;
    static GridRect truncating(const QRectF& rect);
    bool operator==(const GridRect&) const = default;
};

// Snaps x, y, width and height of rect to the grid of unit u. keepMaxX keeps
// the right edge of current (the width follows the snapped x), keepMaxY its
// top edge.
GridRect snapGridFrame(const QRectF& rect, const GridRect& current, bool keepMaxX, bool keepMaxY,
                       std::int64_t unit);

} // namespace quillmar
