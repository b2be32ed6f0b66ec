/*
 * Splits text into paragraph records held in blocks, and finds the paragraph at a character index
 * or a y coordinate. scan() builds blocks from text, splice() exchanges a stretch of them, and
 * both replace() forms scan first and then splice. A block carries totals of its records, and
 * updateSums() adds those totals up into block starts and tops when a lookup needs them. A change
 * to lengths or heights therefore has to refresh the block's totals and lower validSums_ to the
 * first entry that may be stale. No block stays empty, which advance() and the lookups rely on.
 */
#include "platform/text/ParagraphIndex.h"

#include "platform/text/TextStorage.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace quillmar {

// Walks the units once. "ab\r\ncd" gives a record of length 4 with separator 2, then one of length
// 2 with separator 0. Text that ends in a separator gets no empty record after it, and an empty
// stretch adds nothing.
void ParagraphIndex::scan(const SplitText& text, std::int64_t start, std::int64_t end,
                          const HeightEstimate& estimate, std::vector<Block>& blocks) {
    const auto add = [&](std::int64_t length, qint8 separator) {
        // Filling blocks to half of MaxPerBlock leaves room for splice() to join kept paragraphs
        // to them. A last block already in the vector is filled further while it is below that
        // size.
        if (blocks.empty() || blocks.back().items.size() >= KeptOnSplit) {
            blocks.emplace_back();
            blocks.back().items.reserve(KeptOnSplit);
        }
        Block& block = blocks.back();
        ParagraphRecord& record = block.items.emplace_back();
        record.length = length;
        record.separatorLength = separator;
        record.height = estimate(length - separator);
        block.length += length;
        block.height += record.height;
        ++block.unlaid;
    };
    std::int64_t paragraphStart = start;
    std::int64_t i = start;
    while (i < end) {
        const char16_t unit = text[i].unicode();
        if (!isParagraphSeparator(unit)) {
            ++i;
            continue;
        }
        // Taking \r\n as one separator keeps the \n from becoming a paragraph of its own.
        const qint8 separator =
            (unit == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
        add(i + separator - paragraphStart, separator);
        i += separator;
        paragraphStart = i;
    }
    if (paragraphStart < end)
        add(end - paragraphStart, 0);
}

void ParagraphIndex::reset(const SplitText& text, const HeightEstimate& estimate) {
    blocks_.clear();
    validSums_ = 0;
    scan(text, 0, text.size(), estimate, blocks_);
    count_ = 0;
    for (const Block& block : blocks_)
        count_ += block.items.size();
    totalLength_ = text.size();
}

// Rebuilds the totals after records were moved in or out. It leaves validSums_ alone, so lowering
// that is up to the caller.
void ParagraphIndex::recount(Block& block) {
    block.length = 0;
    block.height = 0;
    block.unlaid = 0;
    for (const ParagraphRecord& record : block.items) {
        block.length += record.length;
        block.height += record.height;
        block.unlaid += record.laidOut ? 0 : 1;
    }
}

void ParagraphIndex::updateSums() {
    blockStarts_.resize(blocks_.size());
    blockTops_.resize(blocks_.size());
    // Entry i needs just entry i - 1 and the block before it, so the loop can resume at the first
    // stale entry. Block lengths 10, 20 and 5 give starts 0, 10 and 30.
    for (std::size_t i = validSums_; i < blocks_.size(); ++i) {
        blockStarts_[i] = i == 0 ? 0 : blockStarts_[i - 1] + blocks_[i - 1].length;
        blockTops_[i] = i == 0 ? 0 : blockTops_[i - 1] + blocks_[i - 1].height;
    }
    validSums_ = blocks_.size();
}

double ParagraphIndex::totalHeight() {
    if (blocks_.empty())
        return 0;
    updateSums();
    return blockTops_.back() + blocks_.back().height;
}

std::size_t ParagraphIndex::blockAtCharacter(std::int64_t index) {
    updateSums();
    // Finds the first block that starts after the index; the one before it holds the index. With
    // starts 0, 10 and 30, index 10 gives block 1. A negative index gives block 0, one past the
    // end the last block.
    const auto after = std::upper_bound(blockStarts_.begin(), blockStarts_.end(), index);
    return after == blockStarts_.begin() ? 0 : std::size_t(after - blockStarts_.begin()) - 1;
}

ParagraphIndex::Cursor ParagraphIndex::atCharacter(std::int64_t index) {
    if (blocks_.empty())
        return {};
    const std::size_t block = blockAtCharacter(index);
    Cursor cursor{block, 0, blockStarts_[block], blockTops_[block]};
    const auto& items = blocks_[block].items;
    // Stopping at the last item makes an index at or past the end of the text land on the last
    // paragraph.
    while (cursor.item + 1 < items.size() && index >= cursor.start + items[cursor.item].length) {
        cursor.start += items[cursor.item].length;
        cursor.top += items[cursor.item].height;
        ++cursor.item;
    }
    return cursor;
}

ParagraphIndex::Cursor ParagraphIndex::atY(double y) {
    if (blocks_.empty())
        return {};
    updateSums();
    const auto after = std::upper_bound(blockTops_.begin(), blockTops_.end(), y);
    std::size_t block =
        after == blockTops_.begin() ? 0 : std::size_t(after - blockTops_.begin()) - 1;
    Cursor cursor{block, 0, blockStarts_[block], blockTops_[block]};
    for (;;) {
        const auto& items = blocks_[cursor.block].items;
        // The strict comparison passes over paragraphs of zero height and gives a y on a border to
        // the lower paragraph.
        if (y < cursor.top + items[cursor.item].height)
            return cursor;
        // advance() moves its cursor even when it returns false, so it gets a copy and the last
        // valid position can still be returned.
        Cursor next = cursor;
        if (!advance(next))
            return cursor;
        cursor = next;
    }
}

// Carries start and top along from the cursor itself, so it needs no block sums. After false the
// cursor stands past the last block and must not be given to record().
bool ParagraphIndex::advance(Cursor& cursor) const {
    const ParagraphRecord& record = blocks_[cursor.block].items[cursor.item];
    cursor.start += record.length;
    cursor.top += record.height;
    if (++cursor.item >= blocks_[cursor.block].items.size()) {
        ++cursor.block;
        cursor.item = 0;
    }
    return cursor.block < blocks_.size();
}

void ParagraphIndex::setHeight(const Cursor& cursor, double height) {
    Block& block = blocks_[cursor.block];
    ParagraphRecord& record = block.items[cursor.item];
    block.height += height - record.height;
    record.height = height;
    // A block's own top does not depend on its height, so the entries up to and including this
    // block stay valid.
    validSums_ = std::min(validSums_, cursor.block + 1);
}

void ParagraphIndex::setLaidOut(const Cursor& cursor, bool laidOut) {
    Block& block = blocks_[cursor.block];
    ParagraphRecord& record = block.items[cursor.item];
    // Without this return, setting the same state twice would change the unlaid count twice.
    if (record.laidOut == laidOut)
        return;
    record.laidOut = laidOut;
    if (laidOut)
        --block.unlaid;
    else
        ++block.unlaid;
}

std::int64_t ParagraphIndex::firstUnlaidCharacter() {
    updateSums();
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        // The count spares a walk through the records of blocks that are fully laid out.
        if (blocks_[b].unlaid == 0)
            continue;
        std::int64_t start = blockStarts_[b];
        for (const ParagraphRecord& record : blocks_[b].items) {
            if (!record.laidOut)
                return start;
            start += record.length;
        }
    }
    return totalLength_;
}

void ParagraphIndex::invalidateAll(const HeightEstimate& estimate, bool keepHeights) {
    for (Block& block : blocks_) {
        for (ParagraphRecord& record : block.items) {
            // Reads laidOut before it is cleared below; a height that was itself an estimate is
            // renewed even with keepHeights.
            if (!(keepHeights && record.laidOut))
                record.height = estimate(record.length - record.separatorLength);
            record.laidOut = false;
            record.layout.reset();
        }
        recount(block);
    }
    validSums_ = 0;
}

ParagraphIndex ParagraphIndex::replace(std::int64_t start, std::int64_t oldEnd, std::int64_t newEnd,
                                       const SplitText& text, const HeightEstimate& estimate) {
    std::vector<Block> incoming;
    scan(text, start, newEnd, estimate, incoming);
    return splice(start, oldEnd, std::move(incoming));
}

ParagraphIndex ParagraphIndex::replace(std::int64_t start, std::int64_t oldEnd, std::int64_t newEnd,
                                       const SplitText& text, const HeightEstimate& estimate,
                                       Range inner, ParagraphIndex&& innerParagraphs) {
    std::vector<Block> incoming;
    incoming.reserve(innerParagraphs.blocks_.size() + 2);
    // The three steps follow text order, since a block's place in incoming decides its characters'
    // offsets.
    scan(text, start, inner.location, estimate, incoming);
    std::move(innerParagraphs.blocks_.begin(), innerParagraphs.blocks_.end(),
              std::back_inserter(incoming));
    // The count and length would still describe the blocks that were moved away, so the index is
    // made empty again.
    innerParagraphs = ParagraphIndex();
    scan(text, inner.end(), newEnd, estimate, incoming);
    return splice(start, oldEnd, std::move(incoming));
}

// Cuts the touched blocks into front, removed and back, lines up front, incoming and back as
// pieces, and moves those into the slots the cut blocks left. On an empty index nothing is cut,
// first and taken stay 0, and the pieces are simply inserted.
ParagraphIndex ParagraphIndex::splice(std::int64_t start, std::int64_t oldEnd,
                                      std::vector<Block> incoming) {
    std::erase_if(incoming, [](const Block& block) { return block.items.empty(); });
    std::size_t inserted = 0;
    std::int64_t insertedLength = 0;
    for (const Block& block : incoming) {
        inserted += block.items.size();
        insertedLength += block.length;
    }

    // The blocks that hold the old paragraphs, or the one the new ones join,
    // leave whole; the paragraphs of the first before start (front) and of
    // the last from oldEnd on (back) stay.
    ParagraphIndex removed;
    std::size_t first = 0;
    std::size_t taken = 0;
    Block front;
    Block back;
    if (!blocks_.empty()) {
        first = blockAtCharacter(start);
        // Looks up the last removed character, because oldEnd itself would draw in the following
        // block when it lies on a block border.
        const std::size_t last = oldEnd > start ? blockAtCharacter(oldEnd - 1) : first;
        std::size_t head = 0;
        // head becomes the number of records before start, tail the index of the first record kept
        // from oldEnd on. For a pure insertion the two are equal and nothing is removed.
        for (std::int64_t at = blockStarts_[first]; at < start; ++head)
            at += blocks_[first].items[head].length;
        std::size_t tail = blocks_[last].items.size();
        for (std::int64_t at = blockStarts_[last] + blocks_[last].length; at > oldEnd; --tail)
            at -= blocks_[last].items[tail - 1].length;
        taken = last + 1 - first;
        removed.blocks_.assign(std::make_move_iterator(blocks_.begin() + std::ptrdiff_t(first)),
                               std::make_move_iterator(blocks_.begin() + std::ptrdiff_t(last) + 1));
        // The back is cut off before the front: when both lie in the same block, erasing the front
        // first would shift the records and make tail wrong.
        auto& lastItems = removed.blocks_.back().items;
        back.items.assign(std::make_move_iterator(lastItems.begin() + std::ptrdiff_t(tail)),
                          std::make_move_iterator(lastItems.end()));
        lastItems.erase(lastItems.begin() + std::ptrdiff_t(tail), lastItems.end());
        auto& firstItems = removed.blocks_.front().items;
        front.items.assign(std::make_move_iterator(firstItems.begin()),
                           std::make_move_iterator(firstItems.begin() + std::ptrdiff_t(head)));
        firstItems.erase(firstItems.begin(), firstItems.begin() + std::ptrdiff_t(head));
        recount(removed.blocks_.front());
        recount(removed.blocks_.back());
        std::erase_if(removed.blocks_, [](const Block& block) { return block.items.empty(); });
        for (const Block& block : removed.blocks_)
            removed.count_ += block.items.size();
        removed.totalLength_ = oldEnd - start;
        recount(front);
        recount(back);
    }

    // The kept paragraphs join the new ones at either end where they fit in
    // one block, so that edits leave no trail of small blocks; the blocks in
    // between stay as they came.
    const auto join = [](Block& into, Block&& from, bool atFront) {
        into.items.insert(atFront ? into.items.begin() : into.items.end(),
                          std::make_move_iterator(from.items.begin()),
                          std::make_move_iterator(from.items.end()));
        into.length += from.length;
        into.height += from.height;
        into.unlaid += from.unlaid;
        // Emptied so that the erase_if over pieces drops it and its totals are not counted a
        // second time.
        from = Block();
    };
    if (incoming.empty()) {
        if (front.items.size() + back.items.size() <= MaxPerBlock)
            join(front, std::move(back), false);
    } else {
        // With a single incoming block, the second check sees its size after the first join.
        // Front, incoming and back of 200 records each give one block of 400, and the back stays
        // separate because 600 exceeds 512.
        if (front.items.size() + incoming.front().items.size() <= MaxPerBlock)
            join(incoming.front(), std::move(front), true);
        if (back.items.size() + incoming.back().items.size() <= MaxPerBlock)
            join(incoming.back(), std::move(back), false);
    }
    std::vector<Block> pieces;
    pieces.reserve(incoming.size() + 2);
    pieces.push_back(std::move(front));
    std::move(incoming.begin(), incoming.end(), std::back_inserter(pieces));
    pieces.push_back(std::move(back));
    std::erase_if(pieces, [](const Block& block) { return block.items.empty(); });
    // Into the slots of the blocks taken; only a difference in their number
    // moves the blocks behind.
    const std::size_t reused = std::min(taken, pieces.size());
    const auto target = blocks_.begin() + std::ptrdiff_t(first);
    std::move(pieces.begin(), pieces.begin() + std::ptrdiff_t(reused), target);
    if (pieces.size() > taken)
        blocks_.insert(target + std::ptrdiff_t(taken),
                       std::make_move_iterator(pieces.begin() + std::ptrdiff_t(taken)),
                       std::make_move_iterator(pieces.end()));
    else
        blocks_.erase(target + std::ptrdiff_t(reused), target + std::ptrdiff_t(taken));
    count_ = count_ - removed.count_ + inserted;
    totalLength_ += insertedLength - removed.totalLength_;
    // Blocks before first did not change, so their sums still hold.
    validSums_ = std::min(validSums_, first);
    return removed;
}

void ParagraphIndex::releaseLayouts() {
    for (Block& block : blocks_) {
        // Passes over blocks in which no paragraph is marked laid out. Elsewhere just the layout
        // pointers go; heights, laidOut flags and counts stay as they are.
        if (block.unlaid == block.items.size())
            continue;
        for (ParagraphRecord& record : block.items)
            record.layout.reset();
    }
}

// All later starts and tops shift, so the sums restart at 0. The length is read before the erase,
// which ends the record's life.
void ParagraphIndex::removeFirst() {
    Block& block = blocks_.front();
    const ParagraphRecord& record = block.items.front();
    totalLength_ -= record.length;
    block.items.erase(block.items.begin());
    recount(block);
    if (block.items.empty())
        blocks_.erase(blocks_.begin());
    --count_;
    validSums_ = 0;
}

void ParagraphIndex::removeLast() {
    Block& block = blocks_.back();
    totalLength_ -= block.items.back().length;
    block.items.pop_back();
    recount(block);
    if (block.items.empty())
        blocks_.pop_back();
    --count_;
    // The last block's own start and top do not depend on what it holds, so the sums stay valid
    // unless the block itself went.
    validSums_ = std::min(validSums_, blocks_.size());
}

} // namespace quillmar
