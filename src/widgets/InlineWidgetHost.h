#pragma once

#include "markdown/MDMediaOptions.h"
#include "markdown/MessageAttachment.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace quillmar {

class MediaWidgetController;
class TableWidgetController;

// What the table and media widgets ask of the text view hosting them: every
// change is written back into the markdown source as one undoable text
// replacement, after which the host rebuilds its widgets. The note editor
// implements it; a widget finds it on its textView (dynamic_cast), so this
// library needs nothing of the editor. Main thread only.
class InlineWidgetHost {
public:
    virtual ~InlineWidgetHost() = default;

    // --- Tables ---
    // Each table edit finds the table attachment at tableLocation, writes the
    // edit back when the markdown engine gives one, and answers the table
    // widget now standing at that location (the caller's own widget may have
    // been replaced), or none. Rows are body rows (0 = the first line after
    // the delimiter), columns 0-based.
    virtual TableWidgetController* insertTableRow(std::int64_t tableLocation, int index) = 0;
    virtual TableWidgetController* deleteTableRow(std::int64_t tableLocation, int index) = 0;
    virtual TableWidgetController* insertTableColumn(std::int64_t tableLocation, int index) = 0;
    virtual TableWidgetController* deleteTableColumn(std::int64_t tableLocation, int index) = 0;
    // Removes the table with the line breaks after it; caretLocation receives
    // where the removed text began (none when the engine gave no edit).
    virtual TableWidgetController* deleteTable(std::int64_t tableLocation,
                                               std::optional<std::int64_t>& caretLocation) = 0;
    // Writes one cell (row as in the source: 0 header, 2 and up the body),
    // only when the cell still holds original.
    virtual TableWidgetController* updateTableCell(std::int64_t tableLocation, int row, int column,
                                                   const QString& original,
                                                   const QString& text) = 0;
    // A cell editor's text changed and is not written back yet. Typing in a
    // cell is typing in the note: a host whose text is saved has it saved at
    // the moment typing would be, writing the cell back first.
    virtual void cellEditDidChange() {}

    // --- Media ---
    // A height that overrides the media line's while its grips are dragged;
    // none ends the override.
    virtual void setLiveMediaHeight(std::optional<double> height,
                                    MediaWidgetController& controller) = 0;
    // The media under cacheKey changed its natural size: its lines are laid
    // out again.
    virtual void relayoutResizedMedia(const QString& cacheKey) = 0;
    // The media rewrites answer whether the text was changed.
    virtual bool setMediaWidth(double width, const MessageAttachmentPointer& attachment) = 0;
    virtual bool setMediaAlignment(MDMediaAlignment alignment,
                                   const MessageAttachmentPointer& attachment) = 0;
    virtual bool replaceMediaPath(const QString& path,
                                  const MessageAttachmentPointer& attachment) = 0;
    // The host's current attachment for a widget's (possibly stale) one.
    virtual MessageAttachmentPointer
    mediaAttachment(const MessageAttachmentPointer& attachment) = 0;
    // Replaces the media link's text; an empty string deletes the link.
    virtual bool replaceAttachmentText(const MessageAttachmentPointer& attachment,
                                       const QString& markdown) = 0;
};

} // namespace quillmar
