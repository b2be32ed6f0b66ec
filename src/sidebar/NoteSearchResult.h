#pragma once

#include "sidebar/NoteSearchMatch.h"

#include <QString>
#include <QUrl>
#include <vector>

namespace quillmar {

// What a walked item is, in the order the cases are declared.
enum class NoteSearchItemKind {
    folder,
    note,  // a file with extension "md"
    chat,  // a file with extension "llm"
    board, // a kanban board package: a folder with extension "kanban"
    file,  // any other file
};

// One item that matched a search.
struct NoteSearchResult {
    QString rootID; // the id of the root that produced it
    QUrl url;
    NoteSearchItemKind kind = NoteSearchItemKind::file;
    // The parent folder relative to the root, names joined by "/"; empty for
    // items at the root's top level and for a single-file root.
    QString folderPath;
    bool nameMatches = false;
    // The content is encrypted and was not searched.
    bool isSecret = false;
    // In text order, at most 1,000.
    std::vector<NoteSearchMatch> matches;
};

} // namespace quillmar
