/*
 * Finds an earlier match again in a text that may have been edited since.
 */
#include "sidebar/NoteSearchMatch.h"

#include <cstdlib>

namespace quillmar {

std::optional<Range> NoteSearchMatch::resolvedRange(QStringView text) const {
    if (!range || matchedText.isEmpty()) {
        return std::nullopt;
    }
    // The bounds come first because sliced() requires a range inside the text.
    if (range->location >= 0 && range->end() <= text.size() &&
        text.sliced(range->location, range->length) == matchedText) {
        return range;
    }
    std::optional<Range> nearest;
    // matchedText is not empty here, so each step moves forward and the loop ends.
    for (qsizetype found = text.indexOf(matchedText); found >= 0;
         found = text.indexOf(matchedText, found + matchedText.size())) {
        if (!nearest ||
            std::llabs(found - range->location) < std::llabs(nearest->location - range->location)) {
            nearest = Range(found, matchedText.size());
        }
    }
    return nearest;
}

} // namespace quillmar
