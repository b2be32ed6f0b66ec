// Keeping a MarkdownOutline current after an edit: only the lines around the
// edit are tokenized again, in a window that grows until the new parse joins
// the old one cleanly; the old blocks and headings after it are reused, moved
// by the change in length. Edits that could change what lies far away (a
// "-->", a reference definition) or that would need too large a window are
// refused, and the caller builds the outline anew.

#include "markdown/MDMarkdownParser.h"
#include "markdown/MarkdownCharacters.h"
#include "markdown/MarkdownOutline.h"
#include "platform/core/LineRanges.h"

#include <algorithm>
#include <iterator>

namespace quillmar {

namespace {

// The first window reaches this far past the changed lines, doubling as needed.
constexpr qsizetype firstWindow = 4096;

} // namespace

bool MarkdownOutline::needsFullReparse(const SplitText& text, Range range) {
    const QString copied = text.copy(range);
    const QStringView stretch = copied;
    if (stretch.contains(u"-->")) {
        return true;
    }
    qsizetype lineStart = 0;
    while (lineStart <= stretch.size()) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < stretch.size() && !markdown::isLineBreak(stretch[lineEnd].unicode())) {
            ++lineEnd;
        }
        // The tokenizer also counts the zero-width characters as indentation
        // before a definition, so they are skipped too; stopping at them would
        // let a definition change the reference table unnoticed.
        qsizetype first = lineStart;
        while (first < lineEnd && markdown::indentationWidth(stretch[first].unicode()) >= 0) {
            ++first;
        }
        if (first < lineEnd && stretch[first] == u'[' &&
            stretch.sliced(first, lineEnd - first).contains(u"]:")) {
            return true;
        }
        lineStart = lineEnd + 1;
    }
    return false;
}

qsizetype MarkdownOutline::reparseStart(qsizetype changedLinesStart,
                                        const SplitText& newText) const {
    qsizetype start = changedLinesStart;
    if (start >= 1) {
        const Range above = lineRange(newText, Range(start - 1, 0));
        if (newText.copy(above).contains(u'|')) {
            start = above.location;
        }
    }
    if (openEnd_ && openEnd_->location < start) {
        start = std::min(lineStart(openEnd_->location, newText), start);
    }
    while (const std::optional<Range> block = lastBlockBefore(start)) {
        if (start >= block->end()) {
            break;
        }
        start = lineStart(block->location, newText);
    }
    return start;
}

std::optional<MarkdownOutline::PieceTokens>
MarkdownOutline::openFenceReparse(Range range, const SplitText& newText, Range newLines,
                                  qsizetype start) const {
    using markdown::indentationWidth;
    using markdown::isLineBreak;
    const SplitText oldText = text_.parts();
    if (!openEnd_ || openEnd_->end() != oldText.size()) {
        return std::nullopt;
    }
    // The last block starts with a fence of three or more backticks or
    // tildes, after no more indentation than a block may have: the parse
    // found a fenced code block there. (A unit after the run below 0x80
    // cannot join its last fence character into another character.)
    const qsizetype fence = openEnd_->location;
    const QChar marker = oldText[fence];
    if (marker != u'`' && marker != u'~') {
        return std::nullopt;
    }
    qsizetype runEnd = fence;
    while (runEnd < oldText.size() && oldText[runEnd] == marker) {
        ++runEnd;
    }
    const qsizetype run = runEnd - fence;
    if (run < 3 || (runEnd < oldText.size() && oldText[runEnd].unicode() >= 0x80)) {
        return std::nullopt;
    }
    int width = 0;
    qsizetype lineFirst = fence;
    while (lineFirst > 0 && !isLineBreak(oldText[lineFirst - 1].unicode())) {
        const int step = indentationWidth(oldText[lineFirst - 1].unicode());
        width += step;
        if (step < 0 || width > 3) {
            return std::nullopt;
        }
        --lineFirst;
    }
    // The edit lies below the opening line, which holds no "|": a table
    // tried in its indentation would read the line below it.
    qsizetype openingEnd = runEnd;
    while (openingEnd < oldText.size() && !isLineBreak(oldText[openingEnd].unicode())) {
        ++openingEnd;
    }
    if (range.location <= openingEnd ||
        oldText.copy(Range::fromBounds(fence, openingEnd)).contains(u'|')) {
        return std::nullopt;
    }
    // A line that starts with the fence character after a block's
    // indentation may close the fence: one among the changed lines, or the
    // last line of the old text (the block may have been closed there).
    const auto mayClose = [&](const SplitText& text, qsizetype lineStart, qsizetype lineEnd) {
        int indentation = 0;
        for (qsizetype index = lineStart; index < lineEnd; ++index) {
            const int step = indentationWidth(text[index].unicode());
            if (step < 0) {
                return text[index] == marker;
            }
            indentation += step;
            if (indentation > 3) {
                return false;
            }
        }
        return false;
    };
    qsizetype lastLine = oldText.size();
    while (lastLine > openingEnd && !isLineBreak(oldText[lastLine - 1].unicode())) {
        --lastLine;
    }
    if (mayClose(oldText, lastLine, oldText.size())) {
        return std::nullopt;
    }
    for (qsizetype lineStart = newLines.location; lineStart < newLines.end();) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < newLines.end() && !isLineBreak(newText[lineEnd].unicode())) {
            ++lineEnd;
        }
        if (mayClose(newText, lineStart, lineEnd)) {
            return std::nullopt;
        }
        lineStart = lineEnd + 1;
    }
    // The re-parse from the fence's line: its indentation yields nothing,
    // and the block runs open to the end of the new text, its one token
    // dropped as unclosed.
    if (start != lineFirst) {
        return std::nullopt;
    }
    const qsizetype newSize = newText.size();
    PieceTokens parsed;
    const Range block = Range::fromBounds(fence, newSize);
    parsed.blockRanges.append(block);
    parsed.tokenRanges.append({0, 0});
    if (openingEnd < newSize - 1) {
        parsed.multiLineBlocks.append(block);
    }
    return parsed;
}

std::optional<MarkdownOutline::Edit> MarkdownOutline::applyEdit(Range range,
                                                                qsizetype replacementLength,
                                                                const SplitText& newText,
                                                                qsizetype maximumLength) {
    const SplitText oldText = text_.parts();
    const qsizetype location = range.location;
    const qsizetype oldLength = range.length;
    const qsizetype delta = replacementLength - oldLength;
    const qsizetype newSize = newText.size();
    if (location < 0 || oldLength < 0 || replacementLength < 0 ||
        location + oldLength > oldText.size() || newSize != oldText.size() + delta) {
        return std::nullopt;
    }

    const Range newLines =
        lineRange(newText, Range(location, std::min(newSize - location, replacementLength + 1)));
    const Range oldLines =
        lineRange(oldText, Range(location, std::min(oldText.size() - location, oldLength + 1)));
    if (needsFullReparse(newText, newLines) || needsFullReparse(oldText, oldLines)) {
        return std::nullopt;
    }

    const qsizetype start = reparseStart(newLines.location, newText);
    const qsizetype minimumEnd =
        lineEnd(std::max<qsizetype>(newLines.end(), location + replacementLength + 1), newText);
    qsizetype windowEnd = std::min(minimumEnd + firstWindow, newSize);
    const auto growOrRefuse = [&] {
        const qsizetype windowLength = windowEnd - start;
        if (windowEnd >= newSize || windowLength >= maximumLength) {
            return false;
        }
        windowEnd = std::min(windowEnd + windowLength, newSize);
        return true;
    };
    PieceTokens parsed;
    qsizetype oldEnd = 0;
    if (auto fence = openFenceReparse(range, newText, newLines, start)) {
        // The window parse would grow until it reached the end of the text
        // and refuse if that took a window beyond the maximum.
        while (windowEnd < newSize) {
            if (!growOrRefuse()) {
                return std::nullopt;
            }
        }
        parsed = std::move(*fence);
        oldEnd = oldText.size();
    } else {
        while (true) {
            const Part part(newText, Range(start, windowEnd - start));
            MDMarkdownParser parser;
            parser.setContent(part.text);
            parser.setCachedReferenceURLs(referenceURLs_);
            parser.setUtf16Offset(start);
            parsed = PieceTokens{};
            LineEndFinder lineEnds(newText);
            const qsizetype safeEnd = windowEnd >= newSize ? newSize : trustedEnd(part, {});
            qsizetype target = minimumEnd;
            bool grow = safeEnd < target;
            bool done = false;
            while (!grow && !done) {
                qsizetype first = parsed.tokens.size();
                while (const auto block =
                           parser.parseNextBlockInto(target - start, false, parsed.tokens)) {
                    parsed.appendBlock(first, *block, start, part.text);
                    first = parsed.tokens.size();
                    const qsizetype blockEnd = block->end();
                    if (windowEnd < newSize && blockEnd >= windowEnd) {
                        grow = true;
                        break;
                    }
                    target = std::max(target, lineEnds.lineEnd(blockEnd));
                    if (safeEnd < target) {
                        grow = true;
                        break;
                    }
                }
                if (grow) {
                    break;
                }
                if (target >= newSize) {
                    oldEnd = oldText.size();
                    done = true;
                    break;
                }
                const qsizetype oldTarget = target - delta;
                const std::optional<Range> block = lastBlockBefore(oldTarget);
                if (block && block->end() > oldTarget) {
                    target = lineEnd(block->end() + delta, newText);
                    grow = safeEnd < target;
                } else {
                    oldEnd = oldTarget;
                    done = true;
                }
            }
            if (done) {
                break;
            }
            if (!growOrRefuse()) {
                return std::nullopt;
            }
        }
    }

    // Splice the re-parsed stretch [start, newEnd) in place of [start, oldEnd).
    const qsizetype newEnd = oldEnd + delta;
    QList<Range> newBlocks;
    for (const Range& block : parsed.multiLineBlocks) {
        if (block.location < newEnd) {
            newBlocks.append(block);
        }
    }
    blocks_.replace(blocks_.firstAtOrAfter(start), blocks_.firstAtOrAfter(oldEnd), newBlocks,
                    delta);

    const qsizetype firstReplaced = headings_.firstAtOrAfter(start);
    const qsizetype firstKept = headings_.firstAtOrAfter(oldEnd);
    QList<MDToken> newHeadings;
    for (const MDToken& heading : parsed.headings) {
        if (heading.range().location < newEnd) {
            newHeadings.append(heading);
        }
    }
    bool sameLevels = newHeadings.size() == firstKept - firstReplaced;
    for (qsizetype index = 0; sameLevels && index < newHeadings.size(); ++index) {
        sameLevels = headingLevel(newHeadings[index]) ==
                     headingLevel(headings_.storedAt(firstReplaced + index));
    }
    if (!sameLevels) {
        bodyEndIndexes_.reset();
    }
    headings_.replace(firstReplaced, firstKept, newHeadings, delta);

    if (oldEnd < oldText.size()) {
        if (openEnd_ && openEnd_->location >= oldEnd) {
            openEnd_ = openEnd_->shifted(delta);
        } else {
            openEnd_.reset();
        }
    } else if (!parsed.blockRanges.isEmpty() && parsed.blockRanges.last().end() == newSize) {
        openEnd_ = parsed.blockRanges.last();
    } else {
        openEnd_.reset();
    }
    text_.replace(range, newText.copy(Range(location, replacementLength)));
    // The editor keeps these tokens; detached, they do not keep the window's
    // copy of the text alive.
    MDToken::detach(parsed.tokens);
    return Edit{Parse{Range::fromBounds(start, newEnd), std::move(parsed.tokens), parsed.groups()},
                delta};
}

} // namespace quillmar
