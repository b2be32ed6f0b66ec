/*
 * Keeps editable text in one QString with a gap of unused units, so that edits near the gap move
 * little text. The text is what lies before gapStart_ plus what follows the gap, and ranges count
 * text units without the gap. replace() widens the gap over the replaced range and writes into it,
 * or rebuilds the buffer when the room is too small. string() closes the gap to give contiguous
 * text.
 */
#include "platform/core/GapBuffer.h"

#include <algorithm>
#include <cstring>

namespace quillmar {

SplitText GapBuffer::parts() const {
    if (gapLength_ == 0)
        return SplitText(buffer_);
    const QStringView whole(buffer_);
    return SplitText(whole.first(gapStart_), whole.sliced(gapStart_ + gapLength_));
}

const QString& GapBuffer::string() const {
    if (gapLength_ > 0) {
        const qsizetype length = size();
        // With the gap at the end the text is contiguous, and cutting the tail removes nothing but
        // the gap.
        moveGap(length);
        // Shrinking keeps the room, which the next edit opens again.
        buffer_.resize(length);
        gapLength_ = 0;
    }
    return buffer_;
}

void GapBuffer::moveGap(qsizetype position) const {
    if (position == gapStart_)
        return;
    char16_t* data = reinterpret_cast<char16_t*>(buffer_.data());
    // Just the units between the old and new gap start move. With gapStart_ 5, gapLength_ 4 and
    // position 2, units 2 to 4 go to 6 to 8.
    if (position < gapStart_)
        std::memmove(data + position + gapLength_, data + position,
                     std::size_t(gapStart_ - position) * sizeof(char16_t));
    else
        std::memmove(data + gapStart_, data + gapStart_ + gapLength_,
                     std::size_t(position - gapStart_) * sizeof(char16_t));
    gapStart_ = position;
}

// A shared buffer is rebuilt too, so the other holder's text stays as it is.
void GapBuffer::openRoom() {
    if (gapLength_ == 0 || !buffer_.isDetached())
        rebuild(Range(size(), 0), {});
}

void GapBuffer::rebuild(Range range, QStringView replacement) {
    const qsizetype length = size();
    const qsizetype newLength = length + replacement.size() - range.length;
    const qsizetype room = std::max(MinimumGap, newLength / GapShare);
    QString fresh;
    fresh.resize(newLength + room);
    char16_t* target = reinterpret_cast<char16_t*>(fresh.data());
    const SplitText text = parts();
    target = text.copyTo(Range(0, range.location), target);
    target = std::copy(replacement.utf16(), replacement.utf16() + replacement.size(), target);
    // Skipping room units forms the new gap right behind the replacement. The views in text still
    // read the old buffer, so it is replaced after this copy.
    text.copyTo(Range::fromBounds(range.end(), length), target + room);
    buffer_ = std::move(fresh);
    gapStart_ = range.location + replacement.size();
    gapLength_ = room;
}

void GapBuffer::replace(Range range, QStringView replacement) {
    // The replacement may look into this buffer, whose units move below.
    const char16_t* begin = reinterpret_cast<const char16_t*>(buffer_.constData());
    const char16_t* units = replacement.utf16();
    QString own;
    if (!replacement.isEmpty() && units >= begin && units < begin + buffer_.size()) {
        own = replacement.toString();
        replacement = own;
    }
    const qsizetype length = size();
    const qsizetype growth = replacement.size() - range.length;
    const qsizetype room = std::max(MinimumGap, (length + growth) / GapShare);
    if (gapLength_ == 0 && buffer_.isDetached() && buffer_.capacity() >= length + growth + room) {
        // The room a closed gap left behind. Only room is opened: memory the
        // allocator added beyond it was never written, and moving the text
        // into it would fault in every page on the way.
        buffer_.resize(length + room);
        gapStart_ = length;
        gapLength_ = room;
    }
    // The replaced units join the gap, so growth is what must fit: 7 units in place of 3 fill a
    // gap of 4 exactly.
    if (gapLength_ == 0 || growth > gapLength_) {
        rebuild(range, replacement);
        return;
    }
    absorbIntoGap(range);
    std::copy(replacement.utf16(), replacement.utf16() + replacement.size(),
              reinterpret_cast<char16_t*>(buffer_.data()) + gapStart_);
    gapStart_ += replacement.size();
    gapLength_ -= replacement.size();
}

void GapBuffer::absorbIntoGap(Range range) {
    char16_t* data = reinterpret_cast<char16_t*>(buffer_.data());
    // Units between the range and the gap cross it, while the range's own units are just counted
    // into the gap. A range that straddles the gap moves nothing: gapStart_ 10 and range 8 to 13
    // give a start of 8 and 5 more units.
    if (range.end() <= gapStart_)
        std::memmove(data + range.end() + gapLength_, data + range.end(),
                     std::size_t(gapStart_ - range.end()) * sizeof(char16_t));
    else if (range.location >= gapStart_)
        std::memmove(data + gapStart_, data + gapStart_ + gapLength_,
                     std::size_t(range.location - gapStart_) * sizeof(char16_t));
    gapStart_ = range.location;
    gapLength_ += range.length;
}

} // namespace quillmar
