#pragma once

#include "markdown/MDTableCell.h"

#include <QList>
#include <memory>
#include <mutex>

namespace quillmar {

// The rows of a table token. A tokenizer may leave them to be split into
// cells when they are first read: a long note holds thousands of tables whose
// cells nobody looks at while the note is tokenized, and splitting them at
// once costs an allocation per cell. Immutable to its readers; safe to read
// from several threads.
class MDTokenTable {
public:
    // What splits the rows, once, when they are first read.
    class Source {
    public:
        virtual ~Source() = default;
        virtual QList<MDTableRow> rows() const = 0;
    };

    explicit MDTokenTable(QList<MDTableRow> rows);
    // Rows that source makes, moved by shift UTF-16 units.
    explicit MDTokenTable(std::shared_ptr<const Source> source, qsizetype shift = 0);

    const QList<MDTableRow>& rows() const;
    // The same rows moved by delta; still unsplit when these are.
    std::shared_ptr<const MDTokenTable> shifted(qsizetype delta) const;

private:
    std::shared_ptr<const Source> source_;
    qsizetype shift_ = 0;
    mutable std::once_flag made_;
    mutable QList<MDTableRow> rows_;
};

} // namespace quillmar
