#pragma once

#include "platform/core/Range.h"

#include <QString>
#include <QStringView>
#include <cstddef>
#include <optional>
#include <vector>

namespace quillmar {

class NoteSearchQuery;

// The rules a finder applies to its list of matches: which match is current,
// where next and previous go, which matches a selection holds and what text
// replaces a match. Matches are sorted by location and never overlap.
namespace find_matches {

// The index of the match equal to selection; none for an empty selection.
std::optional<std::size_t> indexOfMatch(const std::vector<Range>& matches, Range selection);

// The first match at or after anchor, wrapping to the first match; none
// without matches.
std::optional<std::size_t> firstIndexFrom(const std::vector<Range>& matches, std::int64_t anchor);

// The match after (forward) or before the selection, wrapping at either end.
// Forward prefers a match starting at or after the selection's end, then one
// starting after its start; backward a match ending at or before its start,
// then one starting before its start. None without matches.
std::optional<std::size_t> nextIndex(const std::vector<Range>& matches, Range selection,
                                     bool forward);

// The matches lying wholly inside one of the non-empty selected ranges, in
// match order.
std::vector<Range> matchesInside(const std::vector<Range>& matches,
                                 const std::vector<Range>& selections);

// The text that replaces match in text: for a regular-expression query the
// template expanded for the expression's anchored match at the match (so "$1"
// names a group), provided that match covers exactly the same range; else
// the template unchanged.
QString replacementFor(const NoteSearchQuery& query, QStringView text, Range match,
                       const QString& replacementTemplate);

// The span from the first match to the last, and the text it holds once every
// match in it is replaced by its replacement (matches and replacements pair
// up by position).
struct SpanReplacement {
    Range span;
    QString text;
};
SpanReplacement spanReplacement(QStringView text, const std::vector<Range>& matches,
                                const std::vector<QString>& replacements);

} // namespace find_matches
} // namespace quillmar
