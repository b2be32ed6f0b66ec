/*
 * Turns a column drag into lines of text and back, and tells whether a payload belongs to a given
 * board. Writer and parser share one format, so a change to the lines of one needs the same change
 * in the other.
 */
#include "kanban/KanbanBoardDragPayload.h"

#include "kanban/KanbanDecimalText.h"
#include "storage/ItemNames.h"

#include <QStringList>

namespace quillmar {

QString KanbanBoardDragPayload::pasteboardString() const {
    QStringList lines = {boardPath, boardID};
    // A lone width or height is left out, since three lines would be rejected by
    // fromPasteboardString.
    if (boardWidth && boardHeight) {
        lines.append(kanbanDecimalText(*boardWidth));
        lines.append(kanbanDecimalText(*boardHeight));
    }
    return lines.join(u'\n');
}

std::optional<KanbanBoardDragPayload>
KanbanBoardDragPayload::fromPasteboardString(const QString& text) {
    const QStringList lines = text.split(u'\n');
    if (lines.size() == 2) {
        return KanbanBoardDragPayload{lines[0], lines[1], {}, {}};
    }
    if (lines.size() == 4) {
        return KanbanBoardDragPayload{lines[0], lines[1], kanbanDecimalValue(lines[2]),
                                      kanbanDecimalValue(lines[3])};
    }
    return std::nullopt;
}

bool KanbanBoardDragPayload::isFromBoard(const QUrl& packageURL) const {
    return boardPath == (packageURL.isEmpty() ? QString() : standardizedPath(packageURL));
}

} // namespace quillmar
