/*
 * Looks back from the caret for the nearest "[[" on its line, then ahead for a "]]" on that line;
 * without one, both ranges stop at the caret.
 */
#include "markdown/MDFileTokenContext.h"

#include "markdown/MarkdownCharacters.h"

#include <algorithm>

namespace quillmar {

std::optional<MDFileTokenContext> MDFileTokenContext::make(QStringView text,
                                                           std::int64_t caretLocation) {
    const std::int64_t caret = std::clamp<std::int64_t>(caretLocation, 0, text.size());
    if (caret < 2) {
        return std::nullopt;
    }
    // With no earlier newline lastIndexOf gives -1, so the sum is 0.
    const std::int64_t lineStart = text.first(caret).lastIndexOf(u'\n') + 1;
    const qsizetype found = text.sliced(lineStart, caret - lineStart).lastIndexOf(u"[[");
    if (found < 0) {
        return std::nullopt;
    }
    const std::int64_t open = lineStart + found;
    const std::int64_t contentStart = open + 2;
    const QStringView typed = text.sliced(contentStart, caret - contentStart);
    if (typed.contains(u'\n') || typed.contains(u"]]")) {
        return std::nullopt; // the caret is after a closed link
    }
    std::int64_t lineEnd = contentStart;
    while (lineEnd < text.size() && !markdown::isLineBreak(text[lineEnd].unicode())) {
        ++lineEnd;
    }
    // The loop can stop at a line break before the caret; max then keeps the length from going
    // negative.
    const qsizetype close =
        text.sliced(caret, std::max<std::int64_t>(0, lineEnd - caret)).indexOf(u"]]");
    // close counts from the caret: for "[[ab]]" with caret 3 it is 1, giving content 2 to 4 and
    // token 0 to 6.
    const std::int64_t contentEnd = close < 0 ? caret : caret + close;
    const std::int64_t tokenEnd = close < 0 ? caret : contentEnd + 2;
    const Range content = Range::fromBounds(contentStart, contentEnd);
    return MDFileTokenContext{Range::fromBounds(open, tokenEnd), content,
                              text.sliced(content.location, content.length).toString()};
}

} // namespace quillmar
