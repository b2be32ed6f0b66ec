#pragma once

#include "platform/core/Range.h"
#include "sidebar/NoteSearchMatch.h"
#include "sidebar/NoteSearchQuery.h"

#include <QString>
#include <QStringView>
#include <vector>

namespace quillmar {

// The query's occurrences in text as matches with line numbers and previews,
// in text order, at most limit of them. isFileText says the text is a whole
// file, so the matches carry their ranges in it.
std::vector<NoteSearchMatch> textMatches(QStringView text, bool isFileText,
                                         const NoteSearchQuery& query, qsizetype limit);

struct MatchPreview {
    QString text;
    Range matchRange; // the occurrence within text
};

// The line of an occurrence as a result row shows it: without the line's
// terminator and leading indentation, cut with "…" in front when the
// occurrence lies far into the line, and cut after 240 units (or after the
// occurrence when that is further) at a character boundary.
MatchPreview matchPreview(Range matchRange, Range lineRange, QStringView text);

} // namespace quillmar
