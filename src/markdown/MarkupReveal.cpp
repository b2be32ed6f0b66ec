#include "markdown/MarkupReveal.h"

#include "storage/StringHelper.h"

#include <algorithm>

namespace quillmar {

namespace {

// The token range when the condition that hides nothing does not hold.
std::optional<Range> tokenRangeUnless(const MDToken& token, bool hidesNothing) {
    return hidesNothing ? std::nullopt : std::optional<Range>(token.range());
}

// The width of an opening delimiter: strikethrough markers before the content,
// and the backtick run of a code span.
std::optional<Range> delimitedRange(const MDToken& token, std::int64_t delimiterLength) {
    const std::int64_t length = token.range().length;
    return tokenRangeUnless(token, delimiterLength < 1 || length <= 2 * delimiterLength);
}

} // namespace

std::optional<Range> completeRange(const MDToken& token, std::int64_t lineStart,
                                   std::int64_t lineLength, std::int64_t textLength) {
    const Range range = token.range();
    const MDTokenParams& params = token.params();
    switch (token.kind()) {
    case MDTokenKind::h: {
        // A line of the # run alone hides nothing.
        const bool hidesNothing =
            params.isEmpty() ? lineLength < 1 : params.view(0).size() >= lineLength;
        if (hidesNothing) {
            return std::nullopt;
        }
        // The line and its terminator's position, so a caret at the end of the
        // heading's text still reveals it.
        return Range(lineStart,
                     std::min(lineLength + 1, std::max<std::int64_t>(0, textLength - lineStart)));
    }
    case MDTokenKind::link:
        return tokenRangeUnless(token, params.size() < 2 || params.view(1).isEmpty());
    case MDTokenKind::file:
        return tokenRangeUnless(token, token.contentRange().length + 3 >= range.length);
    case MDTokenKind::image:
    case MDTokenKind::table:
    case MDTokenKind::separator:
        return range;
    case MDTokenKind::autoLink:
        return tokenRangeUnless(token, params.size() < 3 || params.view(2) != u"angle" ||
                                           range.length <= 2);
    case MDTokenKind::referenceDefinition:
    case MDTokenKind::footnote:
    case MDTokenKind::html:
    case MDTokenKind::blockquote:
    case MDTokenKind::list:
        return std::nullopt;
    case MDTokenKind::subscriptText:
    case MDTokenKind::superscriptText:
        return tokenRangeUnless(token, params.size() < 4);
    case MDTokenKind::boldItalic:
        return tokenRangeUnless(token, range.length < 7);
    case MDTokenKind::bold:
        return tokenRangeUnless(token, range.length < 5);
    case MDTokenKind::italic:
        return tokenRangeUnless(token, range.length < 3);
    case MDTokenKind::strikeThrough:
        return delimitedRange(token, token.contentRange().location - range.location);
    case MDTokenKind::codeInline:
        return delimitedRange(token, params.size() >= 2 ? params.view(1).size() : 1);
    case MDTokenKind::codeBlock:
        return tokenRangeUnless(token, params.isEmpty() || params.view(0).trimmed().isEmpty());
    case MDTokenKind::checkbox: {
        // Only the marker from the bullet to the closing bracket, so a caret in
        // the item's text leaves the box in place.
        const std::int64_t marker = params.isEmpty() ? range.length : params.view(0).size();
        return Range(range.location, std::min(marker, range.length));
    }
    }
    return std::nullopt;
}

std::optional<Range> revealRange(const MDToken& token, const SplitText& text) {
    const Range range = token.range();
    const std::int64_t textLength = text.size();
    std::int64_t lineLength = 0;
    if (token.kind() == MDTokenKind::h || token.kind() == MDTokenKind::checkbox) {
        lineLength = StringHelper::lineEndLength(text, range.location);
    } else {
        const std::int64_t start = std::clamp<std::int64_t>(range.location, 0, textLength);
        lineLength = std::clamp<std::int64_t>(range.end(), start, textLength) - start;
    }
    return completeRange(token, range.location, lineLength, textLength);
}

bool isRevealed(const std::optional<Range>& reveal, const QList<Range>& selections,
                bool revealAll) {
    if (revealAll || !reveal) {
        return false;
    }
    return std::ranges::any_of(
        selections, [&](Range selection) { return reveal->containsLocation(selection.location); });
}

} // namespace quillmar
