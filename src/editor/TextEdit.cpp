/*
 * Folds successive edits into one covering range.
 */
#include "editor/TextEdit.h"

#include <algorithm>

namespace quillmar {

TextEdit TextEdit::merged(const TextEdit& earlier, const TextEdit& later) {
    // After {2, 5, 1}, an edit {3, 5, 2} began at 5 - 2 = 3, inside, giving {2, 7, 3}; {10, 12, 2}
    // lies beyond and keeps end 12.
    const bool startsInsideEarlier = later.end - later.delta <= earlier.end;
    return {std::min(earlier.location, later.location),
            startsInsideEarlier ? earlier.end + later.delta : later.end,
            earlier.delta + later.delta};
}

std::optional<TextEdit> TextEdit::merged(const std::optional<TextEdit>& earlier,
                                         const std::optional<TextEdit>& later) {
    if (earlier && later)
        return merged(*earlier, *later);
    return earlier ? earlier : later;
}

} // namespace quillmar
