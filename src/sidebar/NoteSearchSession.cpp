#include "sidebar/NoteSearchSession.h"

#include "sidebar/ContentSearchEngine.h"

namespace quillmar {

NoteSearchSession::NoteSearchSession(std::chrono::milliseconds snapshotInterval)
    : snapshotInterval_(snapshotInterval)
    , queue_(QStringLiteral("com.corvantis.quillmar.search")) {}

NoteSearchSession::~NoteSearchSession() {
    cancel();
}

void NoteSearchSession::start(NoteSearchQuery query, std::vector<NoteSearchRoot> roots,
                              SnapshotHandler onSnapshot) {
    cancel();
    const NoteSearchCancellation token;
    cancellation_ = token;
    const std::chrono::milliseconds interval = snapshotInterval_;
    // The queue is serial, so this search begins only after the previous one
    // has seen its cancellation and returned.
    queue_.async([query = std::move(query), roots = std::move(roots),
                  onSnapshot = std::move(onSnapshot), token, interval] {
        // A snapshot is checked against the token once more on arrival: one
        // posted just before a cancel must not reach the caller.
        const NoteContentSearch::SnapshotSink deliver = [&](NoteSearchSnapshot snapshot) {
            dispatch::runOnMainThread([snapshot = std::move(snapshot), onSnapshot, token] {
                if (!token.isCancelled()) {
                    onSnapshot(snapshot);
                }
            });
        };
        NoteContentSearch::searchAllRoots(query, roots, token, interval, deliver);
    });
}

void NoteSearchSession::cancel() {
    if (cancellation_) {
        cancellation_->cancel();
        cancellation_.reset();
    }
}

} // namespace quillmar
