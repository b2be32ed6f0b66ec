/*
 * Converts canvas coordinates to whole points and moves them to the grid, for single values,
 * points and whole frames. Values are truncated first and snapped afterwards, so the snapping
 * itself is pure integer arithmetic on a unit of at least 1 when it comes from gridUnit.
 */
#include "canvas/CanvasGrid.h"

#include <algorithm>
#include <cmath>

namespace quillmar {

double exactGridUnit(double scalingFactor) {
    return scalingFactor * 30 / 100;
}

std::int64_t gridUnit(double scalingFactor) {
    // Below a zoom of 10/3 the unit would be 0 and every snap a division by
    // zero; one point is the smallest grid there is.
    return std::max<std::int64_t>(1, truncated(exactGridUnit(scalingFactor)));
}

std::int64_t truncated(double value) {
    return static_cast<std::int64_t>(value);
}

std::int64_t snapCoordinate(std::int64_t value, std::int64_t unit) {
    // The remainder takes the sign of value. At unit 30, 46 leaves 16 and goes up to 60, 45 leaves
    // 15 and goes down to 30, and -46 leaves -16 and goes to -30. The unit must not be 0.
    const std::int64_t remainder = value - (value / unit) * unit;
    return value - remainder + (remainder > unit / 2 ? unit : 0);
}

QPointF snapToGrid(QPointF point, double scalingFactor) {
    const std::int64_t unit = gridUnit(scalingFactor);
    return QPointF(static_cast<double>(snapCoordinate(truncated(point.x()), unit)),
                   static_cast<double>(snapCoordinate(truncated(point.y()), unit)));
}

bool isNearer(QPointF a, QPointF b, QPointF p) {
    const float toA =
        std::hypot(static_cast<float>(p.x() - a.x()), static_cast<float>(p.y() - a.y()));
    const float toB =
        std::hypot(static_cast<float>(p.x() - b.x()), static_cast<float>(p.y() - b.y()));
    return toA < toB;
}

bool pointsMatch(QPointF a, QPointF b) {
    return truncated(a.x()) == truncated(b.x()) && truncated(a.y()) == truncated(b.y());
}

bool rectContains(const QRectF& rect, QPointF point) {
    return point.x() >= rect.left() && point.x() < rect.left() + rect.width() &&
           point.y() >= rect.top() && point.y() < rect.top() + rect.height();
}

QRectF GridRect::toRectF() const {
    return QRectF(static_cast<double>(x), static_cast<double>(y), static_cast<double>(width),
                  static_cast<double>(height));
}

GridRect GridRect::truncating(const QRectF& rect) {
    // Origin and size are truncated separately, so the far edge can shift: x 10.6 with width 20.6
    // ends at 30, not 31.
    return GridRect{truncated(rect.x()), truncated(rect.y()), truncated(rect.width()),
                    truncated(rect.height())};
}

GridRect snapGridFrame(const QRectF& rect, const GridRect& current, bool keepMaxX, bool keepMaxY,
                       std::int64_t unit) {
    const GridRect whole = GridRect::truncating(rect);
    GridRect result{snapCoordinate(whole.x, unit), snapCoordinate(whole.y, unit),
                    snapCoordinate(whole.width, unit), snapCoordinate(whole.height, unit)};
    // The width is recomputed from the snapped x, which discards the requested width. A current x
    // of 30 and width of 120 with a new x of 60 gives 90, and the right edge stays at 150.
    if (keepMaxX) {
        result.width = current.width - (result.x - current.x);
    }
    if (keepMaxY) {
        result.height = current.height - (result.y - current.y);
    }
    return result;
}

} // namespace quillmar
