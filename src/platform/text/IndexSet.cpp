/*
 * Stores a set of indexes as ranges in ascending order and answers lookups by binary search over
 * them. add() and remove() work out which stretch of ranges is affected, erase it and put the
 * merged or cut ranges back in the same place, which keeps the order. shiftIndexes() first clears
 * the landing area with remove(), then moves the ranges behind it.
 */
#include "platform/text/IndexSet.h"

#include <algorithm>
#include <cstdint>

namespace quillmar {

std::int64_t IndexSet::count() const {
    std::int64_t total = 0;
    for (const Range& range : ranges_)
        total += range.length;
    return total;
}

// Binary search by end works because disjoint sorted ranges have ascending ends as well as
// ascending starts.
std::vector<Range>::const_iterator IndexSet::firstEndingAfter(std::int64_t index) const {
    return std::upper_bound(ranges_.begin(), ranges_.end(), index,
                            [](std::int64_t value, const Range& r) { return value < r.end(); });
}

void IndexSet::add(Range range) {
    if (range.length <= 0)
        return;
    // Ranges that overlap or touch the new one merge into it.
    auto first =
        std::lower_bound(ranges_.begin(), ranges_.end(), range.location,
                         [](const Range& r, std::int64_t value) { return r.end() < value; });
    auto last = first;
    std::int64_t start = range.location;
    std::int64_t end = range.end();
    // Touching is enough to merge: adding 5..8 to 0..5 and 8..9 (ends exclusive) leaves the single
    // range 0..9.
    while (last != ranges_.end() && last->location <= end) {
        start = std::min(start, last->location);
        end = std::max(end, last->end());
        ++last;
    }
    const auto at = ranges_.erase(first, last);
    ranges_.insert(at, Range::fromBounds(start, end));
}

void IndexSet::remove(Range range) {
    if (range.length <= 0 || ranges_.empty())
        return;
    auto first = firstEndingAfter(range.location);
    // Holds what sticks out on either side: removing 3..5 from 0..10 leaves 0..3 and 5..10.
    std::vector<Range> pieces;
    auto last = first;
    while (last != ranges_.end() && last->location < range.end()) {
        if (last->location < range.location)
            pieces.push_back(Range::fromBounds(last->location, range.location));
        if (last->end() > range.end())
            pieces.push_back(Range::fromBounds(range.end(), last->end()));
        ++last;
    }
    const auto at = ranges_.erase(first, last);
    ranges_.insert(at, pieces.begin(), pieces.end());
}

bool IndexSet::contains(std::int64_t index) const {
    // Earlier ranges end at or before the index and later ones start further on, so this is the
    // one candidate.
    const auto it = firstEndingAfter(index);
    return it != ranges_.end() && it->location <= index;
}

bool IndexSet::intersects(Range range) const {
    if (range.length <= 0)
        return false;
    const auto it = firstEndingAfter(range.location);
    return it != ranges_.end() && it->location < range.end();
}

std::optional<std::int64_t> IndexSet::indexLessThan(std::int64_t index) const {
    // The last range starting below index holds the answer.
    auto it =
        std::lower_bound(ranges_.begin(), ranges_.end(), index,
                         [](const Range& r, std::int64_t value) { return r.location < value; });
    if (it == ranges_.begin())
        return std::nullopt;
    --it;
    // For the range 2..6, index 4 gives 3 and index 9 gives 5, the range's last index.
    return std::min(it->end() - 1, index - 1);
}

std::optional<std::int64_t> IndexSet::indexGreaterThan(std::int64_t index) const {
    const auto it = firstEndingAfter(index + 1);
    if (it == ranges_.end())
        return std::nullopt;
    // For the range 2..6, index 3 gives 4, while index 0 gives 2, the range's first index.
    return std::max(it->location, index + 1);
}

std::vector<Range> IndexSet::rangesIn(Range range) const {
    std::vector<Range> result;
    for (auto it = firstEndingAfter(range.location);
         it != ranges_.end() && it->location < range.end(); ++it)
        result.push_back(it->intersection(range));
    return result;
}

void IndexSet::shiftIndexes(std::int64_t start, std::int64_t delta) {
    // The moved indexes land on this stretch, so what is there has to go before the shift or
    // ranges would overlap.
    if (delta < 0)
        remove(Range::fromBounds(std::max<std::int64_t>(0, start + delta), start));
    auto it = ranges_.begin() + (firstEndingAfter(start - 1) - ranges_.cbegin());
    if (it != ranges_.end() && it->location < start) {
        // A range that straddles start splits: its head stays, its tail moves.
        const Range head = Range::fromBounds(it->location, start);
        const Range tail = Range::fromBounds(start, it->end());
        *it = head;
        it = ranges_.insert(it + 1, tail);
    }
    // Shifting 0..3 and 8..10 by -5 from index 8 turns the second range into 3..5, which the step
    // below joins with the first to 0..5.
    for (auto moved = it; moved != ranges_.end(); ++moved)
        moved->location += delta;
    // A negative shift can bring the moved ranges against the one before.
    if (delta < 0 && it != ranges_.begin() && it != ranges_.end() &&
        (it - 1)->end() >= it->location) {
        (it - 1)->length = it->end() - (it - 1)->location;
        ranges_.erase(it);
    }
}

} // namespace quillmar
