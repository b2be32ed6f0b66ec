#pragma once

#include "markdown/MDHeaderBlock.h"
#include "markdown/MDToken.h"
#include "platform/core/SplitText.h"

#include <QList>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <optional>

namespace quillmar {

class MarkdownHelper {
public:
    // Decides whether a heading is folded, from its block id and its token.
    using CollapsedPredicate = std::function<bool(const QString& id, const MDToken& heading)>;

    // The foldable blocks of the heading tokens among tokens (any kinds, any
    // order), sorted by location. A heading's body runs from the end of its
    // line (terminator included) to the next heading of the same or a higher
    // rank, or to the end of the text. isCollapsed is called once per block,
    // in block order. Headings outside the text or without params give none.
    static QList<MDHeaderBlock> makeHeaderBlocks(const QList<MDToken>& tokens, QStringView text,
                                                 const CollapsedPredicate& isCollapsed);
    // The block of one heading whose body ends at bodyEnd (folded or not by
    // isCollapsed); none for a heading outside the text or without params.
    static std::optional<MDHeaderBlock> makeHeaderBlock(const MDToken& heading,
                                                        std::int64_t bodyEnd, const SplitText& text,
                                                        const CollapsedPredicate& isCollapsed);
};

} // namespace quillmar
