#pragma once

#include <QString>
#include <QUrl>

namespace quillmar {

// A card file's URL taken apart: the package, the column folder and the card.
struct KanbanCardFileLocation {
    QUrl boardURL;       // the package folder, standardized
    QString containerID; // the folder name below "boards"
    QString cardID;      // the file name without its extension
    QUrl cardURL;        // the card file, standardized

    friend bool operator==(const KanbanCardFileLocation&, const KanbanCardFileLocation&) = default;
};

} // namespace quillmar
