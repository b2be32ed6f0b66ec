/*
 * Turns a table token and the note's text into replacements that edit a pipe table, without
 * changing the note itself. Cell and row operations return one local replacement, while column
 * operations gather an edit for each row that needs one and fold them through combined into a
 * single replacement of the whole table. Token and cell ranges are offsets into the whole note,
 * valid only for the text they were made from, so they are checked against the current text before
 * an edit is returned. Nothing is kept between calls.
 */
#include "markdown/MarkdownTableEdit.h"

#include "markdown/MarkdownCharacters.h"
#include "platform/core/LineRanges.h"

#include <algorithm>

namespace quillmar {

namespace {

bool isNewline(QChar character) {
    return markdown::isLineBreak(character.unicode());
}

// The result is a view into the argument's own characters, so it must not outlive them. Text of
// blanks alone gives an empty view, because start then reaches end. Other white space, such as a
// no-break space, stays.
QStringView trimmedSpacesAndTabs(QStringView text) {
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text[start])) {
        ++start;
    }
    while (end > start && isBlank(text[end - 1])) {
        --end;
    }
    return text.sliced(start, end - start);
}

bool isTable(const MDToken& token) {
    return token.kind() == MDTokenKind::table;
}

// A table token that lies within the text.
bool fitsText(const MDToken& token, QStringView text) {
    const Range range = token.range();
    return isTable(token) && range.location >= 0 && range.length >= 0 && range.end() <= text.size();
}

// Guards slicing and indexing with cell ranges, which may come from a token older than the text.
// An empty range at the very end of the text passes.
bool liesIn(Range range, QStringView text) {
    return range.location >= 0 && range.length >= 0 && range.end() <= text.size();
}

// The length of the line break that starts at index: 2 for "\r\n", which is
// one break, 1 for any other, 0 for none. Removing a break removes it whole,
// so a note with CRLF line ends never keeps a stray "\r".
qsizetype breakLengthAt(QStringView text, qsizetype index) {
    if (index < 0 || index >= text.size() || !isLineTerminator(text[index].unicode())) {
        return 0;
    }
    return text[index] == u'\r' && index + 1 < text.size() && text[index + 1] == u'\n' ? 2 : 1;
}

// The length of the line break that ends just before index, as above.
qsizetype breakLengthBefore(QStringView text, qsizetype index) {
    if (index <= 0 || index > text.size() || !isLineTerminator(text[index - 1].unicode())) {
        return 0;
    }
    return text[index - 1] == u'\n' && index >= 2 && text[index - 2] == u'\r' ? 2 : 1;
}

// Whether the line holding cell still contains a "|" once deleted is gone.
bool keepsAPipe(QStringView text, Range cell, Range deleted) {
    // The zero-length range picks the one line that holds the cell's start. The scan stops at
    // contentsEnd, so the line break is not looked at.
    const LineBounds line = lineBounds(text, Range(cell.location, 0));
    for (qsizetype index = line.start; index < line.contentsEnd; ++index) {
        if (text[index] == u'|' && !deleted.containsLocation(index)) {
            return true;
        }
    }
    return false;
}

// Negative for a table of fewer than two rows, so callers test the table's size first in the same
// condition.
qsizetype bodyRowCount(const MDToken& token) {
    return token.table().size() - 2;
}

// The delimiter cell of a new column, spaced as the delimiter cell it goes
// beside (neighbour): "---" when that one stands between bare pipes, " --- "
// otherwise. It carries no alignment colons: the new column is empty.
QString newDelimiterCell(QStringView neighbour) {
    // A neighbour that trimming leaves unchanged has no padding: ":--" gives "---", while " :-: "
    // gives " --- ". An empty neighbour counts as spaced.
    const bool bare = !neighbour.isEmpty() && trimmedSpacesAndTabs(neighbour) == neighbour;
    return bare ? u"---"_qs : u" --- "_qs;
}

} // namespace

QString MarkdownTableEdit::normalizedCellText(QStringView text) {
    QString joined;
    joined.reserve(text.size());
    for (const QChar character : text) {
        // Each break character becomes one space, so the joined text keeps the length reserved for
        // it.
        joined.append(isNewline(character) ? QChar(u' ') : character);
    }
    // Trimming comes after the joining, so a break typed at either end has become a space and goes
    // too.
    QString result = trimmedSpacesAndTabs(joined).toString();
    result.replace(QChar(u'|'), QStringLiteral("\\|"));
    return result;
}

std::optional<MarkdownTableEdit> MarkdownTableEdit::updateCell(qsizetype row, qsizetype column,
                                                               const QString& text,
                                                               const MDToken& token,
                                                               QStringView noteText) {
    // Row 1 is refused because it is the delimiter row, and a row without cells because the code
    // below needs a last cell to append after. The column has no upper limit: one past the row's
    // end is filled up to.
    if (!isTable(token) || row == 1 || row < 0 || row >= token.table().size() || column < 0 ||
        token.table()[row].isEmpty()) {
        return std::nullopt;
    }
    const MDTableRow& cells = token.table()[row];
    const QString newText = normalizedCellText(text);
    if (column < cells.size()) {
        const Range cell = cells[column].range;
        if (!liesIn(cell, noteText)) {
            return std::nullopt;
        }
        // Compared without padding, so setting "  x  " to "x" is no change and its spacing stays
        // as it is.
        if (trimmedSpacesAndTabs(noteText.sliced(cell.location, cell.length)) == newText) {
            return std::nullopt;
        }
        // An emptied cell keeps at least one space between its pipes.
        QString replacement = newText.isEmpty() ? u" "_qs : u' ' + newText + u' ';
        // Pads to the old width: " abc " (5 units) set to "x" gives " x " plus two spaces, so the
        // pipes after it do not move.
        if (replacement.size() < cell.length) {
            replacement.append(QString(cell.length - replacement.size(), u' '));
        }
        return MarkdownTableEdit{cell, replacement};
    }
    // A token older than the text may have its last cell elsewhere; then the
    // edit is refused rather than written at a stale place.
    if (newText.isEmpty() || !liesIn(cells.back().range, noteText)) {
        return std::nullopt;
    }
    // Blank cells fill the gap: with 2 cells and column 4, two blanks become columns 2 and 3 and
    // the text lands in column 4.
    QStringList added(column - cells.size(), u"  "_qs);
    added.append(u' ' + newText + u' ');
    return appendingCells(added, cells.back().range, noteText);
}

// Follows the row's own style. A row closed by a pipe gets each cell with a pipe after it, so
// "|a|b|" plus " x " becomes "|a|b| x |". An open row gets a pipe before each cell and stays open,
// so "a|b" becomes "a|b | x ".
std::optional<MarkdownTableEdit>
MarkdownTableEdit::appendingCells(const QStringList& cells, Range lastCell, QStringView noteText) {
    const qsizetype end = lastCell.end();
    if (end < 0 || end > noteText.size()) {
        return std::nullopt;
    }
    QString inserted;
    if (end < noteText.size() && noteText[end] == u'|') {
        for (const QString& cell : cells) {
            inserted += cell + u'|';
        }
        // One past the closing pipe, which now separates the old last cell from the first new one.
        return MarkdownTableEdit{Range(end + 1, 0), inserted};
    }
    // The space before the pipe is left out when the last cell already ends in one.
    const QString prefix = end > 0 && noteText[end - 1] == u' ' ? u"|"_qs : u" |"_qs;
    for (const QString& cell : cells) {
        inserted += prefix + cell;
    }
    return MarkdownTableEdit{Range(end, 0), inserted};
}

std::optional<MarkdownTableEdit> MarkdownTableEdit::insertRow(qsizetype index, const MDToken& token,
                                                              QStringView noteText) {
    if (!fitsText(token, noteText) || token.table().size() < 2 || index < 0 ||
        index > bodyRowCount(token)) {
        return std::nullopt;
    }
    QStringList blanks;
    for (const MDTableCell& cell : token.table().front()) {
        // Widths come from the header cells, with a minimum of two: header cells of 5 and 1 units
        // give blanks of 5 and 2 spaces.
        blanks.append(QString(std::max<qsizetype>(cell.range.length, 2), u' '));
    }
    const QString newRow = u'|' + blanks.join(u'|') + u'|';
    // The offset of 2 skips the header and the delimiter row.
    if (index < bodyRowCount(token) && !token.table()[index + 2].isEmpty()) {
        const Range firstCell = token.table()[index + 2].front().range;
        if (!liesIn(firstCell, noteText)) {
            return std::nullopt;
        }
        // Inserts at the start of the line rather than at the first cell, since a pipe or
        // indentation may stand before that cell.
        const Range line = lineRange(noteText, Range(firstCell.location, 0));
        return MarkdownTableEdit{Range(line.location, 0), newRow + u'\n'};
    }
    // The break goes before the new row, so the row gets its own line even when the note ends with
    // the table.
    return MarkdownTableEdit{Range(token.range().end(), 0), u'\n' + newRow};
}

std::optional<MarkdownTableEdit> MarkdownTableEdit::deleteRow(qsizetype index, const MDToken& token,
                                                              QStringView noteText) {
    // Four rows are the header, the delimiter and two body rows, the fewest that still leave a
    // body row after the deletion.
    if (!fitsText(token, noteText) || token.table().size() < 4 || index < 0 ||
        index >= bodyRowCount(token) || token.table()[index + 2].isEmpty()) {
        return std::nullopt;
    }
    const Range firstCell = token.table()[index + 2].front().range;
    if (!liesIn(firstCell, noteText)) {
        return std::nullopt;
    }
    const Range line = lineRange(noteText, Range(firstCell.location, 0));
    // A break just before the line's end means the range already includes the row's own break, so
    // removing it joins no lines.
    if (breakLengthBefore(noteText, line.end()) > 0) {
        return MarkdownTableEdit{line, {}};
    }
    // The text's last line: the break that ended the previous row goes too.
    const qsizetype previousBreak = breakLengthBefore(noteText, line.location);
    // For a note ending in "|a|\n|b|", deleting the second row starts one unit earlier and is one
    // unit longer, leaving "|a|" without an empty line after it.
    return MarkdownTableEdit{Range(line.location - previousBreak, line.length + previousBreak), {}};
}

std::optional<MarkdownTableEdit>
MarkdownTableEdit::insertColumn(qsizetype index, const MDToken& token, QStringView noteText) {
    if (!fitsText(token, noteText) || token.table().size() < 2 || index < 0 ||
        index > token.table().front().size()) {
        return std::nullopt;
    }
    QList<MarkdownTableEdit> edits;
    for (qsizetype row = 0; row < token.table().size(); ++row) {
        const MDTableRow& cells = token.table()[row];
        if (cells.isEmpty()) {
            continue;
        }
        QString cellText = u"     "_qs;
        if (row == 1) {
            // When the new column goes after the row's last cell, that last cell serves as the
            // neighbour.
            const Range neighbour = cells[std::min(index, cells.size() - 1)].range;
            if (!liesIn(neighbour, noteText)) {
                return std::nullopt;
            }
            cellText = newDelimiterCell(noteText.sliced(neighbour.location, neighbour.length));
        }
        if (index < cells.size()) {
            const qsizetype at = cells[index].range.location;
            const qsizetype first = cells.front().range.location;
            // A row such as "a|b" has no opening pipe. Without one, the blank cell's spaces would
            // read as indentation before the row's first pipe, and the row would gain no column.
            // The tests on first come before the lookup so that it stays within the text.
            const bool needsLeadingPipe = index == 0 && (first <= 0 || first > noteText.size() ||
                                                         noteText[first - 1] != u'|');
            edits.append(
                {Range(at, 0), (needsLeadingPipe ? u"|"_qs : QString()) + cellText + u'|'});
        } else {
            // A row shorter than the header is filled with blank cells up to the new column, so
            // the column has the same index in each row.
            QStringList added(index - cells.size(), u"  "_qs);
            added.append(cellText);
            const auto appended = appendingCells(added, cells.back().range, noteText);
            if (!appended) {
                return std::nullopt;
            }
            edits.append(*appended);
        }
    }
    return combined(edits, token, noteText);
}

std::optional<MarkdownTableEdit>
MarkdownTableEdit::deleteColumn(qsizetype index, const MDToken& token, QStringView noteText) {
    // Three header columns are needed so that two remain.
    if (!fitsText(token, noteText) || token.table().size() < 2 ||
        token.table().front().size() < 3 || index < 0 || index >= token.table().front().size()) {
        return std::nullopt;
    }
    QList<MarkdownTableEdit> edits;
    for (const MDTableRow& cells : token.table()) {
        if (index >= cells.size()) {
            continue;
        }
        const Range cell = cells[index].range;
        if (!liesIn(cell, noteText)) {
            return std::nullopt;
        }
        std::optional<Range> deleted;
        // Takes the pipe after the cell if there is one, so "|a|b|" losing "a" becomes "|b|".
        // Otherwise the pipe before it goes, as in "a|b|c" losing "|c".
        if (cell.end() < noteText.size() && noteText[cell.end()] == u'|') {
            deleted = Range(cell.location, cell.length + 1);
        } else if (cell.location > 0) {
            deleted = Range(cell.location - 1, cell.length + 1);
        }
        // A row left without any pipe ("x|y" losing "|y", or "|x" losing
        // everything) would end the table there and turn the rows after it
        // into plain text; such a row keeps its pipe and loses the cell text.
        if (deleted && !keepsAPipe(noteText, cell, *deleted)) {
            // Here "x|y" losing its second column becomes "x|".
            deleted = cell;
        }
        if (deleted) {
            edits.append({*deleted, {}});
        }
    }
    return combined(edits, token, noteText);
}

std::optional<MarkdownTableEdit> MarkdownTableEdit::combined(QList<MarkdownTableEdit> edits,
                                                             const MDToken& token,
                                                             QStringView noteText) {
    if (!fitsText(token, noteText)) {
        return std::nullopt;
    }
    const Range tableRange = token.range();
    QString copy = noteText.sliced(tableRange.location, tableRange.length).toString();
    // From the last edit to the first, so earlier offsets stay valid.
    std::ranges::stable_sort(edits, std::greater<>(),
                             [](const MarkdownTableEdit& edit) { return edit.range.location; });
    for (const MarkdownTableEdit& edit : edits) {
        // Edits carry note offsets, while the copy starts at the table, so the table's start is
        // subtracted.
        const std::int64_t offset = edit.range.location - tableRange.location;
        // One edit outside the table refuses the whole set, so a partly changed table is never
        // returned. This also covers the cell positions insertColumn passes on unchecked.
        if (offset < 0 || edit.range.length < 0 || offset + edit.range.length > copy.size()) {
            return std::nullopt;
        }
        copy.replace(offset, edit.range.length, edit.replacement);
    }
    return MarkdownTableEdit{tableRange, copy};
}

Range MarkdownTableEdit::deleteTable(const MDToken& token, QStringView noteText) {
    if (!fitsText(token, noteText)) {
        return {};
    }
    const qsizetype start = token.range().location;
    const qsizetype length = token.range().length;
    const qsizetype end = token.range().end();
    const qsizetype before = breakLengthBefore(noteText, start);
    // A second break directly before the first means that the line above the table is blank.
    const qsizetype blankLineBefore = before > 0 ? breakLengthBefore(noteText, start - before) : 0;
    if (const qsizetype after = breakLengthAt(noteText, end); after > 0) {
        // With blank lines on both sides, one of them goes too: "a\n\n|t|\n\nb" becomes "a\n\nb".
        const qsizetype extra = blankLineBefore > 0 ? breakLengthAt(noteText, end + after) : 0;
        return Range(start, length + after + extra);
    }
    if (before > 0) {
        // The table ends the note, so the breaks before it go instead: "a\n\n|t|" becomes "a".
        return Range(start - before - blankLineBefore, length + before + blankLineBefore);
    }
    return Range(start, length);
}

} // namespace quillmar
