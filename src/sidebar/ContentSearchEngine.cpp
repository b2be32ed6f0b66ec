/*
 * Searches the roots one after another and posts sorted snapshots as results come in. For each
 * root a walk fills a CandidateFeed while the consumer takes batches from it, scans each batch in
 * parallel, trims it to the match limit and merges it into one sorted list. That list, the match
 * count and the limit flag carry over from root to root and are touched only outside the parallel
 * scans. Snapshots on the way are spaced by an interval, and a last one marked complete follows
 * unless the search was cancelled.
 */
#include "sidebar/ContentSearchEngine.h"

#include "platform/core/Dispatch.h"
#include "platform/core/NameOrder.h"
#include "sidebar/CandidateFeed.h"
#include "sidebar/SearchItemWalk.h"
#include "sidebar/SearchableContentReader.h"
#include "sidebar/TextMatches.h"

#include <QHash>
#include <algorithm>
#include <limits>
#include <system_error>
#include <thread>

namespace quillmar::NoteContentSearch {

namespace {

// Lower ranks sort first within a root. The return after the switch covers a value that is none of
// the enumerators.
int kindRank(NoteSearchItemKind kind) {
    switch (kind) {
    case NoteSearchItemKind::note:
        return 0;
    case NoteSearchItemKind::board:
        return 1;
    case NoteSearchItemKind::chat:
        return 2;
    case NoteSearchItemKind::file:
        return 3;
    case NoteSearchItemKind::folder:
        return 4;
    }
    return 4;
}

// A result with its sort keys, computed once: the list is kept sorted while
// batches arrive, and the collation key of the path is the costly part.
struct OrderedEntry {
    NoteSearchResult result;
    qsizetype rootPosition;
    int kindRank;
    QByteArray pathKey;
};

// Compares by root, kind, name match and path key, in that order, so a note found only by its
// content still precedes a folder of the same root whose name matches. Entries equal in all four
// stay in arrival order, which the stable sort and the merge rely on.
bool precedes(const OrderedEntry& first, const OrderedEntry& second) {
    if (first.rootPosition != second.rootPosition) {
        return first.rootPosition < second.rootPosition;
    }
    if (first.kindRank != second.kindRank) {
        return first.kindRank < second.kindRank;
    }
    if (first.result.nameMatches != second.result.nameMatches) {
        return first.result.nameMatches;
    }
    return first.pathKey < second.pathKey;
}

class ResultOrder {
public:
    explicit ResultOrder(const QStringList& rootIDs) {
        for (qsizetype index = 0; index < rootIDs.size(); ++index) {
            // A repeated ID keeps its first position: for the IDs a, b, a, results of a sort at 0
            // and those of b at 1.
            if (!positions_.contains(rootIDs[index])) {
                positions_.insert(rootIDs[index], index);
            }
        }
    }

    std::vector<OrderedEntry> sorted(std::vector<NoteSearchResult> results) const {
        std::vector<OrderedEntry> entries;
        entries.reserve(results.size());
        for (NoteSearchResult& result : results) {
            const QString name = result.url.fileName();
            // The folder "a/b" and the name "c.md" give "a/b/c.md"; an empty folder path adds no
            // leading slash.
            const QString path =
                result.folderPath.isEmpty() ? name : result.folderPath + u'/' + name;
            // Results of a root that is not in the list sort after all others.
            const qsizetype position =
                positions_.value(result.rootID, std::numeric_limits<qsizetype>::max());
            // Read before result is moved into the entry below, as the position and path are.
            const int rank = kindRank(result.kind);
            entries.push_back({std::move(result), position, rank, localizedStandardSortKey(path)});
        }
        std::ranges::stable_sort(entries, precedes);
        return entries;
    }

private:
    QHash<QString, qsizetype> positions_;
};

// The state of one search; lives on the thread that runs it.
class SearchRun {
public:
    SearchRun(const NoteSearchQuery& query, const std::vector<NoteSearchRoot>& roots,
              const NoteSearchCancellation& cancellation,
              std::chrono::milliseconds snapshotInterval, const SnapshotSink& post)
        : query_(query)
        , roots_(roots)
        , cancellation_(cancellation)
        , snapshotInterval_(snapshotInterval)
        , post_(post)
        , order_(rootIDs(roots)) {}

    // An invalid expression skips the roots but still posts a complete snapshot without results,
    // so the receiver learns that the search has ended.
    void run() {
        if (!query_.isInvalidExpression()) {
            for (const NoteSearchRoot& root : roots_) {
                if (cancellation_.isCancelled() || limitHit_) {
                    break;
                }
                root.access([&] { searchRoot(root); });
            }
        }
        if (!cancellation_.isCancelled()) {
            post_(snapshot(true, limitHit_));
        }
    }

private:
    static QStringList rootIDs(const std::vector<NoteSearchRoot>& roots) {
        QStringList ids;
        for (const NoteSearchRoot& root : roots) {
            ids.append(root.id);
        }
        return ids;
    }

    // The walk runs on a thread of its own, so a busy thread pool can never
    // hold it back while the scan waits for it; it is joined before the root
    // is done, so no walk outlives its root.
    void searchRoot(const NoteSearchRoot& root) {
        CandidateFeed feed;
        // takeBatch and waitUntilFinished both wait for finish, so it has to follow the walk even
        // when the walk was cut short.
        const auto produce = [&] {
            collectCandidates(root, query_, cancellation_, feed);
            feed.finish();
        };
        std::thread producer;
        try {
            producer = std::thread(produce);
        } catch (const std::system_error&) {
            // No thread could be started, so the walk runs here to its end; the consumer then
            // finds a finished feed and never waits.
            produce();
        }
        consume(root, feed);
        // The consumer may leave early, on cancellation or at the limit, with the walk still
        // going: stop tells the walk so. The feed is a local the producer holds by reference, so
        // this function must not return before the producer is done.
        feed.stop();
        feed.waitUntilFinished();
        if (producer.joinable()) {
            producer.join();
        }
    }

    void consume(const NoteSearchRoot& root, CandidateFeed& feed) {
        std::size_t next = 0;
        while (!cancellation_.isCancelled() && !limitHit_) {
            // The batch is a copy, so the scans read it without the feed's lock while the walk
            // goes on appending.
            const std::vector<Candidate> batch = feed.takeBatch(next);
            if (batch.empty()) {
                return;
            }
            next += batch.size();
            // Each scan writes only its own slot, and the loop returns after
            // every scan ended, so the resultSlots need no lock; reading them in
            // index order reports the batch in walk order.
            std::vector<std::optional<NoteSearchResult>> resultSlots(batch.size());
            dispatch::concurrentPerform(batch.size(), [&](std::size_t index) {
                if (!cancellation_.isCancelled()) {
                    resultSlots[index] = scanCandidate(batch[index], root.id, query_);
                }
            });
            // Scans begun after the cancellation left their slots empty, so the batch is dropped
            // rather than reported with gaps.
            if (cancellation_.isCancelled()) {
                return;
            }
            std::vector<NoteSearchResult> output = limited(resultSlots);
            if (!output.empty()) {
                absorbBatch(std::move(output));
            }
        }
    }

    // The batch's results up to the search's match limit; the result that
    // crosses it keeps only the matches that fit, possibly none.
    std::vector<NoteSearchResult>
    limited(std::vector<std::optional<NoteSearchResult>>& resultSlots) {
        std::vector<NoteSearchResult> output;
        for (std::optional<NoteSearchResult>& slot : resultSlots) {
            if (!slot) {
                continue;
            }
            const qsizetype remaining = matchesPerSearch - totalMatches_;
            // With room for 10 matches, a result holding 25 is cut to 10, the flag is set and the
            // later slots are dropped. A result that fills the room exactly does not set the flag;
            // the next one with a match does, and is kept with none.
            if (qsizetype(slot->matches.size()) > remaining) {
                limitHit_ = true;
                slot->matches.resize(std::size_t(remaining));
                totalMatches_ += remaining;
                output.push_back(std::move(*slot));
                break;
            }
            totalMatches_ += qsizetype(slot->matches.size());
            output.push_back(std::move(*slot));
        }
        return output;
    }

    // Sorts only the new batch and merges it into the list already in order, so the keys of
    // earlier results are not computed again.
    void absorbBatch(std::vector<NoteSearchResult> batch) {
        std::vector<OrderedEntry> added = order_.sorted(std::move(batch));
        std::vector<OrderedEntry> merged;
        merged.reserve(accumulated_.size() + added.size());
        // Earlier results go first among equals, as a stable sort of the
        // whole list in arrival order would put them.
        std::ranges::merge(
            std::make_move_iterator(accumulated_.begin()),
            std::make_move_iterator(accumulated_.end()), std::make_move_iterator(added.begin()),
            std::make_move_iterator(added.end()), std::back_inserter(merged), precedes);
        accumulated_ = std::move(merged);
        const auto now = std::chrono::steady_clock::now();
        // The first batch with results is posted at once. No timer runs: results held back within
        // the interval appear with a later batch or in the final snapshot.
        if (!lastSnapshot_ || now - *lastSnapshot_ >= snapshotInterval_) {
            lastSnapshot_ = now;
            post_(snapshot(false, false));
        }
    }

    // Copies the results, because the accumulated entries are still needed for later merges and
    // snapshots.
    NoteSearchSnapshot snapshot(bool isComplete, bool limitHit) const {
        NoteSearchSnapshot snapshot{query_, {}, isComplete, limitHit};
        snapshot.results.reserve(accumulated_.size());
        for (const OrderedEntry& entry : accumulated_) {
            snapshot.results.push_back(entry.result);
        }
        return snapshot;
    }

    // These refer to the caller's objects, so a run must not outlive the call it was made in.
    const NoteSearchQuery& query_;
    const std::vector<NoteSearchRoot>& roots_;
    const NoteSearchCancellation& cancellation_;
    const std::chrono::milliseconds snapshotInterval_;
    const SnapshotSink& post_;
    const ResultOrder order_;

    // Sorted by precedes between batches, as the merge requires of both its inputs.
    std::vector<OrderedEntry> accumulated_;
    std::optional<std::chrono::steady_clock::time_point> lastSnapshot_; // none: never
    bool limitHit_ = false;
    // Counts over all roots and never passes matchesPerSearch, so the room left is never negative.
    qsizetype totalMatches_ = 0;
};

NoteSearchResult resultFor(const Candidate& candidate, const QString& rootID) {
    NoteSearchResult result;
    result.rootID = rootID;
    result.url = candidate.url;
    result.kind = candidate.kind;
    result.folderPath = candidate.folderPath;
    result.nameMatches = candidate.nameMatches;
    return result;
}

} // namespace

// The run is a temporary that ends within this call, so the arguments need to live only until it
// returns.
void searchAllRoots(const NoteSearchQuery& query, const std::vector<NoteSearchRoot>& roots,
                    const NoteSearchCancellation& cancellation,
                    std::chrono::milliseconds snapshotInterval, const SnapshotSink& post) {
    SearchRun(query, roots, cancellation, snapshotInterval, post).run();
}

// Runs for several candidates at once during a search, so it keeps no state between calls and
// returns its result instead of storing it.
std::optional<NoteSearchResult> scanCandidate(const Candidate& candidate, const QString& rootID,
                                              const NoteSearchQuery& query) {
    const SearchableContent content = searchableTextBlocks(candidate);
    if (content.outcome != SearchableContent::Outcome::blocks) {
        // An item without searchable blocks can be found by its name alone; a secret one whose
        // name does not match is left out entirely.
        if (!candidate.nameMatches) {
            return std::nullopt;
        }
        NoteSearchResult result = resultFor(candidate, rootID);
        result.isSecret = content.outcome == SearchableContent::Outcome::secret;
        return result;
    }
    std::vector<NoteSearchMatch> matches;
    for (const TextBlock& block : content.blocks) {
        // Each block may use only the room earlier ones left: after 30 matches, the next block is
        // asked for at most matchesPerItem - 30. Stopping here keeps that number above zero.
        if (qsizetype(matches.size()) >= matchesPerItem) {
            break;
        }
        std::vector<NoteSearchMatch> found = textMatches(
            block.text, block.isFileText, query, matchesPerItem - qsizetype(matches.size()));
        std::ranges::move(found, std::back_inserter(matches));
    }
    if (matches.empty() && !candidate.nameMatches) {
        return std::nullopt;
    }
    NoteSearchResult result = resultFor(candidate, rootID);
    result.matches = std::move(matches);
    return result;
}

// Puts a whole list into the order a running search keeps; the sort keys are dropped and the
// results moved out.
std::vector<NoteSearchResult> orderedResults(std::vector<NoteSearchResult> results,
                                             const QStringList& rootIDs) {
    std::vector<OrderedEntry> entries = ResultOrder(rootIDs).sorted(std::move(results));
    std::vector<NoteSearchResult> ordered;
    ordered.reserve(entries.size());
    for (OrderedEntry& entry : entries) {
        ordered.push_back(std::move(entry.result));
    }
    return ordered;
}

} // namespace quillmar::NoteContentSearch
