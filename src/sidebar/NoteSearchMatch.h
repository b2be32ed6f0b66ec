#pragma once

#include "platform/core/Range.h"

#include <QString>
#include <optional>

namespace quillmar {

// One occurrence of a query in an item, as the search results show it.
struct NoteSearchMatch {
    // The occurrence in the whole text of a note or text file; none for an
    // occurrence in a chat message, a column name or a card body.
    std::optional<Range> range;
    // 1-based line within the text searched (a file, a message, a card body).
    int lineNumber = 1;
    QString matchedText;
    // The occurrence's line, shortened around it.
    QString preview;
    // The occurrence within preview, in UTF-16 units.
    Range previewRange;

    // Where the occurrence is in text now, which may have changed since it was
    // found: the old range while it still holds the matched text, else the
    // literal occurrence of the matched text nearest to the old start (the
    // earlier one on a tie). None without a range or when the text no longer
    // holds the matched text.
    std::optional<Range> resolvedRange(QStringView text) const;

    friend bool operator==(const NoteSearchMatch&, const NoteSearchMatch&) = default;
};

} // namespace quillmar
