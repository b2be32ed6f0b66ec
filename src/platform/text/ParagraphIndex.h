#pragma once

#include "platform/core/SplitText.h"
#include "platform/text/ParagraphLayout.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quillmar {

// The height a paragraph is given until it is laid out: as many lines of the
// estimated line height as its characters fill at the average character
// width. A plain value, so that paragraphs can be scanned on any thread.
struct HeightEstimate {
    double lineHeight = 16;
    double characterWidth = 7;
    double width = 1.0e6;

    double operator()(std::int64_t contentLength) const {
        return std::max(1.0, std::ceil(double(contentLength) * characterWidth / width)) *
               lineHeight;
    }
    friend bool operator==(const HeightEstimate&, const HeightEstimate&) = default;
};

// One paragraph: its length with the separator, its height (laid out or
// estimated) and, once laid out, its layout (shared so the layout cache can
// release it while a caller still walks it).
struct ParagraphRecord {
    std::int64_t length = 0;
    qint8 separatorLength = 0;
    bool laidOut = false;
    double height = 0;
    std::shared_ptr<ParagraphLayout> layout;
};

// The paragraphs of a text in blocks of at most 512, with lazily summed block
// offsets in characters and in height: finding the paragraph at a character
// index or at a y coordinate is a binary search over blocks plus a short walk,
// and an edit or a new height touches one block and marks the sums behind it.
// This is what lets a text of millions of units be laid out only where it is
// looked at while its total height stays known (estimated elsewhere).
//
// Edits move blocks, not paragraphs: the blocks between the ends of a
// replaced stretch leave whole, and the paragraphs of a long new text can be
// scanned elsewhere (ScannedParagraphs) and move in as blocks, so that the
// thread that owns the index does not walk millions of paragraphs.
class ParagraphIndex {
public:
    static constexpr std::size_t MaxPerBlock = 512;
    static constexpr std::size_t KeptOnSplit = 256;

    struct Cursor {
        std::size_t block = 0;
        std::size_t item = 0;
        std::int64_t start = 0;
        double top = 0;
    };

    // The paragraphs of the whole text, unlaid, with estimated heights.
    void reset(const SplitText& text, const HeightEstimate& estimate);
    // Replaces the paragraphs that cover [start, oldEnd) (start and oldEnd on
    // paragraph boundaries) by those of text's [start, newEnd). Returns the
    // paragraphs it removed, for the caller to let go of (those of a long
    // stretch are freed best off the main thread, releaseLayouts() first).
    [[nodiscard]] ParagraphIndex replace(std::int64_t start, std::int64_t oldEnd,
                                         std::int64_t newEnd, const SplitText& text,
                                         const HeightEstimate& estimate);
    // The same, with the paragraphs of text's [inner.location, inner.end())
    // (a stretch of [start, newEnd) on paragraph boundaries) taken from
    // innerParagraphs, an index of exactly that stretch: only the rest is
    // scanned.
    [[nodiscard]] ParagraphIndex replace(std::int64_t start, std::int64_t oldEnd,
                                         std::int64_t newEnd, const SplitText& text,
                                         const HeightEstimate& estimate, Range inner,
                                         ParagraphIndex&& innerParagraphs);

    bool isEmpty() const { return count_ == 0; }
    std::size_t count() const { return count_; }
    std::int64_t totalLength() const { return totalLength_; }
    double totalHeight();

    // The paragraph holding the index (the last one for the text's length).
    Cursor atCharacter(std::int64_t index);
    // The paragraph at y (the first for y < 0, the last beyond the end).
    Cursor atY(double y);
    // The following paragraph; false at the end.
    bool advance(Cursor& cursor) const;
    bool isValid(const Cursor& cursor) const {
        return cursor.block < blocks_.size() && cursor.item < blocks_[cursor.block].items.size();
    }

    ParagraphRecord& record(const Cursor& cursor) {
        return blocks_[cursor.block].items[cursor.item];
    }
    void setHeight(const Cursor& cursor, double height);
    void setLaidOut(const Cursor& cursor, bool laidOut);
    // The start of the first paragraph not laid out; the total length when all are.
    std::int64_t firstUnlaidCharacter();
    // Marks every paragraph unlaid and re-estimates; laid-out heights stay as estimates when
    // keepHeights.
    void invalidateAll(const HeightEstimate& estimate, bool keepHeights);

    // The first and the last paragraph, and their removal (the index must
    // not be empty).
    const ParagraphRecord& first() const { return blocks_.front().items.front(); }
    const ParagraphRecord& last() const { return blocks_.back().items.back(); }
    void removeFirst();
    void removeLast();
    // Drops the layouts of the paragraphs, which hold shaped text that the
    // main thread must let go of; the records are then plain data that any
    // thread may free.
    void releaseLayouts();

private:
    struct Block {
        std::vector<ParagraphRecord> items;
        std::int64_t length = 0;
        double height = 0;
        std::size_t unlaid = 0;
    };

    void updateSums();
    static void recount(Block& block);
    std::size_t blockAtCharacter(std::int64_t index);
    // Appends the paragraphs of text's [start, end) to blocks, in blocks of
    // KeptOnSplit, counted.
    static void scan(const SplitText& text, std::int64_t start, std::int64_t end,
                     const HeightEstimate& estimate, std::vector<Block>& blocks);
    // Replaces the paragraphs that cover [start, oldEnd) by the counted
    // blocks of incoming, which move in whole; returns those it removed.
    ParagraphIndex splice(std::int64_t start, std::int64_t oldEnd, std::vector<Block> incoming);

    std::vector<Block> blocks_;
    std::vector<std::int64_t> blockStarts_;
    std::vector<double> blockTops_;
    std::size_t validSums_ = 0;
    std::size_t count_ = 0;
    std::int64_t totalLength_ = 0;
};

// The paragraphs of a text on its own, scanned ahead of the edit that puts it
// into a storage, on any thread: the layout manager takes them instead of
// scanning a long inserted text itself (LayoutManager::expectInsertion()).
struct ScannedParagraphs {
    ScannedParagraphs(const SplitText& text, const HeightEstimate& estimate)
        : estimate(estimate) {
        paragraphs.reset(text, estimate);
    }

    HeightEstimate estimate;
    ParagraphIndex paragraphs;
};

} // namespace quillmar
