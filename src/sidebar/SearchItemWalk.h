#pragma once

#include "sidebar/CandidateFeed.h"
#include "sidebar/NoteSearchCancellation.h"
#include "sidebar/NoteSearchQuery.h"
#include "sidebar/NoteSearchResult.h"
#include "sidebar/NoteSearchRoot.h"

#include <QString>
#include <QStringView>

// The producer side of the content search: the walk of a root.
namespace quillmar::NoteContentSearch {

// An item's kind by its extension in any letter case: a folder "kanban" is a
// board; files "md" are notes, "llm" chats, everything else plain files.
NoteSearchItemKind itemKind(QStringView fileName, bool isDirectory);

// The name a query is matched against: a folder's file name, or any other
// item's file name without its extension (the whole name when nothing else
// would remain).
QString searchDisplayName(QStringView fileName, NoteSearchItemKind kind);

// Appends every item of the root to the feed, depth first, each folder before
// its contents and siblings in the file browser's order; the root folder
// itself is not a candidate, a single-file root is the only one. Hidden
// entries are skipped, board packages and symbolic links to folders are not
// entered, and a symbolic link to a file outside the root is marked so that
// its content is never read. Stops at the next folder once the search is
// cancelled or the feed stopped.
void collectCandidates(const NoteSearchRoot& root, const NoteSearchQuery& query,
                       const NoteSearchCancellation& cancellation, CandidateFeed& feed);

} // namespace quillmar::NoteContentSearch
