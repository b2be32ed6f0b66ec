/*
 * Keeps a sorted list of disjoint ranges current through additions, removals and text edits, and
 * answers which parts of a stretch they leave open. Each changing method walks the stored list
 * once, builds a new list in text order and moves it into ranges_. uncoveredRanges() depends on
 * that order, because it finds the gaps in a single forward pass.
 */
#include "markdown/FormattedRanges.h"

#include <algorithm>

namespace quillmar {

void FormattedRanges::insert(Range range) {
    if (range.length <= 0) {
        return;
    }
    Range grown = range;
    QList<Range> kept;
    kept.reserve(ranges_.size() + 1);
    for (const Range& stored : ranges_) {
        // Both comparisons are strict, so touching ranges merge: inserting 5–8 into a stored 0–5
        // gives one range 0–8.
        if (stored.end() < grown.location || grown.end() < stored.location) {
            kept.append(stored);
        } else {
            grown = grown.united(stored);
        }
    }
    const auto position = std::ranges::upper_bound(kept, grown.location, {}, &Range::location);
    kept.insert(position - kept.begin(), grown);
    ranges_ = std::move(kept);
}

void FormattedRanges::remove(Range range) {
    if (range.length <= 0) {
        return;
    }
    QList<Range> pieces;
    pieces.reserve(ranges_.size() + 1);
    for (const Range& stored : ranges_) {
        if (stored.intersection(range).isEmpty()) {
            pieces.append(stored);
            continue;
        }
        // A stored range can leave a piece on each side of the removed one: 0–10 without 3–5
        // becomes 0–3 and 5–10.
        if (range.location - stored.location > 0) {
            pieces.append(Range::fromBounds(stored.location, range.location));
        }
        if (stored.end() - range.end() > 0) {
            pieces.append(Range::fromBounds(range.end(), stored.end()));
        }
    }
    ranges_ = std::move(pieces);
}

QList<Range> FormattedRanges::uncoveredRanges(Range range) const {
    QList<Range> uncovered;
    if (ranges_.isEmpty()) {
        if (range.length > 0) {
            uncovered.append(range);
        }
        return uncovered;
    }
    const qsizetype end = range.end();
    qsizetype cursor = range.location;
    for (const Range& stored : ranges_) {
        if (stored.end() <= range.location) {
            continue;
        }
        if (stored.location >= end) {
            break;
        }
        if (cursor < stored.location) {
            uncovered.append(Range::fromBounds(cursor, stored.location));
        }
        // For range 0–10 with 2–4 and 6–12 stored, the gaps are 0–2 and 4–6; the cursor ends at
        // 12, so no tail follows.
        cursor = std::max<qsizetype>(cursor, stored.end());
    }
    if (cursor < end) {
        uncovered.append(Range::fromBounds(cursor, end));
    }
    return uncovered;
}

void FormattedRanges::applyEdit(Range editedRange, qsizetype changeInLength) {
    const qsizetype editStart = editedRange.location;
    const qsizetype newEnd = editedRange.end();
    // The stored ranges still use old offsets. Replacing 3 characters at 10 with 5 reports 10–15
    // and a change of 2, so the replaced text ended at 13.
    const qsizetype oldEnd = newEnd - changeInLength;
    QList<Range> moved;
    moved.reserve(ranges_.size() + 1);
    for (const Range& stored : ranges_) {
        if (stored.end() <= editStart) {
            moved.append(stored);
        } else if (stored.location >= oldEnd) {
            moved.append(stored.shifted(changeInLength));
        } else {
            // A range reaching into the edit keeps only its parts outside it: in that example 5–20
            // becomes 5–10 and 15–22.
            if (editStart - stored.location > 0) {
                moved.append(Range::fromBounds(stored.location, editStart));
            }
            if (stored.end() - oldEnd > 0) {
                moved.append(Range(newEnd, stored.end() - oldEnd));
            }
        }
    }
    ranges_ = std::move(moved);
}

} // namespace quillmar
