#pragma once

#include "markdown/MDToken.h"
#include "platform/core/Range.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace quillmar {

// One text replacement that changes a pipe table: the markdown stays the only
// truth, so editing a cell, adding or deleting a row or a column, or deleting
// the table is computed here from the table token and the note's current text
// and applied by the caller as one undoable edit.
//
// Rows are numbered as in the token: 0 the header, 1 the delimiter row, 2 and
// on the body; a body-row index counts body rows only. Every operation answers
// none for a request it cannot carry out (a token that is not a table or that
// reaches beyond the text, an index out of range, a change that would leave
// fewer than two columns or no body row, a cell that would not change), and
// the caller then changes nothing.
struct MarkdownTableEdit {
    Range range; // an empty range inserts at its location
    QString replacement;

    friend bool operator==(const MarkdownTableEdit&, const MarkdownTableEdit&) = default;

    // Sets a cell's text. The text is written on one line with every "|"
    // escaped, so what the user types never splits the row; a shorter text
    // keeps the column's width, a longer one widens only this cell. A column
    // beyond the row's last cell is added with empty cells before it.
    static std::optional<MarkdownTableEdit> updateCell(qsizetype row, qsizetype column,
                                                       const QString& text, const MDToken& token,
                                                       QStringView noteText);
    // Inserts an empty row before body row index, or after the last row when
    // index is the body-row count.
    static std::optional<MarkdownTableEdit> insertRow(qsizetype index, const MDToken& token,
                                                      QStringView noteText);
    // Deletes a body row with its line break; the last body row stays.
    static std::optional<MarkdownTableEdit> deleteRow(qsizetype index, const MDToken& token,
                                                      QStringView noteText);
    // Inserts an empty column before column index (or after the last one);
    // its delimiter cell is spaced as the one beside it, without colons.
    static std::optional<MarkdownTableEdit> insertColumn(qsizetype index, const MDToken& token,
                                                         QStringView noteText);
    // Deletes a column from every row that has it; two columns stay.
    static std::optional<MarkdownTableEdit> deleteColumn(qsizetype index, const MDToken& token,
                                                         QStringView noteText);
    // The range that deleting the table removes, with the line breaks that
    // would otherwise leave two blank lines; (0, 0) when none.
    static Range deleteTable(const MDToken& token, QStringView noteText);

    // The insertion of cells after a row's last cell (range lastCell).
    static std::optional<MarkdownTableEdit> appendingCells(const QStringList& cells, Range lastCell,
                                                           QStringView noteText);
    // Edits inside one table folded into one replacement of the whole table.
    static std::optional<MarkdownTableEdit> combined(QList<MarkdownTableEdit> edits,
                                                     const MDToken& token, QStringView noteText);
    // A typed cell text on one line, trimmed, with every "|" escaped.
    static QString normalizedCellText(QStringView text);
};

} // namespace quillmar
