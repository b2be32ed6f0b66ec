/*
 * Keeps attribute runs in chunks and finds, splits, replaces and merges them by text position. An
 * edit goes through replace(): splitAt() makes a run boundary, runs are removed and one is
 * inserted there, then mergeAround(), dropEmptyChunks() and splitOversizedChunks() tidy the chunks
 * nearby. Reads go through locate(), which uses and refreshes both the remembered position and the
 * summed chunk offsets. Neither is checked for staleness on use, so code that changes runs or
 * chunks has to clear the one and lower the valid part of the other.
 */
#include "platform/text/AttributeRunStore.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace quillmar {

// One chunk exists from the start and dropEmptyChunks() leaves one, so chunks_.back() in splitAt()
// works for an empty store too.
AttributeRunStore::AttributeRunStore()
    : chunks_(1) {}

std::size_t AttributeRunStore::runCount() const {
    std::size_t count = 0;
    for (const AttributeChunk& chunk : chunks_)
        count += chunk.runs.size();
    return count;
}

AttributeRunStore::Position AttributeRunStore::locate(std::int64_t position) {
    // The walk goes forward only; a position before the remembered run falls through to the
    // search. Stepping over a chunk border costs one of the steps as well.
    if (hasLastFound_ && position >= lastFound_.start) {
        Position at = lastFound_;
        for (int step = 0; step <= ForwardWalkLimit && at.chunk < chunks_.size(); ++step) {
            const auto& runs = chunks_[at.chunk].runs;
            if (at.run < runs.size()) {
                if (position < at.start + runs[at.run].length) {
                    lastFound_ = at;
                    return at;
                }
                at.start += runs[at.run].length;
                ++at.run;
            } else {
                ++at.chunk;
                at.run = 0;
            }
        }
    }

    if (starts_.size() != chunks_.size()) {
        starts_.resize(chunks_.size(), 0);
        validStarts_ = std::min(validStarts_, chunks_.size());
    }
    // Entries below validStarts_ are still right, so summing resumes there. Chunk lengths 10, 0
    // and 5 give the starts 0, 10 and 10.
    for (std::size_t i = validStarts_; i < chunks_.size(); ++i)
        starts_[i] = i == 0 ? 0 : starts_[i - 1] + chunks_[i - 1].length;
    validStarts_ = chunks_.size();

    // The chunk wanted is the last one starting at or before the position. With starts 0, 10 and
    // 10, position 10 lands in the third chunk, past the empty one.
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), position);
    std::size_t chunk = after == starts_.begin() ? 0 : std::size_t(after - starts_.begin()) - 1;
    while (chunk + 1 < chunks_.size() && chunks_[chunk].length == 0)
        ++chunk;

    const auto& runs = chunks_[chunk].runs;
    std::int64_t start = starts_[chunk];
    std::size_t run = 0;
    // Stops at the last run, so the index cannot leave the chunk.
    while (run + 1 < runs.size() && position >= start + runs[run].length) {
        start += runs[run].length;
        ++run;
    }
    lastFound_ = {chunk, run, start};
    hasLastFound_ = true;
    return lastFound_;
}

AttributeRunStore::Slot AttributeRunStore::splitAt(std::int64_t position) {
    if (position >= totalLength_)
        return {chunks_.size() - 1, chunks_.back().runs.size()};
    const Position at = locate(position);
    if (position == at.start)
        return {at.chunk, at.run};
    hasLastFound_ = false;
    auto& runs = chunks_[at.chunk].runs;
    const std::int64_t headLength = position - at.start;
    // A run of 10 starting at 20 and split at 24 becomes 4 and 6. The chunk's length and the start
    // offsets stay right because the sum does not change.
    AttributeRun tail{runs[at.run].length - headLength, runs[at.run].attributes};
    runs[at.run].length = headLength;
    runs.insert(runs.begin() + std::ptrdiff_t(at.run) + 1, std::move(tail));
    return {at.chunk, at.run + 1};
}

void AttributeRunStore::replace(std::int64_t position, std::int64_t removeLength,
                                std::int64_t insertLength, const Attributes& attributes) {
    const Slot slot = splitAt(position);
    hasLastFound_ = false;

    // Removal: whole runs first, then the head of a run that is longer than
    // what remains; chunks after the first start at their run 0.
    std::int64_t remaining = removeLength;
    // The slot itself stays fixed while these walk on. Runs before it are untouched and no chunk
    // is erased until later, so it still names the place for the insertion.
    std::size_t chunkIndex = slot.chunk;
    std::size_t runIndex = slot.run;
    std::size_t lastReached = slot.chunk;
    while (remaining > 0 && chunkIndex < chunks_.size()) {
        AttributeChunk& chunk = chunks_[chunkIndex];
        lastReached = chunkIndex;
        std::size_t end = runIndex;
        std::int64_t removed = 0;
        // Removing 9 units from runs of 3, 4 and 5 takes the first two whole (7 units); the 2 left
        // over then shorten the third run to 3.
        while (end < chunk.runs.size() && chunk.runs[end].length <= remaining - removed) {
            removed += chunk.runs[end].length;
            ++end;
        }
        chunk.runs.erase(chunk.runs.begin() + std::ptrdiff_t(runIndex),
                         chunk.runs.begin() + std::ptrdiff_t(end));
        chunk.length -= removed;
        remaining -= removed;
        if (remaining == 0)
            break;
        if (runIndex < chunk.runs.size()) {
            chunk.runs[runIndex].length -= remaining;
            chunk.length -= remaining;
            remaining = 0;
            break;
        }
        ++chunkIndex;
        runIndex = 0;
    }
    // Something remains when the removal reached past the end of the text; only what was really
    // taken off counts.
    totalLength_ -= removeLength - remaining;

    if (insertLength != 0) {
        AttributeChunk& chunk = chunks_[slot.chunk];
        chunk.runs.insert(chunk.runs.begin() + std::ptrdiff_t(slot.run),
                          AttributeRun{insertLength, attributes});
        chunk.length += insertLength;
        totalLength_ += insertLength;
    }

    lowerValidStarts(slot.chunk == 0 ? 0 : slot.chunk - 1);
    mergeAround(slot);
    // This is -1 for the first chunk, which is why the two calls below take signed indexes and
    // clip them.
    const auto first = std::ptrdiff_t(slot.chunk) - 1;
    dropEmptyChunks(first, std::ptrdiff_t(std::max(slot.chunk, lastReached)));
    splitOversizedChunks(first, std::ptrdiff_t(slot.chunk) + 1);
}

// Compares at most three neighbours: F goes into B, then G into the run that results. Equal runs
// of 3, 2 and 4 units thus end up as one of 9. Chunks emptied here are left in place for
// dropEmptyChunks().
void AttributeRunStore::mergeAround(Slot slot) {
    // F: the first run at or after the slot, skipping empty chunks.
    Slot f = slot;
    while (f.chunk < chunks_.size() && f.run >= chunks_[f.chunk].runs.size()) {
        ++f.chunk;
        f.run = 0;
    }
    if (f.chunk >= chunks_.size())
        return;

    // B: the nearest run before F.
    std::optional<Slot> b;
    if (f.run > 0) {
        b = Slot{f.chunk, f.run - 1};
    } else {
        for (std::size_t c = f.chunk; c-- > 0;) {
            if (!chunks_[c].runs.empty()) {
                b = Slot{c, chunks_[c].runs.size() - 1};
                break;
            }
        }
    }
    // Merges the run at `from` into the run at `into` (which lies before it).
    const auto mergeInto = [this](Slot into, Slot from) {
        AttributeRun& target = chunks_[into.chunk].runs[into.run];
        AttributeChunk& source = chunks_[from.chunk];
        const std::int64_t length = source.runs[from.run].length;
        target.length += length;
        chunks_[into.chunk].length += length;
        source.runs.erase(source.runs.begin() + std::ptrdiff_t(from.run));
        source.length -= length;
        lowerValidStarts(into.chunk);
    };
    if (b && chunks_[b->chunk].runs[b->run].attributes == chunks_[f.chunk].runs[f.run].attributes) {
        mergeInto(*b, f);
        // F's entry is gone now; the merged run B takes its place, so G is looked up right behind
        // it.
        f = *b;
    }

    // G: the run after F.
    Slot g{f.chunk, f.run + 1};
    while (g.chunk < chunks_.size() && g.run >= chunks_[g.chunk].runs.size()) {
        ++g.chunk;
        g.run = 0;
    }
    if (g.chunk < chunks_.size() &&
        chunks_[f.chunk].runs[f.run].attributes == chunks_[g.chunk].runs[g.run].attributes)
        mergeInto(f, g);
}

void AttributeRunStore::dropEmptyChunks(std::ptrdiff_t first, std::ptrdiff_t last) {
    first = std::max<std::ptrdiff_t>(first, 0);
    last = std::min<std::ptrdiff_t>(last, std::ptrdiff_t(chunks_.size()) - 1);
    // Going backwards keeps the indexes still to be visited unaffected by an erase.
    for (std::ptrdiff_t i = last; i >= first; --i) {
        if (chunks_[std::size_t(i)].runs.empty() && chunks_.size() > 1) {
            chunks_.erase(chunks_.begin() + i);
            lowerValidStarts(std::size_t(i));
            hasLastFound_ = false;
        }
    }
}

void AttributeRunStore::splitOversizedChunks(std::ptrdiff_t first, std::ptrdiff_t last) {
    first = std::max<std::ptrdiff_t>(first, 0);
    last = std::min<std::ptrdiff_t>(last, std::ptrdiff_t(chunks_.size()) - 1);
    for (std::ptrdiff_t i = last; i >= first; --i) {
        // A split's new chunk may itself be overfull; it is examined next.
        for (std::size_t j = std::size_t(i);
             j < chunks_.size() && chunks_[j].runs.size() > MaxRunsPerChunk; ++j) {
            AttributeChunk rest;
            auto& runs = chunks_[j].runs;
            // With 513 runs, 256 stay and 257 move on. With 1100 the inner loop splits three
            // times, leaving 256, 256, 256 and 332.
            rest.runs.assign(std::make_move_iterator(runs.begin() + RunsKeptOnSplit),
                             std::make_move_iterator(runs.end()));
            runs.erase(runs.begin() + RunsKeptOnSplit, runs.end());
            for (const AttributeRun& run : rest.runs)
                rest.length += run.length;
            chunks_[j].length -= rest.length;
            chunks_.insert(chunks_.begin() + std::ptrdiff_t(j) + 1, std::move(rest));
            lowerValidStarts(j);
            hasLastFound_ = false;
        }
    }
}

void AttributeRunStore::collect(Range range, std::vector<AttributeRun>& out) {
    // Also keeps locate() from being asked for a position outside the text.
    if (range.length <= 0 || range.location >= totalLength_)
        return;
    Position at = locate(range.location);
    std::int64_t cursor = range.location;
    while (cursor < range.end() && at.chunk < chunks_.size()) {
        const auto& runs = chunks_[at.chunk].runs;
        if (at.run >= runs.size()) {
            ++at.chunk;
            at.run = 0;
            continue;
        }
        const std::int64_t runEnd = at.start + runs[at.run].length;
        // The cursor cuts the first run's head and the range's end cuts the last run's tail: range
        // 3..7 over two runs of 5 yields lengths 2 and 2.
        const std::int64_t stop = std::min(runEnd, range.end());
        out.push_back({stop - cursor, runs[at.run].attributes});
        cursor = stop;
        at.start = runEnd;
        ++at.run;
    }
}

} // namespace quillmar
