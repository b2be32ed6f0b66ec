/*
 * Holds a table's rows either ready made or as a source plus a shift; in the second case the first
 * rows() call splits them under a once flag, and later calls get the same list.
 */
#include "markdown/MDTokenTable.h"

namespace quillmar {

namespace {

QList<MDTableRow> shiftedRows(QList<MDTableRow> rows, qsizetype delta) {
    // Skipping a zero shift keeps the lists shared, since the mutable loops would detach them.
    if (delta != 0) {
        for (MDTableRow& row : rows) {
            for (MDTableCell& cell : row) {
                cell.range = cell.range.shifted(delta);
            }
        }
    }
    return rows;
}

} // namespace

MDTokenTable::MDTokenTable(QList<MDTableRow> rows)
    : rows_(std::move(rows)) {}

MDTokenTable::MDTokenTable(std::shared_ptr<const Source> source, qsizetype shift)
    : source_(std::move(source))
    , shift_(shift) {}

const QList<MDTableRow>& MDTokenTable::rows() const {
    if (source_) {
        std::call_once(made_, [&] { rows_ = shiftedRows(source_->rows(), shift_); });
    }
    return rows_;
}

std::shared_ptr<const MDTokenTable> MDTokenTable::shifted(qsizetype delta) const {
    if (source_) {
        // Shifts add up: a table shifted by 10 and moved by 5 gets 15.
        return std::make_shared<const MDTokenTable>(source_, shift_ + delta);
    }
    return std::make_shared<const MDTokenTable>(shiftedRows(rows_, delta));
}

} // namespace quillmar
