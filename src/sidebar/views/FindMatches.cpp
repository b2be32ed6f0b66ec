/*
 * Works on plain ranges and text without keeping any state, so results depend only on the
 * arguments. The lookups rely on the list being sorted and return an index into it, valid only
 * until the list changes. For replacing, replacementFor() yields the text for one match, and
 * spanReplacement() joins finished texts into a single edit.
 */
#include "sidebar/views/FindMatches.h"

#include "platform/core/RegularExpression.h"
#include "sidebar/NoteSearchQuery.h"

#include <algorithm>

namespace quillmar::find_matches {

std::optional<std::size_t> indexOfMatch(const std::vector<Range>& matches, Range selection) {
    if (selection.length < 1)
        return std::nullopt;
    // The search goes by location alone; the comparison below also checks the length, so selecting
    // {4, 2} does not count as the match {4, 3}.
    const auto found = std::lower_bound(
        matches.begin(), matches.end(), selection.location,
        [](Range match, std::int64_t location) { return match.location < location; });
    if (found == matches.end() || *found != selection)
        return std::nullopt;
    return static_cast<std::size_t>(found - matches.begin());
}

std::optional<std::size_t> firstIndexFrom(const std::vector<Range>& matches, std::int64_t anchor) {
    if (matches.empty())
        return std::nullopt;
    const auto found = std::find_if(matches.begin(), matches.end(),
                                    [anchor](Range match) { return match.location >= anchor; });
    // With matches at 2 and 9, anchor 5 gives index 1 and anchor 10 wraps to 0.
    return found == matches.end() ? 0 : static_cast<std::size_t>(found - matches.begin());
}

std::optional<std::size_t> nextIndex(const std::vector<Range>& matches, Range selection,
                                     bool forward) {
    if (matches.empty())
        return std::nullopt;
    const auto indexOf = [&](auto iterator) {
        return static_cast<std::size_t>(iterator - matches.begin());
    };
    // The second search covers a selection reaching past the last match's start: with matches {0,
    // 3} and {10, 3} and the selection {8, 12}, nothing starts at 20 or later, but the match at 10
    // starts after 8, so index 1 is returned instead of wrapping to 0.
    if (forward) {
        auto found = std::find_if(matches.begin(), matches.end(),
                                  [&](Range match) { return match.location >= selection.end(); });
        if (found == matches.end())
            found = std::find_if(matches.begin(), matches.end(),
                                 [&](Range match) { return match.location > selection.location; });
        return found == matches.end() ? 0 : indexOf(found);
    }
    auto found = std::find_if(matches.rbegin(), matches.rend(),
                              [&](Range match) { return match.end() <= selection.location; });
    if (found == matches.rend())
        found = std::find_if(matches.rbegin(), matches.rend(),
                             [&](Range match) { return match.location < selection.location; });
    // The base of a reverse iterator points one element past the one it refers to, hence the - 1.
    // From {10, 3} in the list {0, 3}, {10, 3}, the base is index 1 and the result 0; from {0, 3}
    // nothing lies before, so it wraps to index 1.
    return found == matches.rend() ? matches.size() - 1 : indexOf(found.base()) - 1;
}

std::vector<Range> matchesInside(const std::vector<Range>& matches,
                                 const std::vector<Range>& selections) {
    std::vector<Range> inside;
    for (const Range match : matches) {
        // An intersection equal to the match means it is wholly contained. The selection {0, 6}
        // cuts the match {4, 4} down to {4, 2}, so that match is left out.
        const bool held = std::any_of(selections.begin(), selections.end(), [&](Range selected) {
            return selected.length >= 1 && selected.intersection(match) == match;
        });
        if (held)
            inside.push_back(match);
    }
    return inside;
}

QString replacementFor(const NoteSearchQuery& query, QStringView text, Range match,
                       const QString& replacementTemplate) {
    const std::optional<RegularExpression>& expression = query.expression();
    if (!expression)
        return replacementTemplate;
    // Anchored at the match, with look-around seeing the whole text and "^"
    // and "$" keeping their meaning at the match's ends.
    const RegexMatchingOptions options = RegexMatchingOption::Anchored |
                                         RegexMatchingOption::WithTransparentBounds |
                                         RegexMatchingOption::WithoutAnchoringBounds;
    const std::optional<RegexMatch> found = expression->firstMatch(text, match, options);
    // Anchoring fixes only where the match starts, so its full range is compared too before its
    // groups are used.
    if (!found || found->range() != match)
        return replacementTemplate;
    return expression->replacementString(*found, text, replacementTemplate);
}

// Needs at least as many replacements as matches, since they are read by the same index. For "a
// cat, cat" with both words becoming "dog", the span is 2 to 10 and the text "dog, dog"; the
// leading "a " stays outside.
SpanReplacement spanReplacement(QStringView text, const std::vector<Range>& matches,
                                const std::vector<QString>& replacements) {
    if (matches.empty())
        return {};
    const Range span = Range::fromBounds(matches.front().location, matches.back().end());
    QString replaced;
    std::int64_t at = span.location;
    for (std::size_t index = 0; index < matches.size(); ++index) {
        // Copies the untouched text between the previous match and this one; for the first match
        // it is empty.
        replaced += text.mid(at, matches[index].location - at);
        replaced += replacements[index];
        at = matches[index].end();
    }
    return {span, replaced};
}

} // namespace quillmar::find_matches
