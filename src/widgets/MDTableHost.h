#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace quillmar {

class MDTableViewController;

// What a table widget asks of the note editor hosting it. The widget never
// edits the note itself: each request rewrites the table's markdown source
// as one undoable edit, renders the note again and answers the table widget
// that now stands at the table's location (none when no table stands there),
// so the caller carries on with the rebuilt widget. The note editor
// implements it; the widget finds it on its text view, so this library needs
// nothing of the editor. Rows are body-row indexes (0 the first line after
// the delimiter line) except in updateTableCell(), which takes markdown rows
// (0 the header line, 2 and on the body lines).
class MDTableHost {
public:
    virtual ~MDTableHost() = default;

    // Writes the cell only when its source still reads original.
    virtual MDTableViewController* updateTableCell(std::int64_t tableLocation, qsizetype row,
                                                   qsizetype column, const QString& original,
                                                   const QString& text) = 0;
    // The index is the one the new row or column gets.
    virtual MDTableViewController* insertTableRow(std::int64_t tableLocation, qsizetype index) = 0;
    virtual MDTableViewController* deleteTableRow(std::int64_t tableLocation, qsizetype index) = 0;
    virtual MDTableViewController* insertTableColumn(std::int64_t tableLocation,
                                                     qsizetype index) = 0;
    virtual MDTableViewController* deleteTableColumn(std::int64_t tableLocation,
                                                     qsizetype index) = 0;
    // Removes the table; caretLocation receives where the removed text
    // began (none when nothing could be removed).
    virtual MDTableViewController* deleteTable(std::int64_t tableLocation,
                                               std::optional<std::int64_t>& caretLocation) = 0;
};

} // namespace quillmar
