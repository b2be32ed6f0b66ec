#pragma once

#include "platform/core/Range.h"

#include <QList>
#include <cstdint>

namespace quillmar {

// A range of a text clamped to its length: it starts at its location kept
// inside the text and ends no further than the text, never before it starts.
Range clampedRange(Range range, std::int64_t length);
// Every range clamped, those left empty dropped. Sorted input stays sorted.
QList<Range> clampedRanges(const QList<Range>& ranges, std::int64_t length);

// Searches over ranges sorted ascending without overlaps, by binary search
// over their ends.
//
// Whether one of the ranges holds location (start <= location < end).
bool anyRangeContains(const QList<Range>& sorted, std::int64_t location);
// Whether one of the ranges starts before range's end and ends after its start.
bool anyRangeOverlaps(const QList<Range>& sorted, Range range);

} // namespace quillmar
