#pragma once

#include "platform/core/Range.h"
#include "platform/core/SplitText.h"

#include <QString>

namespace quillmar {

// A long text that takes edits in place. Its free room (the gap) lies where
// the last edit was made, so an edit near the one before moves only the units
// between the two, not the whole text behind it: typing in the middle of ten
// million units touches a few bytes instead of ten megabytes.
//
// parts() reads the text on both sides of the gap without moving anything.
// string() closes the gap first (one move of the text behind it) and gives
// the text as one string; it stays that way until the next edit. What either
// returned is valid only until the next edit or the next string(), which
// moves the text behind the gap.
class GapBuffer {
public:
    // Room opened at least, and as a share of the text, when the gap is full.
    static constexpr qsizetype MinimumGap = 4096;
    static constexpr qsizetype GapShare = 64;

    GapBuffer() = default;
    // Shares text until the first edit.
    explicit GapBuffer(const QString& text)
        : buffer_(text) {}

    qsizetype size() const { return buffer_.size() - gapLength_; }
    SplitText parts() const;
    const QString& string() const;
    // Replaces the units of range, which must lie in the text.
    void replace(Range range, QStringView replacement);
    // Takes a buffer of its own with room for edits, when it shares its text
    // or has no room, so that the first edit needs no new buffer: copying
    // ten megabytes into fresh memory costs a keystroke over 100 ms.
    void openRoom();

private:
    // Moves the gap to start at position; the gap must be open.
    void moveGap(qsizetype position) const;
    // Widens the open gap over the units of range, which join it where they
    // lie: only the units between the range and the gap move, so replacing
    // most of a long text moves little of it.
    void absorbIntoGap(Range range);
    // Copies the text into a new buffer with range replaced and the gap,
    // with room for later edits, after the replacement.
    void rebuild(Range range, QStringView replacement);

    // The text with the gap in between: gapStart_ units, gapLength_ units of
    // free room, then the rest.
    mutable QString buffer_;
    mutable qsizetype gapStart_ = 0;
    mutable qsizetype gapLength_ = 0;
};

} // namespace quillmar
