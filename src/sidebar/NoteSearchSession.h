#pragma once

#include "platform/core/Dispatch.h"
#include "sidebar/NoteSearchCancellation.h"
#include "sidebar/NoteSearchQuery.h"
#include "sidebar/NoteSearchRoot.h"
#include "sidebar/NoteSearchSnapshot.h"

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace quillmar {

// The content search of one search field. Searches run one at a time on the
// session's serial queue; a new search cancels the one before it. Used on the
// main thread, where every snapshot arrives.
class NoteSearchSession {
public:
    using SnapshotHandler = std::function<void(const NoteSearchSnapshot&)>;

    // Interim snapshots come at most this often, so a long search updates
    // its rows a few times a second instead of once per batch.
    static constexpr std::chrono::milliseconds defaultSnapshotInterval{150};

    explicit NoteSearchSession(
        std::chrono::milliseconds snapshotInterval = defaultSnapshotInterval);
    // Cancels the search in progress and waits until it has stopped.
    ~NoteSearchSession();
    NoteSearchSession(const NoteSearchSession&) = delete;
    NoteSearchSession& operator=(const NoteSearchSession&) = delete;

    // Cancels the search in progress and starts searching the roots; returns
    // at once. onSnapshot receives zero or more interim snapshots and then
    // the final one, unless the search is cancelled first; after that it is
    // never called again for this search.
    void start(NoteSearchQuery query, std::vector<NoteSearchRoot> roots,
               SnapshotHandler onSnapshot);
    // Cancels the search in progress, if any; no snapshot of it arrives.
    void cancel();

private:
    std::chrono::milliseconds snapshotInterval_;
    // The token of the latest search; none before the first and after cancel.
    std::optional<NoteSearchCancellation> cancellation_;
    dispatch::SerialQueue queue_;
};

} // namespace quillmar
