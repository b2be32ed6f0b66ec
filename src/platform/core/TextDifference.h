#pragma once

#include "platform/core/Range.h"

#include <QStringView>
#include <cstdint>
#include <vector>

namespace quillmar {

// How one version of a text became another, as a list of the stretches that
// were replaced, in order, with the unchanged text between them the same in
// both. It is a real difference of the two texts: lines first (compared by
// hash), then the characters within each run of changed lines, so that a
// change at the top and another at the bottom leave everything between them
// in place.
//
// Positions map through it the way ChangedStretch maps them through its one
// stretch: a position in unchanged text keeps its place among that text, one
// inside a replaced stretch goes to the end of its replacement, and a caret
// right where something was inserted stays before the insertion (typing at
// the end of a line goes on there when lines arrive below it), except that
// whole lines inserted at the start of a line go above a caret there. A
// selection leaves what was inserted at either of its ends outside.
// Letters that rewritten text shares by chance do not hold a position in
// it. No stretch splits a surrogate pair.
//
// Used wherever a text is shown again after someone else changed it, so
// that carets, selections and the line at the top of a view stay with the
// text they were in.
class TextDifference {
public:
    struct Stretch {
        Range before;
        Range after;
        // Whole lines inserted at the start of a line of the old text: a
        // caret at that start stays with its line, below them.
        bool insertsLinesAbove = false;

        friend bool operator==(const Stretch&, const Stretch&) = default;
    };

    // The work is bounded so that a multi-megabyte note is compared in a few
    // milliseconds: when the lines (or the characters of one run of changed
    // lines) differ in too many places to compare in full, that part counts
    // as one replaced stretch, trimmed of what its two sides share at their
    // start and end.
    static TextDifference between(QStringView before, QStringView after);

    const std::vector<Stretch>& stretches() const { return stretches_; }
    bool isEmpty() const { return stretches_.empty(); }

    std::int64_t mapLocation(std::int64_t location) const;
    // Both ends mapped: a selection keeps its unchanged parts and takes in
    // what replaced the stretches inside it.
    Range mapRange(Range range) const;
    std::vector<Range> mapRanges(const std::vector<Range>& ranges) const;

private:
    // Where a position right at an insertion goes: before it, after it, or
    // as a caret does (before, unless whole lines went in above its line).
    enum class Side { before, after, caret };
    std::int64_t map(std::int64_t location, Side side) const;

    std::vector<Stretch> stretches_;
};

} // namespace quillmar
