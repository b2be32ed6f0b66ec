#include "platform/core/LineRanges.h"

#include <algorithm>

namespace quillmar {

namespace {

using Terminator = bool (*)(char16_t);

// Start of the line that holds index. The LF of a CRLF belongs to the CR's
// line, so the search starts before the CR.
qsizetype lineStart(const SplitText& text, qsizetype index, Terminator isTerminator) {
    if (index > 0 && index < text.size() && text[index] == u'\n' && text[index - 1] == u'\r') {
        --index;
    }
    for (qsizetype position = index - 1; position >= 0; --position) {
        if (isTerminator(text[position].unicode())) {
            return position + 1;
        }
    }
    return 0;
}

// End and contents end of the line that holds from (its first terminator at or
// after from).
void lineEnd(const SplitText& text, qsizetype from, Terminator isTerminator, LineBounds& bounds) {
    const qsizetype length = text.size();
    qsizetype position = from;
    while (position < length && !isTerminator(text[position].unicode())) {
        ++position;
    }
    if (position == length) {
        bounds.contentsEnd = bounds.end = length;
    } else if (text[position] == u'\r' && position + 1 < length && text[position + 1] == u'\n') {
        bounds.contentsEnd = position;
        bounds.end = position + 2;
    } else if (text[position] == u'\n' && position > 0 && text[position - 1] == u'\r') {
        // from is the LF of a CRLF: the terminator started one unit earlier.
        bounds.contentsEnd = position - 1;
        bounds.end = position + 1;
    } else {
        bounds.contentsEnd = position;
        bounds.end = position + 1;
    }
}

LineBounds boundsOf(const SplitText& text, Range range, Terminator isTerminator) {
    const qsizetype location = std::clamp<qsizetype>(range.location, 0, text.size());
    const qsizetype end = std::clamp<qsizetype>(range.end(), location, text.size());
    LineBounds bounds;
    bounds.start = lineStart(text, location, isTerminator);
    lineEnd(text, end > location ? end - 1 : location, isTerminator, bounds);
    return bounds;
}

} // namespace

bool isParagraphTerminator(char16_t unit) {
    return unit == u'\n' || unit == u'\r' || unit == u'\u0085' || unit == u'\u2029';
}

bool isLineTerminator(char16_t unit) {
    return unit == u'\u2028' || isParagraphTerminator(unit);
}

LineBounds lineBounds(const SplitText& text, Range range) {
    return boundsOf(text, range, isLineTerminator);
}

LineBounds paragraphBounds(const SplitText& text, Range range) {
    return boundsOf(text, range, isParagraphTerminator);
}

Range lineRange(const SplitText& text, Range range) {
    const LineBounds bounds = lineBounds(text, range);
    return Range::fromBounds(bounds.start, bounds.end);
}

Range paragraphRange(const SplitText& text, Range range) {
    const LineBounds bounds = paragraphBounds(text, range);
    return Range::fromBounds(bounds.start, bounds.end);
}

} // namespace quillmar
