#pragma once

#include "sidebar/NoteSearchResult.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <vector>

// The values passed between the walk, the readers and the scan of the
// content search.
namespace quillmar::NoteContentSearch {

// One walked item.
struct Candidate {
    QUrl url;
    NoteSearchItemKind kind = NoteSearchItemKind::file;
    QString folderPath; // as in NoteSearchResult
    bool nameMatches = false;
    // A symbolic link whose target lies outside the source: its name is
    // searched, its content never read.
    bool leavesSource = false;
};

// One searchable text of an item.
struct TextBlock {
    QString text;
    // The whole content of a text file, so match ranges refer to the file;
    // false for chat messages, column names and card bodies.
    bool isFileText = false;
};

// What a reader found in a file.
struct SearchableData {
    enum class Outcome { secret, unreadable, bytes };
    Outcome outcome = Outcome::unreadable;
    QByteArray bytes;
};

// What there is to search in an item.
struct SearchableContent {
    enum class Outcome { secret, unreadable, blocks };
    Outcome outcome = Outcome::unreadable;
    std::vector<TextBlock> blocks;
};

} // namespace quillmar::NoteContentSearch
