#pragma once

#include "markdown/MDTokenKind.h"
#include "markdown/MDTokenParams.h"
#include "platform/core/Range.h"

#include <QList>
#include <QString>

namespace quillmar {

// One cell of a pipe table.
struct MDTableCell {
    // The cell text trimmed of whitespace and line breaks, with every escaped
    // pipe ("\|") replaced by a plain "|".
    QString content;
    // The untrimmed text between the cell's delimiting pipes (or a line edge),
    // pipes excluded, in document UTF-16 offsets.
    Range range;

    friend bool operator==(const MDTableCell&, const MDTableCell&) = default;
};

} // namespace quillmar

Q_DECLARE_TYPEINFO(quillmar::MDTableCell, Q_RELOCATABLE_TYPE);

namespace quillmar {

using MDTableRow = QList<MDTableCell>;

// One markdown construct found by the tokenizer: where it lies in the document
// (UTF-16 offsets), where its inner text lies, and the strings extracted from
// it, read by position as each kind defines them. A token never reaches
// outside the text it was made from. Immutable once built.
class MDToken {
public:
    MDToken() = default;
    MDToken(MDTokenKind kind, Range range, Range contentRange, MDTokenParams params,
            QList<MDTableRow> table = {}, bool completed = true)
        : kind_(kind)
        , completed_(completed)
        , range_(range)
        , contentRange_(contentRange)
        , params_(std::move(params))
        , table_(std::move(table)) {}

    MDTokenKind kind() const { return kind_; }
    // The whole construct, delimiters included.
    Range range() const { return range_; }
    // The inner text (the same as range() for kinds without one).
    Range contentRange() const { return contentRange_; }
    const MDTokenParams& params() const { return params_; }
    // Rows of a table token (header, delimiter row, body rows); empty otherwise.
    const QList<MDTableRow>& table() const { return table_; }
    // False only for a fenced code block that is never closed.
    bool completed() const { return completed_; }

    // A copy moved by delta UTF-16 units: both ranges and every table cell
    // range move, lengths and strings stay.
    MDToken shifted(qsizetype delta) const;
    // A copy that keeps only its own strings alive, not the whole text it was
    // sliced from: for tokens that outlive the text they were found in.
    MDToken detached() const;

    friend bool operator==(const MDToken&, const MDToken&) = default;

private:
    MDTokenKind kind_ = MDTokenKind::h;
    bool completed_ = true;
    Range range_;
    Range contentRange_;
    MDTokenParams params_;
    QList<MDTableRow> table_;
};

} // namespace quillmar

Q_DECLARE_TYPEINFO(quillmar::MDToken, Q_RELOCATABLE_TYPE);
