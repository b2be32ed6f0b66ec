#pragma once

#include <QString>
#include <QUrl>

namespace quillmar {

// What a card move did.
struct KanbanCardFileMoveResult {
    QUrl boardURL;
    QUrl sourceURL;      // the card file before the move
    QUrl destinationURL; // the card file after the move
    QString sourceContainerID;
    QString destinationContainerID;
    QString sourceCardID;
    QString destinationCardID;

    friend bool operator==(const KanbanCardFileMoveResult&,
                           const KanbanCardFileMoveResult&) = default;
};

} // namespace quillmar
