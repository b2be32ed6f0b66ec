#pragma once

#include "sidebar/NoteContentSearchTypes.h"
#include "sidebar/NoteSearchCancellation.h"
#include "sidebar/NoteSearchQuery.h"
#include "sidebar/NoteSearchRoot.h"
#include "sidebar/NoteSearchSnapshot.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

// One run of the content search: for each root a producer walks the items
// while the calling thread scans them in parallel batches, and the results
// found so far go out as sorted snapshots.
namespace quillmar::NoteContentSearch {

// A search keeps at most 1,000 matches of one item and 10,000 in all, so the
// results stay small enough to show however repetitive the text is.
inline constexpr qsizetype matchesPerItem = 1'000;
inline constexpr qsizetype matchesPerSearch = 10'000;

using SnapshotSink = std::function<void(NoteSearchSnapshot)>;

// Searches the roots in order on the calling thread and hands snapshots to
// post on that thread: interim ones (at most one per snapshotInterval, the
// first as soon as a batch brings results) and, unless cancelled, one final
// snapshot. An invalid expression searches nothing and gives one empty final
// snapshot. Reaching matchesPerSearch stops the search with limitHit set.
// Each root's work runs inside its access operation.
void searchAllRoots(const NoteSearchQuery& query, const std::vector<NoteSearchRoot>& roots,
                    const NoteSearchCancellation& cancellation,
                    std::chrono::milliseconds snapshotInterval, const SnapshotSink& post);

// The result of one walked item: its matches (at most matchesPerItem), or a
// match by name alone for a secret or unreadable item; none when neither its
// name nor its content holds the query.
std::optional<NoteSearchResult> scanCandidate(const Candidate& candidate, const QString& rootID,
                                              const NoteSearchQuery& query);

// Results in display order, stable: by the first position of their root's
// id in rootIDs (unknown ids last), then notes, boards, chats, other files
// and folders, then name matches first, then by path relative to the root in
// the file browser's order.
std::vector<NoteSearchResult> orderedResults(std::vector<NoteSearchResult> results,
                                             const QStringList& rootIDs);

} // namespace quillmar::NoteContentSearch
