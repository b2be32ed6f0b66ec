/*
 * Builds a search query once and runs it over many texts. make() either compiles a regular
 * expression or picks compare options and prepares the helpers that speed up a folded literal
 * search; ranges() then takes the path that was prepared. Whole words are handled differently on
 * the two paths: the expression carries the condition in its pattern, while literal matches are
 * tested after they are found. Both must agree on what a word character is.
 */
#include "sidebar/NoteSearchQuery.h"

#include "platform/core/FoldedText.h"
#include "platform/core/TextBoundaries.h"
#include "sidebar/FoldedTextFinder.h"

#include <unicode/uchar.h>

namespace quillmar {

namespace {

// A whole-word pattern wraps the user's pattern as one group, so an
// alternation such as "cat|dog" is bounded as a whole. The text is not
// escaped: it is the user's regular expression.
QString wholeWordPattern(const QString& pattern) {
    // The lookarounds consume nothing, so the match range covers the user's pattern alone. Their
    // character class has to stay in step with isSearchWordCharacter().
    return QStringLiteral("(?<![\\p{L}\\p{N}\\p{M}_])(?:") + pattern +
           QStringLiteral(")(?![\\p{L}\\p{N}\\p{M}_])");
}

// The index must lie inside the text. An unpaired surrogate is returned as its own value.
char32_t scalarAt(QStringView text, qsizetype index) {
    const QChar unit = text[index];
    if (unit.isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate()) {
        return QChar::surrogateToUcs4(unit, text[index + 1]);
    }
    return unit.unicode();
}

// Whether the character just before or just after the range starts with a
// word character.
bool touchesWordCharacter(QStringView text, Range found) {
    if (found.location > 0) {
        // Going back to the start of the composed character tests the base letter when the unit
        // before the match is a combining accent.
        const Range before = rangeOfComposedCharacterSequence(text, found.location - 1);
        if (isSearchWordCharacter(scalarAt(text, before.location))) {
            return true;
        }
    }
    if (found.end() < text.size()) {
        const Range after = rangeOfComposedCharacterSequence(text, found.end());
        if (isSearchWordCharacter(scalarAt(text, after.location))) {
            return true;
        }
    }
    return false;
}

} // namespace

bool isSearchWordCharacter(char32_t codePoint) {
    if (codePoint == U'_') {
        return true;
    }
    // The mask has one bit set, for the character's general category, so a single test covers all
    // letters, marks and numbers.
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(codePoint));
    return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

std::optional<NoteSearchQuery> NoteSearchQuery::make(const QString& text,
                                                     NoteSearchOptions options) {
    if (text.trimmed().isEmpty()) {
        return std::nullopt;
    }
    NoteSearchQuery query;
    query.text_ = text;
    query.options_ = options;
    if (options.useRegularExpression) {
        RegexOptions regexOptions = RegexOption::AnchorsMatchLines;
        if (!options.matchCase) {
            regexOptions |= RegexOption::CaseInsensitive;
        }
        auto compiled = RegularExpression::create(
            options.matchWholeWord ? wholeWordPattern(text) : text, regexOptions);
        if (compiled) {
            query.expression_ = std::move(*compiled);
        } else {
            // The query is still returned, so that none keeps meaning a blank text.
            query.isInvalidExpression_ = true;
        }
        return query;
    }
    // With this option literalRanges() makes no folding finder, so no helpers are prepared.
    if (options.matchCase) {
        query.compareOptions_ = StringCompareOption::Literal;
        return query;
    }
    // A text typed without accents also finds accented text; one typed with
    // accents must match them.
    const bool hasDiacritics =
        foldedString(text, StringCompareOption::DiacriticInsensitive) != text;
    query.compareOptions_ =
        hasDiacritics
            ? StringCompareOptions(StringCompareOption::CaseInsensitive)
            : StringCompareOption::CaseInsensitive | StringCompareOption::DiacriticInsensitive;
    const QString folded = foldedString(text, query.compareOptions_);
    if (AsciiCaseInsensitiveMatcher::isAscii(folded)) {
        query.asciiMatcher_.emplace(folded);
        // The filter is only for a search that ignores diacritics as well as case; otherwise the
        // matcher works without it.
        if (!hasDiacritics) {
            if (auto filter = AsciiNeedleFilter::of(folded)) {
                query.asciiFilter_ = std::make_shared<const AsciiNeedleFilter>(std::move(*filter));
            }
        }
    } else if (auto needle = FoldedNeedle::of(text, query.compareOptions_)) {
        query.foldedNeedle_ = std::make_shared<const FoldedNeedle>(std::move(*needle));
    }
    return query;
}

std::vector<Range> NoteSearchQuery::ranges(QStringView text, qsizetype limit) const {
    // The last test matters: a pattern that did not compile leaves expression_ empty and would
    // otherwise be searched for as literal text.
    if (limit < 1 || text.isEmpty() || isInvalidExpression_) {
        return {};
    }
    return expression_ ? expressionRanges(text, limit) : literalRanges(text, limit);
}

std::vector<Range> NoteSearchQuery::expressionRanges(QStringView text, qsizetype limit) const {
    std::vector<Range> found;
    expression_->enumerateMatches(text, {0, text.size()}, {}, [&](const RegexMatch& match) {
        const Range range = match.range();
        // Empty matches, such as those of "x*" in "abc", are left out and do not count towards the
        // limit.
        if (!range.isNotFound() && range.length >= 1) {
            found.push_back(range);
        }
        return qsizetype(found.size()) < limit;
    });
    return found;
}

std::vector<Range> NoteSearchQuery::literalRanges(QStringView text, qsizetype limit) const {
    std::optional<FoldedTextFinder> folded;
    if (compareOptions_ != StringCompareOption::Literal) {
        // The finder is made anew for each text, but the helpers it is handed belong to the query
        // and are shared by all calls.
        folded.emplace(text, text_, compareOptions_, asciiMatcher_ ? &*asciiMatcher_ : nullptr,
                       asciiFilter_.get(), foldedNeedle_.get());
    }
    const auto find = [&](qsizetype from) {
        return folded ? folded->find(from)
                      : rangeOfString(text, text_, compareOptions_,
                                      Range::fromBounds(from, text.size()));
    };
    std::vector<Range> found;
    for (qsizetype position = 0; position < text.size();) {
        const Range range = find(position);
        // An empty range would leave the position where it is and repeat forever.
        if (range.isNotFound() || range.isEmpty()) {
            break;
        }
        // In "catcat cat" the match at 0 touches a letter, so the search resumes at 1; the one at
        // 3 fails too and it resumes at 4; the one at 7 stands alone and is kept.
        if (options_.matchWholeWord && touchesWordCharacter(text, range)) {
            // Go on from the next character, so an overlapping later
            // occurrence ("cat" in "catcat cat") can still be found.
            position = rangeOfComposedCharacterSequence(text, range.location).end();
            continue;
        }
        found.push_back(range);
        if (qsizetype(found.size()) == limit) {
            break;
        }
        // Going on from the end keeps matches apart: "aa" in "aaaa" is found at 0 and 2, not at 1.
        position = range.end();
    }
    return found;
}

} // namespace quillmar
