#include "markdown/CodePatternSearch.h"

#include "markdown/MarkdownCharacters.h"
#include "markdown/RegexCache.h"

#include <algorithm>

namespace quillmar {

using namespace Qt::StringLiterals;

namespace {

bool isLetterOrHyphen(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-';
}

} // namespace

QList<Range> CodePatternSearch::matches(const CodePattern& pattern) const {
    switch (pattern.search) {
    case CodePattern::Search::plain:
        return allMatches(pattern, stretch_);
    case CodePattern::Search::lazyBlock: {
        // A match ends with a closer, so nothing can match past the last
        // one: an unclosed opener then fails at once instead of scanning
        // the rest of the block.
        const qsizetype last =
            text_.sliced(stretch_.location, stretch_.length).lastIndexOf(pattern.closer);
        if (last < 0) {
            return {};
        }
        return allMatches(pattern, Range(stretch_.location, last + pattern.closer.size()));
    }
    case CodePattern::Search::quoted:
        return candidateMatches(
            pattern, [&](qsizetype from) { return indexOf(pattern.quote, from); },
            [&](qsizetype start) { return afterEscapedRun(start, pattern.quote); });
    case CodePattern::Search::letterRun:
        return candidateMatches(
            pattern, [&](qsizetype from) { return nextRunStart(from); },
            [&](qsizetype start) { return runEnd(start); });
    case CodePattern::Search::variable:
        return variableMatches(pattern);
    }
    return {};
}

QList<Range> CodePatternSearch::allMatches(const CodePattern& pattern, Range range) const {
    QList<Range> found;
    const auto expression = RegexCache::expression(pattern.source, pattern.options);
    if (!expression) {
        return found;
    }
    expression->enumerateMatches(text_, range, {}, [&](const RegexMatch& match) {
        found.append(match.range());
        return true;
    });
    return found;
}

// The match that starts exactly at start, tried once: the expression is
// anchored with \G, which the engine tries only at the start of the search.
std::optional<Range> CodePatternSearch::matchAt(const RegularExpression& anchored,
                                                qsizetype start) const {
    const auto match = anchored.firstMatch(text_, Range::fromBounds(start, stretch_.end()),
                                           RegexMatchingOption::WithTransparentBounds |
                                               RegexMatchingOption::WithoutAnchoringBounds);
    return match ? std::optional<Range>(match->range()) : std::nullopt;
}

// Tries the pattern at each candidate start in turn; after a match the
// search goes on at its end, after a failure at the position skipAfter
// gives, past the candidates that are known to fail as well.
QList<Range>
CodePatternSearch::candidateMatches(const CodePattern& pattern,
                                    const std::function<qsizetype(qsizetype)>& nextCandidate,
                                    const std::function<qsizetype(qsizetype)>& skipAfter) const {
    QList<Range> found;
    const auto anchored =
        RegexCache::expression(u"\\G(?:"_s + pattern.source + u')', pattern.options);
    if (!anchored) {
        return found;
    }
    qsizetype position = stretch_.location;
    while (true) {
        const qsizetype start = nextCandidate(position);
        if (start < 0) {
            return found;
        }
        if (const auto match = matchAt(*anchored, start); match && match->length > 0) {
            found.append(*match);
            position = match->end();
        } else {
            position = std::max(start + 1, skipAfter(start));
        }
    }
}

// "$" candidates. Once a "${" finds no "}" after it, no later "${" can
// either, so those are no longer tried.
QList<Range> CodePatternSearch::variableMatches(const CodePattern& pattern) const {
    QList<Range> found;
    const auto anchored =
        RegexCache::expression(u"\\G(?:"_s + pattern.source + u')', pattern.options);
    if (!anchored) {
        return found;
    }
    bool braceClosed = true;
    qsizetype position = stretch_.location;
    while (true) {
        const qsizetype start = indexOf(u'$', position);
        if (start < 0) {
            return found;
        }
        const bool opensBrace = start + 1 < stretch_.end() && text_[start + 1] == u'{';
        if (opensBrace && !braceClosed) {
            position = start + 1;
            continue;
        }
        if (const auto match = matchAt(*anchored, start); match && match->length > 0) {
            found.append(*match);
            position = match->end();
            continue;
        }
        if (opensBrace && start + 2 < stretch_.end() && text_[start + 2] != u'}') {
            braceClosed = false;
        }
        position = start + 1;
    }
}

qsizetype CodePatternSearch::indexOf(QChar character, qsizetype from) const {
    if (from >= stretch_.end()) {
        return -1;
    }
    const qsizetype found = text_.sliced(from, stretch_.end() - from).indexOf(character);
    return found < 0 ? -1 : from + found;
}

// Where a quoted string that failed at start stops being readable: the
// first bare quote (it may open the next string) or the first backslash
// before a line break or the end. Every quote before that point was read
// as an escaped character, so a string tried there fails the same way.
qsizetype CodePatternSearch::afterEscapedRun(qsizetype start, QChar quote) const {
    qsizetype index = start + 1;
    while (index < stretch_.end()) {
        const QChar c = text_[index];
        if (c == quote) {
            return index;
        }
        if (c == u'\\') {
            if (index + 1 >= stretch_.end() || markdown::isLineBreak(text_[index + 1].unicode())) {
                return index + 1;
            }
            index += 2;
            continue;
        }
        ++index;
    }
    return stretch_.end();
}

qsizetype CodePatternSearch::nextRunStart(qsizetype from) const {
    for (qsizetype index = from; index < stretch_.end(); ++index) {
        if (isLetterOrHyphen(text_[index])) {
            return index;
        }
    }
    return -1;
}

// A run of letters and "-" either ends right before a colon or matches
// nowhere inside it.
qsizetype CodePatternSearch::runEnd(qsizetype start) const {
    qsizetype index = start;
    while (index < stretch_.end() && isLetterOrHyphen(text_[index])) {
        ++index;
    }
    return index;
}

} // namespace quillmar
