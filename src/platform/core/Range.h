#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

namespace quillmar {

// A stretch of text as a location and a length in UTF-16 code units, the unit
// of QString and of every text offset that crosses a component boundary.
struct Range {
    // Marks "no location", as a search that found nothing reports it.
    static constexpr std::int64_t NotFound = INT64_MAX;

    std::int64_t location = 0;
    std::int64_t length = 0;

    constexpr Range() = default;
    constexpr Range(std::int64_t location, std::int64_t length)
        : location(location)
        , length(length) {}

    static constexpr Range notFound() { return {NotFound, 0}; }
    // The range from start up to, not including, end.
    static constexpr Range fromBounds(std::int64_t start, std::int64_t end) {
        return {start, end - start};
    }

    constexpr std::int64_t end() const { return location + length; }
    constexpr bool isEmpty() const { return length == 0; }
    constexpr bool isNotFound() const { return location == NotFound; }

    // Whether index lies inside: location <= index < end.
    constexpr bool containsLocation(std::int64_t index) const {
        return index >= location && index < end();
    }
    // Whether other lies wholly inside; an empty range at the end counts.
    constexpr bool contains(Range other) const {
        return other.location >= location && other.end() <= end();
    }
    constexpr bool intersects(Range other) const {
        return std::max(location, other.location) < std::min(end(), other.end());
    }

    // The shared stretch; empty at location 0 when the ranges do not meet, as
    // the platform's intersection of ranges gives it.
    constexpr Range intersection(Range other) const {
        const std::int64_t start = std::max(location, other.location);
        const std::int64_t stop = std::min(end(), other.end());
        return stop < start ? Range{} : Range::fromBounds(start, stop);
    }
    // The smallest range covering both.
    constexpr Range united(Range other) const {
        return Range::fromBounds(std::min(location, other.location), std::max(end(), other.end()));
    }
    constexpr Range shifted(std::int64_t delta) const { return {location + delta, length}; }

    friend constexpr bool operator==(Range, Range) = default;
};

// The end of a range (NSMaxRange).
constexpr std::int64_t maxRange(Range range) { return range.end(); }
// Whether an index lies inside a range (NSLocationInRange).
constexpr bool locationInRange(std::int64_t index, Range range) {
    return range.containsLocation(index);
}

} // namespace quillmar
