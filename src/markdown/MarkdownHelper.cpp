/*
 * Turns the heading tokens of a note into blocks that can be folded. makeHeaderBlocks() sorts the
 * headings, finds in one pass with a stack where each body ends, and hands each heading with that
 * end to makeHeaderBlock(), which computes the ranges and asks the predicate for the folded state.
 * Nothing is kept between calls.
 */
#include "markdown/MarkdownHelper.h"

#include "platform/core/LineRanges.h"
#include "storage/StringHelper.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace quillmar {

QList<MDHeaderBlock> MarkdownHelper::makeHeaderBlocks(const QList<MDToken>& tokens,
                                                      QStringView text,
                                                      const CollapsedPredicate& isCollapsed) {
    std::vector<const MDToken*> headings;
    for (const MDToken& token : tokens) {
        if (token.kind() == MDTokenKind::h) {
            headings.push_back(&token);
        }
    }
    // The pointers lead into tokens, so sorting copies no token; headings at the same location
    // keep their input order.
    std::ranges::stable_sort(headings, {},
                             [](const MDToken* token) { return token->range().location; });
    if (headings.empty()) {
        return {};
    }
    const std::int64_t textLength = text.size();
    // A heading without params counts as level 0, so it closes every open heading even though it
    // gets no block itself.
    const auto levelOf = [](const MDToken* token) {
        return token->params().isEmpty() ? qsizetype(0) : token->params().view(0).size();
    };

    // A heading's body ends at the next heading of the same or a higher rank:
    // each heading closes every open one whose level is not below its own.
    std::vector<std::int64_t> bodyEnds(headings.size(), textLength);
    // Levels in the stack rise strictly from bottom to top. With levels 1, 2, 2, 1 at 0, 10, 20,
    // 30, the third heading ends the second's body at 20, and the last ends the bodies of the
    // third and the first at 30.
    std::vector<std::pair<size_t, qsizetype>> open;
    for (size_t index = 0; index < headings.size(); ++index) {
        const qsizetype level = levelOf(headings[index]);
        while (!open.empty() && open.back().second >= level) {
            bodyEnds[open.back().first] = headings[index]->range().location;
            open.pop_back();
        }
        open.emplace_back(index, level);
    }

    QList<MDHeaderBlock> blocks;
    for (size_t index = 0; index < headings.size(); ++index) {
        if (auto block = makeHeaderBlock(*headings[index], bodyEnds[index], text, isCollapsed))
            blocks.append(std::move(*block));
    }
    return blocks;
}

std::optional<MDHeaderBlock>
MarkdownHelper::makeHeaderBlock(const MDToken& heading, std::int64_t bodyEnd, const SplitText& text,
                                const CollapsedPredicate& isCollapsed) {
    const std::int64_t textLength = text.size();
    const std::int64_t location = heading.range().location;
    if (location < 0 || location >= textLength || heading.params().isEmpty()) {
        return std::nullopt;
    }
    const std::int64_t lineLength =
        std::min<std::int64_t>(StringHelper::lineEndLength(text, location), textLength - location);
    const std::int64_t lineEnd = std::min(textLength, lineRange(text, Range(location, 0)).end());
    MDHeaderBlock block;
    block.id = MDHeaderBlock::idOf(heading.range());
    block.level = static_cast<int>(heading.params().view(0).size());
    block.markerRange = heading.range();
    block.lineRange = Range(location, lineLength);
    // The body length is held at zero when bodyEnd lies before the end of the heading's line. With
    // lineEnd 12 and bodyEnd 30 the body is 18 units from 12.
    block.bodyRange = Range(lineEnd, std::max<std::int64_t>(0, bodyEnd - lineEnd));
    block.isCollapsed = isCollapsed(block.id, heading);
    return block;
}

} // namespace quillmar
