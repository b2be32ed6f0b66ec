#include "sidebar/TextMatches.h"

#include "platform/core/LineRanges.h"
#include "platform/core/TextBoundaries.h"

#include <algorithm>

namespace quillmar {

namespace {

// A preview starts at most 16 units before a match unless the match ends
// within 36 units of the line's start; then it starts 12 units before it.
constexpr qsizetype headCutMatchEnd = 36;
constexpr qsizetype headCutMatchStart = 16;
constexpr qsizetype headContext = 12;
// Longest preview kept after its start, unless the match itself reaches
// further.
constexpr qsizetype previewLength = 240;

const QString ellipsis = QStringLiteral("\u2026");

bool isSpaceOrTab(QChar unit) {
    return unit == u'\t' || unit.category() == QChar::Separator_Space;
}

} // namespace

MatchPreview matchPreview(Range matchRange, Range lineRange, QStringView text) {
    const qsizetype matchStart = matchRange.location;
    const qsizetype matchEnd = matchRange.end();
    const qsizetype lineStart = lineRange.location;
    qsizetype lineEnd = lineRange.end();
    while (lineEnd > lineStart && !text[lineEnd - 1].isSurrogate() &&
           isNewlineCharacter(text[lineEnd - 1])) {
        --lineEnd;
    }
    qsizetype from = lineStart;
    while (from < matchStart && !text[from].isSurrogate() && isSpaceOrTab(text[from])) {
        ++from;
    }
    QString prefix;
    if (matchEnd - from > headCutMatchEnd && matchStart - from > headCutMatchStart) {
        from = rangeOfComposedCharacterSequence(text, matchStart - headContext).location;
        prefix = ellipsis;
    }
    qsizetype to = lineEnd;
    if (lineEnd - from > previewLength) {
        const qsizetype limit = std::max(from + previewLength, std::min(lineEnd, matchEnd));
        if (limit < lineEnd) {
            to = rangeOfComposedCharacterSequence(text, limit).location;
        }
    }
    MatchPreview preview;
    preview.text = prefix;
    preview.text += text.sliced(from, to - from);
    preview.matchRange = Range(prefix.size() + matchStart - from,
                               std::max<qsizetype>(0, std::min(to, matchEnd) - matchStart));
    return preview;
}

std::vector<NoteSearchMatch> textMatches(QStringView text, bool isFileText,
                                         const NoteSearchQuery& query, qsizetype limit) {
    std::vector<NoteSearchMatch> matches;
    const std::vector<Range> ranges = query.ranges(text, limit);
    matches.reserve(ranges.size());
    int lineNumber = 1;
    qsizetype scanned = 0;
    for (const Range range : ranges) {
        const Range line = lineRange(text, Range(range.location, 0));
        // Only line feeds count: a text with lines ended by carriage returns
        // alone has all its occurrences on line 1, and CRLF counts once.
        if (line.location > scanned) {
            lineNumber += int(text.sliced(scanned, line.location - scanned).count(u'\n'));
            scanned = line.location;
        }
        MatchPreview preview = matchPreview(range, line, text);
        NoteSearchMatch& match = matches.emplace_back();
        if (isFileText) {
            match.range = range;
        }
        match.lineNumber = lineNumber;
        match.matchedText = text.sliced(range.location, range.length).toString();
        match.preview = std::move(preview.text);
        match.previewRange = preview.matchRange;
    }
    return matches;
}

} // namespace quillmar
