#pragma once

#include "sidebar/NoteSearchQuery.h"
#include "sidebar/NoteSearchResult.h"

#include <QString>
#include <vector>

namespace quillmar {

// The whole state of a search as the caller sees it at one moment: every
// result found so far, sorted, never a difference to an earlier snapshot.
struct NoteSearchSnapshot {
    NoteSearchQuery query;
    std::vector<NoteSearchResult> results;
    // Only in the last snapshot of a search that ran to its end.
    bool isComplete = false;
    // The search stopped at the limit of matches; false in interim snapshots.
    bool limitHit = false;

    // The results of one root, in snapshot order.
    std::vector<NoteSearchResult> resultsForRootID(const QString& rootID) const;
    qsizetype totalMatchCount() const;
};

} // namespace quillmar
