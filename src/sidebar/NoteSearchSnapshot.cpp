/*
 * Answers questions about a snapshot's flat result list by going through it on each call.
 */
#include "sidebar/NoteSearchSnapshot.h"

#include <algorithm>

namespace quillmar {

std::vector<NoteSearchResult> NoteSearchSnapshot::resultsForRootID(const QString& rootID) const {
    std::vector<NoteSearchResult> selected;
    std::ranges::copy_if(results, std::back_inserter(selected),
                         [&](const NoteSearchResult& result) { return result.rootID == rootID; });
    return selected;
}

qsizetype NoteSearchSnapshot::totalMatchCount() const {
    qsizetype total = 0;
    for (const NoteSearchResult& result : results) {
        // Counts occurrences in contents; a result found by its name alone adds nothing.
        total += qsizetype(result.matches.size());
    }
    return total;
}

} // namespace quillmar
