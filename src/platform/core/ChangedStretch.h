#pragma once

#include "platform/core/Range.h"

#include <QStringView>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace quillmar {

// How one version of a sequence (a text, a list of chat messages) became
// another, as far as positions in it need to know: everything before the
// first element that differs and after the last one is the same in both, and
// only the stretch between was replaced. A position in the unchanged head or
// tail maps exactly; a position inside the replaced stretch goes to the end
// of its replacement. A caret at the end of the head stays there, before
// text inserted at that place.
//
// Used where a list is shown again after someone else changed it (the
// messages of a chat), and by TextDifference for a part of a text that
// differs in too many places to compare in detail.
class ChangedStretch {
public:
    // The change between two texts, in UTF-16 units. The stretch never
    // splits a surrogate pair.
    static ChangedStretch between(QStringView before, QStringView after);

    // The change between two sequences whose elements compare with ==.
    template <typename Sequence>
    static ChangedStretch betweenSequences(const Sequence& before, const Sequence& after) {
        const auto beforeSize = std::int64_t(std::size(before));
        const auto afterSize = std::int64_t(std::size(after));
        const auto head =
            std::mismatch(std::begin(before), std::end(before), std::begin(after), std::end(after));
        const auto common = std::int64_t(std::distance(std::begin(before), head.first));
        const auto tail =
            std::mismatch(std::rbegin(before), std::rbegin(before) + (beforeSize - common),
                          std::rbegin(after), std::rbegin(after) + (afterSize - common));
        const auto commonTail = std::int64_t(std::distance(std::rbegin(before), tail.first));
        return ChangedStretch(Range::fromBounds(common, beforeSize - commonTail),
                              Range::fromBounds(common, afterSize - commonTail));
    }

    // The replaced stretch in the old version, and what took its place.
    Range oldStretch() const { return old_; }
    Range newStretch() const { return new_; }
    bool isEmpty() const { return old_.isEmpty() && new_.isEmpty(); }

    std::int64_t mapLocation(std::int64_t location) const;

private:
    ChangedStretch(Range old, Range replacement)
        : old_(old)
        , new_(replacement) {}

    Range old_;
    Range new_;
};

} // namespace quillmar
