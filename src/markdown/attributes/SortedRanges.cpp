/*
 * Clamps ranges to a text's length and searches sorted ranges, testing one candidate found by
 * binary search.
 */
#include "markdown/attributes/SortedRanges.h"

#include <algorithm>

namespace quillmar {

namespace {

// The first range that ends after location.
QList<Range>::const_iterator firstEndingAfter(const QList<Range>& sorted, std::int64_t location) {
    // Disjoint sorted ranges have ascending ends, which the search relies on; one ending exactly
    // at location is skipped.
    return std::ranges::upper_bound(sorted, location, {}, &Range::end);
}

} // namespace

Range clampedRange(Range range, std::int64_t length) {
    const std::int64_t start = std::min(std::max<std::int64_t>(range.location, 0), length);
    std::int64_t requestedEnd = 0;
    // Location -3 with length 5 ends at 2. When the sum overflows, a positive length reaches the
    // text's end, a negative one gives an empty range.
    if (__builtin_add_overflow(range.location, range.length, &requestedEnd)) {
        requestedEnd = range.length > 0 ? length : start;
    }
    return Range::fromBounds(start, std::min(std::max(start, requestedEnd), length));
}

QList<Range> clampedRanges(const QList<Range>& ranges, std::int64_t length) {
    QList<Range> clamped;
    clamped.reserve(ranges.size());
    for (const Range range : ranges) {
        if (const Range inside = clampedRange(range, length); !inside.isEmpty()) {
            clamped.append(inside);
        }
    }
    return clamped;
}

bool anyRangeContains(const QList<Range>& sorted, std::int64_t location) {
    const auto candidate = firstEndingAfter(sorted, location);
    return candidate != sorted.cend() && candidate->location <= location;
}

bool anyRangeOverlaps(const QList<Range>& sorted, Range range) {
    // Later ranges start later still, so one test suffices. An empty range strictly inside a
    // sorted one counts as overlapping.
    const auto candidate = firstEndingAfter(sorted, range.location);
    return candidate != sorted.cend() && candidate->location < range.end();
}

} // namespace quillmar
