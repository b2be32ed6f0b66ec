#pragma once

#include "platform/core/Range.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quillmar {

// A set of non-negative indexes kept as sorted, disjoint, non-touching ranges.
// Adding and removing cost a binary search plus the ranges moved; shifting
// touches the ranges behind the shift point only.
class IndexSet {
public:
    bool isEmpty() const { return ranges_.empty(); }
    std::int64_t count() const;
    const std::vector<Range>& ranges() const { return ranges_; }

    void add(Range range);
    void remove(Range range);
    void clear() { ranges_.clear(); }
    bool contains(std::int64_t index) const;
    // Whether any index of the range is in the set.
    bool intersects(Range range) const;
    // The greatest index below / the least index above the given one.
    std::optional<std::int64_t> indexLessThan(std::int64_t index) const;
    std::optional<std::int64_t> indexGreaterThan(std::int64_t index) const;
    // The parts of the set inside the range, in order.
    std::vector<Range> rangesIn(Range range) const;
    // Moves every index at or after start by delta; with a negative delta the
    // indexes from start + delta up to start are dropped first.
    void shiftIndexes(std::int64_t start, std::int64_t delta);

private:
    // The first range whose end lies after index.
    std::vector<Range>::const_iterator firstEndingAfter(std::int64_t index) const;

    std::vector<Range> ranges_;
};

} // namespace quillmar
