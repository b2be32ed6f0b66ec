/*
 * Copies a range out of two-part text into contiguous memory; copy() clamps the range first, as
 * copyTo() does no checks.
 */
#include "platform/core/SplitText.h"

#include <algorithm>

namespace quillmar {

QString SplitText::copy(Range range) const {
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, size());
    const qsizetype end = std::clamp<qsizetype>(range.end(), start, size());
    // Needs no initial fill, because copyTo() writes exactly this many units.
    QString result(end - start, Qt::Uninitialized);
    copyTo(Range::fromBounds(start, end), reinterpret_cast<char16_t*>(result.data()));
    return result;
}

char16_t* SplitText::copyTo(Range range, char16_t* target) const {
    const qsizetype split = head_.size();
    if (range.location < split) {
        const qsizetype end = std::min<qsizetype>(range.end(), split);
        target = std::copy(head_.utf16() + range.location, head_.utf16() + end, target);
    }
    if (range.end() > split) {
        // With a head of 5, {3, 4} takes head units 3 to 5, then tail units 0 to 2.
        const qsizetype start = std::max<qsizetype>(range.location, split) - split;
        target = std::copy(tail_.utf16() + start, tail_.utf16() + range.end() - split, target);
    }
    return target;
}

} // namespace quillmar
