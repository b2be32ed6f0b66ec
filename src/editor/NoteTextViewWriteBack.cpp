// Widget-driven source edits: every change made through a widget (a ticked
// checkbox, a table edit, a resized or replaced image) is written back into
// the markdown as one ordinary, undoable replacement, after which the
// widgets are rebuilt from the re-rendered text.

#include "editor/NoteTextView.h"
#include "markdown/MDMediaOptions.h"
#include "markdown/MarkdownChecklistSorter.h"
#include "storage/Settings.h"
#include "widgets/TableWidgetController.h"

#include <QPointer>

namespace quillmar {

// Maps selections from the old text onto the new one, clamped to textLength, which is the length
// after the edit. Replacing 3 characters at 10 with 5 gives a delta of 2 and a new end of 15: a
// selection from 20 to 24 becomes 22 to 26, one from 5 to 11 stays, and one starting at 12 becomes
// a caret at 15.
QList<Range> NoteTextView::adjustedSelections(const QList<Range>& selections, Range replaced,
                                              std::int64_t newLength, std::int64_t textLength) {
    const std::int64_t delta = newLength - replaced.length;
    const std::int64_t newEnd = replaced.location + newLength;
    const auto clamped = [textLength](std::int64_t index) {
        return std::clamp<std::int64_t>(index, 0, textLength);
    };
    QList<Range> adjusted;
    adjusted.reserve(selections.size());
    for (const Range selection : selections) {
        if (replaced.end() < selection.location) {
            const std::int64_t start = clamped(selection.location + delta);
            adjusted.append(Range::fromBounds(start, clamped(selection.end() + delta)));
        } else if (selection.location < replaced.location) {
            // The start stays; an end inside the replaced text stops at the
            // new text's end, one after it moves with the text.
            std::int64_t end = selection.end();
            // An end exactly at the replaced text's end counts as after it: with 10 to 13 replaced
            // by 5 characters, a selection from 5 to 13 grows to 5 to 15. An end at or before the
            // replaced start matches neither branch and stays.
            if (end >= replaced.end())
                end += delta;
            else if (end > replaced.location)
                end = std::min(end, newEnd);
            adjusted.append(Range::fromBounds(clamped(selection.location),
                                              std::max(clamped(end), clamped(selection.location))));
        } else {
            // The selection starts inside the replaced text or at its edge, so its old extent has
            // no counterpart. It collapses to a caret behind the new text.
            adjusted.append(Range(clamped(newEnd), 0));
        }
    }
    return adjusted;
}

// The single route by which the edits below reach the source. It returns false, with no selection
// set, when the range is out of bounds or the replacement is refused. Without given selections the
// old ones are mapped across the edit; given ones are applied as they are and must already fit the
// new text.
bool NoteTextView::replaceSource(Range range, const QString& text,
                                 const std::optional<QList<Range>>& selections) {
    if (range.location < 0 || range.end() > string().size())
        return false;
    // Read before the edit, because adjustedSelections() expects positions in the old text.
    const std::vector<Range> before = selectedRanges();
    if (!replaceCharacters(range, text))
        return false;
    if (!isBusy())
        updateAttachmentLayout();
    // string() already holds the new text here, so its size is the right upper limit for clamping.
    const QList<Range> after = selections.value_or(adjustedSelections(
        QList<Range>(before.begin(), before.end()), range, text.size(), string().size()));
    if (!after.isEmpty())
        setSelectedRanges(std::vector<Range>(after.begin(), after.end()));
    return true;
}

// --- Checkboxes -----------------------------------------------------------------------------

MessageAttachmentPointer NoteTextView::checkboxAttachment(std::int64_t index) const {
    // The range is half open: a checkbox at 10 with length 3 answers for 10, 11 and 12, but not
    // for 13.
    for (const MessageAttachmentPointer& attachment : attachments) {
        if (attachment && attachment->type() == MessageAttachmentType::checkbox &&
            attachment->range().location <= index && index < attachment->range().end())
            return attachment;
    }
    return nullptr;
}

// Finds the one character between the brackets, in document positions. For the marker "- [x]" at
// 40 the bracket is at offset 2, so the result is position 43 with length 1.
std::optional<Range> NoteTextView::checkboxStateRange(const QString& marker,
                                                      std::int64_t location) {
    const qsizetype open = marker.indexOf(QLatin1Char('['));
    if (open < 0)
        return std::nullopt;
    const qsizetype close = marker.indexOf(QLatin1Char(']'), open + 1);
    // Exactly one character must stand between the brackets. This also rejects "[]" and a missing
    // closing bracket, where close is -1.
    if (close != open + 2)
        return std::nullopt;
    return Range(location + open + 1, 1);
}

void NoteTextView::toggleCheckbox(const MessageAttachmentPointer& attachment) {
    const QString text = string();
    // An attachment can outlive the text it was made from, so its range is checked against the
    // current text before it is used.
    if (!attachment || attachment->type() != MessageAttachmentType::checkbox ||
        attachment->range().location < 0 || attachment->range().end() > text.size())
        return;
    const std::vector<Range> selections = selectedRanges();
    // When the sorter has a result, that is the whole edit, including where the selections end up,
    // and the one-character change below is skipped. Both paths make a single replacement.
    if (const std::optional<MarkdownChecklistSorter::Result> sorted = MarkdownChecklistSorter::sort(
            text, attachment->range(), Settings::checklistCheckedPlacement(),
            QList<Range>(selections.begin(), selections.end()))) {
        (void)replaceSource(sorted->range, sorted->replacement, sorted->selectedRanges);
        return;
    }
    const Range range = attachment->range();
    // Lower case lets "[X]" count as ticked just like "[x]".
    const QString marker = text.mid(range.location, range.length).toLower();
    const std::optional<Range> state = checkboxStateRange(marker, range.location);
    if (!state)
        return;
    // One character replaces one, so no position shifts and the old selections can be passed back
    // unchanged. Left to adjustedSelections(), a caret just before the state character would jump
    // behind it.
    const QString replacement =
        marker.contains(QLatin1Char('x')) ? QStringLiteral(" ") : QStringLiteral("x");
    (void)replaceSource(*state, replacement, QList<Range>(selections.begin(), selections.end()));
}

// --- Tables ---------------------------------------------------------------------------------

MessageAttachmentPointer NoteTextView::tableAttachment(std::int64_t tableLocation) const {
    // A table is identified by the exact start of its source range; a location further inside it
    // finds nothing.
    for (const MessageAttachmentPointer& attachment : attachments) {
        if (attachment && attachment->type() == MessageAttachmentType::table &&
            attachment->range().location == tableLocation)
            return attachment;
    }
    return nullptr;
}

// The same key as tableAttachment(), but searched among the live widgets. The edit methods call it
// last, since the widget they were called from may have been replaced.
TableWidgetController* NoteTextView::tableController(std::int64_t tableLocation) const {
    for (TableWidgetController* table : tableViews) {
        if (table && table->attachment && table->attachment->range().location == tableLocation)
            return table;
    }
    return nullptr;
}

// Shared path of the row and column edits: the callback turns the table's token and the current
// text into a replacement. The return value is the widget now at that location, whether or not
// anything changed, so callers should continue with it and not with a pointer held from before. It
// is null if there is no table there.
TableWidgetController* NoteTextView::applyTableEdit(std::int64_t tableLocation,
                                                    const TableEdit& edit) {
    const MessageAttachmentPointer attachment = tableAttachment(tableLocation);
    if (!attachment)
        return nullptr;
    const QString text = string();
    // No change, or one that reaches past the text, leaves the source alone.
    if (const std::optional<MarkdownTableEdit> change = edit(attachment->token(), text);
        change && change->range.end() <= text.size())
        (void)replaceSource(change->range, change->replacement);
    return tableController(tableLocation);
}

TableWidgetController* NoteTextView::insertTableRow(std::int64_t tableLocation, int index) {
    // The index is handed on as given; an empty result from MarkdownTableEdit means that no edit
    // is made. The other row and column methods work the same way.
    return applyTableEdit(tableLocation, [index](const MDToken& token, QStringView text) {
        return MarkdownTableEdit::insertRow(index, token, text);
    });
}

TableWidgetController* NoteTextView::deleteTableRow(std::int64_t tableLocation, int index) {
    return applyTableEdit(tableLocation, [index](const MDToken& token, QStringView text) {
        return MarkdownTableEdit::deleteRow(index, token, text);
    });
}

TableWidgetController* NoteTextView::insertTableColumn(std::int64_t tableLocation, int index) {
    return applyTableEdit(tableLocation, [index](const MDToken& token, QStringView text) {
        return MarkdownTableEdit::insertColumn(index, token, text);
    });
}

TableWidgetController* NoteTextView::deleteTableColumn(std::int64_t tableLocation, int index) {
    return applyTableEdit(tableLocation, [index](const MDToken& token, QStringView text) {
        return MarkdownTableEdit::deleteColumn(index, token, text);
    });
}

TableWidgetController* NoteTextView::deleteTable(std::int64_t tableLocation,
                                                 std::optional<std::int64_t>& caretLocation) {
    // Reset first, so the caller sees a caret location only when there was a valid range to
    // remove.
    caretLocation.reset();
    const MessageAttachmentPointer attachment = tableAttachment(tableLocation);
    if (!attachment)
        return nullptr;
    const QString text = string();
    const Range removed = MarkdownTableEdit::deleteTable(attachment->token(), text);
    if (removed.length > 0 && removed.end() <= text.size()) {
        // Text before the removed range does not move, so its start is the same position before
        // and after the deletion.
        caretLocation = removed.location;
        (void)replaceSource(removed, QString());
    }
    // After a deletion this finds a widget only if another table now starts at the same location.
    return tableController(tableLocation);
}

// Writes the cell only if the source still holds the content given as original, so an edit begun
// on older text does not overwrite a newer value. A row out of range or a mismatch changes
// nothing, yet the current widget is still returned.
TableWidgetController* NoteTextView::updateTableCell(std::int64_t tableLocation, int row,
                                                     int column, const QString& original,
                                                     const QString& text) {
    const MessageAttachmentPointer attachment = tableAttachment(tableLocation);
    if (!attachment)
        return nullptr;
    const QList<MDTableRow>& rows = attachment->token().table();
    if (row >= 0 && row < rows.size()) {
        const MDTableRow& cells = rows.at(row);
        // A column the row does not have reads as empty. In a row of two cells, column 2 can
        // therefore still be written when original is empty too.
        const QString current =
            column >= 0 && column < cells.size() ? cells.at(column).content : QString();
        const QString source = string();
        if (current == original) {
            if (const std::optional<MarkdownTableEdit> change =
                    MarkdownTableEdit::updateCell(row, column, text, attachment->token(), source);
                change && change->range.end() <= source.size())
                (void)replaceSource(change->range, change->replacement);
        }
    }
    return tableController(tableLocation);
}

void NoteTextView::cellEditDidChange() {
    emit cellEditChanged();
}

void NoteTextView::writeBackCellEdits() {
    // A write-back re-renders the note, which may replace the widgets.
    QList<QPointer<TableWidgetController>> tables;
    // The loop below runs over this copy, because tableViews itself may change during a
    // write-back.
    for (TableWidgetController* table : std::as_const(tableViews))
        tables.append(table);
    for (const QPointer<TableWidgetController>& table : std::as_const(tables)) {
        // A QPointer turns null when its widget is destroyed, so tables removed by an earlier
        // write-back in this loop are passed over.
        if (table)
            table->writeBackCellEdit();
    }
}

// --- Media ----------------------------------------------------------------------------------

MessageAttachmentPointer NoteTextView::mediaAttachment(const MessageAttachmentPointer& attachment) {
    // Finds the media that the given attachment stands for now: first among the current
    // attachments, then by parsing the text around its old range. In the second case the result is
    // a new attachment that is not added to the list.
    if (!attachment)
        return nullptr;
    const Range wanted = attachment->range();
    // The match is loose because edits shift and resize ranges: 50 to 70 still matches 52 to 72.
    // The last two tests cover an empty range, which has no intersection length of its own.
    const auto matches = [wanted](Range range) {
        return range == wanted || range.intersection(wanted).length > 0 ||
               range.containsLocation(wanted.location) || wanted.containsLocation(range.location);
    };
    for (const MessageAttachmentPointer& current : std::as_const(attachments)) {
        if (current && current->type() == MessageAttachmentType::media && matches(current->range()))
            return current;
    }
    // The widget's attachment predates an edit: read the text again.
    const QString text = string();
    if (wanted.location < 0 || wanted.location > text.size())
        return nullptr;
    // The old end may lie beyond a text that has become shorter, so it is clamped. Whole lines are
    // taken so that parsing does not begin in the middle of the image's markup.
    const Range lines = MarkdownOutline::lineAlignedRange(
        wanted.location, std::min<std::int64_t>(wanted.end(), text.size()), text);
    QList<MDToken> found;
    // The outline's positions are only usable if it matches the text and is not being rebuilt. It
    // then widens the lines to boundaries outside blocks, so that part of a block is not parsed by
    // itself; otherwise just these lines are parsed.
    if (const std::optional<MarkdownOutline>& outline = editorOutline().outline();
        outline && isOutlineInSync() && !editorOutline().isBuilding())
        found = outlineTokens(Range::fromBounds(outline->lineStartOutsideBlocks(lines.location),
                                                outline->lineEndOutsideBlocks(lines.end())));
    else
        found = tokens(text, lines, {});
    for (const MDToken& token : found) {
        if (token.kind() == MDTokenKind::image && matches(token.range()))
            return std::make_shared<MessageAttachment>(token.range(), MessageAttachmentType::media,
                                                       token);
    }
    return nullptr;
}

bool NoteTextView::replaceAttachmentText(const MessageAttachmentPointer& attachment,
                                         const QString& markdown) {
    // The range must lie within the present text, so pass an attachment fresh from
    // mediaAttachment() and not one a widget has kept.
    if (!attachment || attachment->type() != MessageAttachmentType::media ||
        attachment->range().location < 0 || attachment->range().end() > string().size())
        return false;
    return replaceSource(attachment->range(), markdown);
}

// Rebuilds the whole image markup, since width and alignment are carried in the alt text. If
// altTextWith() gives "cat" and the path is "b.png", the source becomes "![cat](b.png)". Without a
// path the existing URL is written back. Returns false if the media is not found or its token has
// no readable options.
bool NoteTextView::rewriteMedia(const MessageAttachmentPointer& attachment,
                                std::optional<double> width,
                                std::optional<MDMediaAlignment> alignment,
                                const std::optional<QString>& path) {
    // From here on only the attachment found now is used, so options and range both belong to the
    // current text.
    const MessageAttachmentPointer current = mediaAttachment(attachment);
    if (!current)
        return false;
    const std::optional<MDMediaOptions> options = MDMediaOptions::fromToken(current->token());
    if (!options)
        return false;
    const QString markdown = QStringLiteral("![") + options->altTextWith(width, alignment) +
                             QStringLiteral("](") + path.value_or(options->urlString) +
                             QStringLiteral(")");
    return replaceAttachmentText(current, markdown);
}

// This and the two setters below each fill in one argument of rewriteMedia() and leave the others
// empty.
bool NoteTextView::setMediaWidth(double width, const MessageAttachmentPointer& attachment) {
    return rewriteMedia(attachment, width, std::nullopt, std::nullopt);
}

bool NoteTextView::setMediaAlignment(MDMediaAlignment alignment,
                                     const MessageAttachmentPointer& attachment) {
    return rewriteMedia(attachment, std::nullopt, alignment, std::nullopt);
}

bool NoteTextView::replaceMediaPath(const QString& path,
                                    const MessageAttachmentPointer& attachment) {
    return rewriteMedia(attachment, std::nullopt, std::nullopt, path);
}

} // namespace quillmar
