#pragma once

#include "storage/TreeItem.h"

#include <QString>

namespace quillmar {

// One row of the quick-open list.
struct OpenAnythingItem {
    // The title: the file's name without its extension (see
    // OpenAnythingResults::itemName()).
    QString name;
    // The lower-cased extension: "md", "llm" or "kanban".
    QString type;
    // The item's folder relative to its source's root, components joined by
    // "/"; empty directly in the root; ".." components lead out of the root.
    QString folderPath;
    // The model behind the row; every row the panel builds holds a file.
    TreeItem item;
};

} // namespace quillmar
