#pragma once

#include "platform/core/Range.h"
#include "platform/text/AttributedString.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillmar {

// A chunk of consecutive attribute runs; `length` is the sum of their lengths.
struct AttributeChunk {
    std::vector<AttributeRun> runs;
    std::int64_t length = 0;
};

// The attribute runs of a whole text in two levels: chunks of at most 512 runs,
// so that inserting or erasing a run moves at most a few hundred entries, and
// lazily summed chunk start offsets for binary search. The last position found
// is remembered, so reading in order (as layout does) walks a few runs instead
// of searching.
class AttributeRunStore {
public:
    // A chunk holds at most this many runs once an edit has finished.
    static constexpr std::size_t MaxRunsPerChunk = 512;
    // An overfull chunk keeps this many runs and gives the rest to a new neighbour.
    static constexpr std::size_t RunsKeptOnSplit = 256;
    // Steps the remembered position may walk forward before a binary search.
    static constexpr int ForwardWalkLimit = 16;

    struct Position {
        std::size_t chunk = 0;
        std::size_t run = 0;
        std::int64_t start = 0;
    };
    struct Slot {
        std::size_t chunk = 0;
        std::size_t run = 0;
    };

    AttributeRunStore();

    std::int64_t totalLength() const { return totalLength_; }
    std::size_t runCount() const;
    std::vector<AttributeChunk>& chunks() { return chunks_; }
    const std::vector<AttributeChunk>& chunks() const { return chunks_; }

    // The run that holds the position; the caller guarantees position < totalLength.
    Position locate(std::int64_t position);
    // Makes the position a run boundary and answers the run that starts there;
    // at or beyond the end, the last chunk and one past its last run.
    Slot splitAt(std::int64_t position);
    // Removes the runs of removeLength units at position and inserts one run of
    // insertLength units with the attributes there, merging equal neighbours.
    void replace(std::int64_t position, std::int64_t removeLength, std::int64_t insertLength,
                 const Attributes& attributes);
    // Merges the run at the slot with equal neighbours, across chunk borders.
    void mergeAround(Slot slot);
    // Over chunk indexes first..last (clipped): erase chunks without runs (one
    // always stays) / split chunks of more than 512 runs.
    void dropEmptyChunks(std::ptrdiff_t first, std::ptrdiff_t last);
    void splitOversizedChunks(std::ptrdiff_t first, std::ptrdiff_t last);
    // Appends the runs that cover the range, clipped to it.
    void collect(Range range, std::vector<AttributeRun>& out);

    void clearLastFound() { hasLastFound_ = false; }
    // Marks chunk start offsets from the chunk on as needing recomputation.
    void lowerValidStarts(std::size_t chunk) { validStarts_ = std::min(validStarts_, chunk); }

private:
    std::vector<AttributeChunk> chunks_;
    bool hasLastFound_ = false;
    Position lastFound_;
    std::vector<std::int64_t> starts_;
    std::size_t validStarts_ = 0;
    std::int64_t totalLength_ = 0;
};

} // namespace quillmar
