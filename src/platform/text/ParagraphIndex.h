#pragma once

#include "platform/core/SplitText.h"
#include "platform/text/ParagraphLayout.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quillmar {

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

    using Estimator = std::function<double(std::int64_t contentLength)>;

    // The paragraphs of the whole text, unlaid, with estimated heights.
    void reset(const SplitText& text, const Estimator& estimate);
    // Replaces the paragraphs that cover [start, oldEnd) (start and oldEnd on
    // paragraph boundaries) by those of text's [start, newEnd).
    void replace(std::int64_t start, std::int64_t oldEnd, std::int64_t newEnd,
                 const SplitText& text, const Estimator& estimate);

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
    void invalidateAll(const Estimator& estimate, bool keepHeights);

private:
    struct Block {
        std::vector<ParagraphRecord> items;
        std::int64_t length = 0;
        double height = 0;
        std::size_t unlaid = 0;
    };

    void updateSums();
    void recount(Block& block);
    std::size_t blockAtCharacter(std::int64_t index);
    static std::vector<ParagraphRecord> scan(const SplitText& text, std::int64_t start,
                                             std::int64_t end, const Estimator& estimate);

    std::vector<Block> blocks_;
    std::vector<std::int64_t> blockStarts_;
    std::vector<double> blockTops_;
    std::size_t validSums_ = 0;
    std::size_t count_ = 0;
    std::int64_t totalLength_ = 0;
};

} // namespace quillmar
