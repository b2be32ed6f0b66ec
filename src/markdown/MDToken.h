#pragma once

#include "markdown/MDTableCell.h"
#include "markdown/MDTokenKind.h"
#include "markdown/MDTokenParams.h"
#include "platform/core/Range.h"

#include <QList>

namespace quillmar {

// One markdown construct found by the tokenizer: where it lies in the document
// (UTF-16 offsets), where its inner text lies, and the strings extracted from
// it, read by position as each kind defines them. A token never reaches
// outside the text it was made from. Immutable once built.
class MDToken {
public:
    MDToken() = default;
    MDToken(MDTokenKind kind, Range range, Range contentRange, MDTokenParams params,
            QList<MDTableRow> table = {}, bool completed = true);
    // A table token whose rows may still be unsplit.
    MDToken(Range range, std::shared_ptr<const MDTokenTable> table);

    MDTokenKind kind() const { return kind_; }
    // The whole construct, delimiters included.
    Range range() const { return range_; }
    // The inner text (the same as range() for kinds without one).
    Range contentRange() const { return contentRange_; }
    const MDTokenParams& params() const { return params_; }
    // Rows of a table token (header, delimiter row, body rows); empty otherwise.
    const QList<MDTableRow>& table() const { return params_.table(); }
    // False only for a fenced code block that is never closed.
    bool completed() const { return completed_; }

    // A copy moved by delta UTF-16 units: both ranges and every table cell
    // range move, lengths and strings stay.
    MDToken shifted(qsizetype delta) const;
    // A copy that keeps only its own strings alive, not the whole text it was
    // sliced from: for tokens that outlive the text they were found in.
    MDToken detached() const;
    // Makes every token of the list keep only its strings alive, as
    // detached() does, all of them sharing one copy of those strings: one
    // allocation for a parse's thousands of tokens instead of one each.
    static void detach(QList<MDToken>& tokens);

    friend bool operator==(const MDToken& left, const MDToken& right) {
        return left.kind_ == right.kind_ && left.completed_ == right.completed_ &&
               left.range_ == right.range_ && left.contentRange_ == right.contentRange_ &&
               left.params_ == right.params_ && left.table() == right.table();
    }

private:
    Range range_;
    Range contentRange_;
    // The kind and the flag fill the padding at the end of the params.
    [[no_unique_address]] MDTokenParams params_;
    MDTokenKind kind_ = MDTokenKind::h;
    bool completed_ = true;
};

} // namespace quillmar

Q_DECLARE_TYPEINFO(quillmar::MDToken, Q_RELOCATABLE_TYPE);
