#pragma once

#include "platform/core/Range.h"

#include <QStringView>
#include <cstdint>
#include <map>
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
// stretch: a position in unchanged text keeps its place among that text, and
// one inside a replaced stretch goes to the end of its replacement, unless
// the stretch was too large to compare in detail: there it keeps its line
// and column. A caret right where something was inserted stays before the
// insertion when the person was typing there (the typing goes on where it
// was, also when lines arrive below it), and goes after it otherwise; whole
// lines inserted at the start of a line go above a caret there either way.
// A selection leaves what was inserted at either of its ends outside.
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
        // Compared as a whole, past the bounds of a detailed comparison: a
        // position inside goes to the line of the replacement with the same
        // number, counted from the stretch's start (the last line when there
        // are fewer), at the same column as far as that line reaches.
        bool keepsLineNumbers = false;

        friend bool operator==(const Stretch&, const Stretch&) = default;
    };

    // Who wrote last where a caret is: the person typing there, or someone
    // else (the caret was only put there).
    enum class Caret { typing, placed };

    // The work is bounded, and grows with the length of the texts: when the
    // lines (or the characters of one run of changed lines) differ in too
    // many places to compare in full, that part counts as one replaced
    // stretch that keeps line numbers, trimmed of what its two sides share
    // at their start and end. Still, a note of millions of lines takes a good
    // part of a second (and memory for each line break of such a stretch),
    // so callers with long texts compare them off the main thread; mapping
    // positions afterwards takes microseconds.
    static TextDifference between(QStringView before, QStringView after);

    const std::vector<Stretch>& stretches() const { return stretches_; }
    bool isEmpty() const { return stretches_.empty(); }

    std::int64_t mapLocation(std::int64_t location, Caret caret = Caret::typing) const;
    // Both ends mapped: a selection keeps its unchanged parts and takes in
    // what replaced the stretches inside it; an empty range maps as a caret.
    Range mapRange(Range range, Caret caret = Caret::typing) const;
    std::vector<Range> mapRanges(const std::vector<Range>& ranges,
                                 Caret caret = Caret::typing) const;

private:
    // Where a position right at an insertion goes: before it, after it, or
    // as a typing caret does (before, unless whole lines went in above its
    // line).
    enum class Side { before, after, caret };
    std::int64_t map(std::int64_t location, Side side) const;
    // A position inside a stretch that keeps line numbers.
    std::int64_t mapByLine(const Stretch& stretch, std::int64_t location) const;

    // Where the lines of both sides of a stretch end (the offsets of their
    // line feeds from the stretch's start), and where a column of the new
    // side would split a surrogate pair (the offsets of their second units).
    struct LineBreaks {
        std::vector<std::uint32_t> before;
        std::vector<std::uint32_t> after;
        std::vector<std::uint32_t> pairEndsAfter;
    };

    std::vector<Stretch> stretches_;
    // Those of the stretches that keep line numbers, by their start in the
    // old text.
    std::map<std::int64_t, LineBreaks> lineBreaks_;
};

} // namespace quillmar
