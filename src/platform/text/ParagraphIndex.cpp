#include "platform/text/ParagraphIndex.h"

#include "platform/text/TextStorage.h"

#include <algorithm>
#include <cstdint>

namespace quillmar {

std::vector<ParagraphRecord> ParagraphIndex::scan(const SplitText& text, std::int64_t start,
                                                  std::int64_t end, const Estimator& estimate) {
    std::vector<ParagraphRecord> records;
    std::int64_t paragraphStart = start;
    std::int64_t i = start;
    while (i < end) {
        const char16_t unit = text[i].unicode();
        if (!isParagraphSeparator(unit)) {
            ++i;
            continue;
        }
        const qint8 separator =
            (unit == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
        ParagraphRecord record;
        record.length = i + separator - paragraphStart;
        record.separatorLength = separator;
        record.height = estimate(record.length - separator);
        records.push_back(std::move(record));
        i += separator;
        paragraphStart = i;
    }
    if (paragraphStart < end) {
        ParagraphRecord record;
        record.length = end - paragraphStart;
        record.height = estimate(record.length);
        records.push_back(std::move(record));
    }
    return records;
}

void ParagraphIndex::reset(const SplitText& text, const Estimator& estimate) {
    blocks_.clear();
    validSums_ = 0;
    std::vector<ParagraphRecord> records = scan(text, 0, text.size(), estimate);
    count_ = records.size();
    totalLength_ = text.size();
    for (std::size_t i = 0; i < records.size(); i += KeptOnSplit) {
        Block block;
        const std::size_t end = std::min(records.size(), i + KeptOnSplit);
        block.items.assign(std::make_move_iterator(records.begin() + std::ptrdiff_t(i)),
                           std::make_move_iterator(records.begin() + std::ptrdiff_t(end)));
        recount(block);
        blocks_.push_back(std::move(block));
    }
}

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
    const auto after = std::upper_bound(blockStarts_.begin(), blockStarts_.end(), index);
    return after == blockStarts_.begin() ? 0 : std::size_t(after - blockStarts_.begin()) - 1;
}

ParagraphIndex::Cursor ParagraphIndex::atCharacter(std::int64_t index) {
    if (blocks_.empty())
        return {};
    const std::size_t block = blockAtCharacter(index);
    Cursor cursor{block, 0, blockStarts_[block], blockTops_[block]};
    const auto& items = blocks_[block].items;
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
        if (y < cursor.top + items[cursor.item].height)
            return cursor;
        Cursor next = cursor;
        if (!advance(next))
            return cursor;
        cursor = next;
    }
}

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
    validSums_ = std::min(validSums_, cursor.block + 1);
}

void ParagraphIndex::setLaidOut(const Cursor& cursor, bool laidOut) {
    Block& block = blocks_[cursor.block];
    ParagraphRecord& record = block.items[cursor.item];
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

void ParagraphIndex::invalidateAll(const Estimator& estimate, bool keepHeights) {
    for (Block& block : blocks_) {
        for (ParagraphRecord& record : block.items) {
            if (!(keepHeights && record.laidOut))
                record.height = estimate(record.length - record.separatorLength);
            record.laidOut = false;
            record.layout.reset();
        }
        recount(block);
    }
    validSums_ = 0;
}

void ParagraphIndex::replace(std::int64_t start, std::int64_t oldEnd, std::int64_t newEnd,
                             const SplitText& text, const Estimator& estimate) {
    std::vector<ParagraphRecord> records = scan(text, start, newEnd, estimate);

    // Where the replaced paragraphs begin; at the end of the text, after the last.
    std::size_t block = 0;
    std::size_t item = 0;
    if (!blocks_.empty()) {
        if (start >= totalLength_) {
            block = blocks_.size() - 1;
            item = blocks_[block].items.size();
        } else {
            const Cursor cursor = atCharacter(start);
            block = cursor.block;
            item = cursor.item;
        }
    } else {
        blocks_.emplace_back();
    }

    // Remove the old paragraphs, possibly across blocks.
    std::int64_t remaining = oldEnd - start;
    std::size_t b = block;
    std::size_t i = item;
    std::size_t removed = 0;
    std::size_t lastTouched = block;
    while (remaining > 0 && b < blocks_.size()) {
        auto& items = blocks_[b].items;
        std::size_t end = i;
        while (end < items.size() && remaining > 0) {
            remaining -= items[end].length;
            ++end;
        }
        removed += end - i;
        items.erase(items.begin() + std::ptrdiff_t(i), items.begin() + std::ptrdiff_t(end));
        lastTouched = b;
        ++b;
        i = 0;
    }

    auto& target = blocks_[block].items;
    const std::size_t inserted = records.size();
    target.insert(target.begin() + std::ptrdiff_t(item), std::make_move_iterator(records.begin()),
                  std::make_move_iterator(records.end()));
    count_ = count_ - removed + inserted;
    totalLength_ += (newEnd - start) - (oldEnd - start);

    for (std::size_t k = block; k <= lastTouched && k < blocks_.size(); ++k)
        recount(blocks_[k]);
    // Drop emptied blocks (from the back so indexes stay valid), then split the target.
    for (std::size_t k = std::min(lastTouched, blocks_.size() - 1) + 1; k-- > block;) {
        if (blocks_[k].items.empty() && blocks_.size() > 1)
            blocks_.erase(blocks_.begin() + std::ptrdiff_t(k));
    }
    if (blocks_.size() == 1 && blocks_[0].items.empty())
        blocks_.clear();
    // An overfull target is cut into pieces in one pass: splitting off one
    // piece at a time would move the rest again for every piece, which is
    // quadratic when a whole long text is replaced.
    if (block < blocks_.size() && blocks_[block].items.size() > MaxPerBlock) {
        auto& items = blocks_[block].items;
        std::vector<Block> pieces;
        for (std::size_t start = KeptOnSplit; start < items.size(); start += KeptOnSplit) {
            Block piece;
            const std::size_t end = std::min(items.size(), start + KeptOnSplit);
            piece.items.assign(std::make_move_iterator(items.begin() + std::ptrdiff_t(start)),
                               std::make_move_iterator(items.begin() + std::ptrdiff_t(end)));
            recount(piece);
            pieces.push_back(std::move(piece));
        }
        items.erase(items.begin() + KeptOnSplit, items.end());
        recount(blocks_[block]);
        blocks_.insert(blocks_.begin() + std::ptrdiff_t(block) + 1,
                       std::make_move_iterator(pieces.begin()),
                       std::make_move_iterator(pieces.end()));
    }
    validSums_ = std::min(validSums_, block);
}

} // namespace quillmar
