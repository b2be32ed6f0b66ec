#include "platform/core/ChangedStretch.h"

#include <QChar>

namespace quillmar {

ChangedStretch ChangedStretch::between(QStringView before, QStringView after) {
    ChangedStretch change = betweenSequences(before, after);
    std::int64_t start = change.old_.location;
    std::int64_t tail = before.size() - change.old_.end();
    // The head and the tail are the same units in both texts, so one look
    // decides for both whether a boundary falls inside a surrogate pair.
    if (start > 0 && start < before.size() && before[start - 1].isHighSurrogate()) {
        --start;
    }
    if (tail > 0 && before[before.size() - tail].isLowSurrogate()) {
        --tail;
    }
    return ChangedStretch(Range::fromBounds(start, before.size() - tail),
                          Range::fromBounds(start, after.size() - tail));
}

std::int64_t ChangedStretch::mapLocation(std::int64_t location) const {
    if (location <= old_.location) {
        return location;
    }
    if (location >= old_.end()) {
        return location - old_.end() + new_.end();
    }
    return new_.end();
}

} // namespace quillmar
