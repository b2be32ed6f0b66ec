/*
 * Builds tokens and derives moved or self-contained copies of them; the work on strings and table
 * rows is delegated to MDTokenParams.
 */
#include "markdown/MDToken.h"

namespace quillmar {

MDToken::MDToken(MDTokenKind kind, Range range, Range contentRange, MDTokenParams params,
                 QList<MDTableRow> table, bool completed)
    : range_(range)
    , contentRange_(contentRange)
    , params_(std::move(params))
    , kind_(kind)
    , completed_(completed) {
    // Table storage is allocated only when there are rows, so other tokens do not pay for it.
    if (!table.isEmpty()) {
        params_.setTable(std::make_shared<const MDTokenTable>(std::move(table)));
    }
}

// The content range equals the whole range, and completed keeps its default of true.
MDToken::MDToken(Range range, std::shared_ptr<const MDTokenTable> table)
    : range_(range)
    , contentRange_(range)
    , kind_(MDTokenKind::table) {
    params_.setTable(std::move(table));
}

MDToken MDToken::shifted(qsizetype delta) const {
    if (delta == 0) {
        return *this;
    }
    MDToken moved = *this;
    // Ranges are in document offsets, so both must move together with the table's cells.
    moved.range_ = range_.shifted(delta);
    moved.contentRange_ = contentRange_.shifted(delta);
    moved.params_.shiftTable(delta);
    return moved;
}

MDToken MDToken::detached() const {
    MDToken copy = *this;
    copy.params_ = params_.detached();
    return copy;
}

void MDToken::detach(QList<MDToken>& tokens) {
    // The callback gives MDTokenParams access to each token's private params by index.
    MDTokenParams::detach(tokens.size(),
                          [&](qsizetype index) -> MDTokenParams& { return tokens[index].params_; });
}

static_assert(sizeof(MDToken) <= 88, "a long note holds hundreds of thousands of tokens");

} // namespace quillmar
