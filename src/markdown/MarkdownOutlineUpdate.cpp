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

namespace {

using markdown::indentationWidth;
using markdown::isLineBreak;

// Whether a line after a fence's opening line closes it as the tokenizer
// sees it, or may: after an indentation of at most 3, a run of the fence
// character at least as long as the opening run, then only spaces, tabs and
// zero-width characters. Read unit by unit, so a line that passes may still
// not close (a mark joined to a unit makes another character), but a line
// that fails never closes.
bool mayCloseFence(const SplitText& text, qsizetype lineStart, qsizetype lineEnd, QChar marker,
                   qsizetype openingRun) {
    qsizetype index = lineStart;
    int indentation = 0;
    while (index < lineEnd && indentationWidth(text[index].unicode()) >= 0) {
        indentation += indentationWidth(text[index].unicode());
        if (indentation > 3) {
            return false;
        }
        ++index;
    }
    const qsizetype run = index;
    while (index < lineEnd && text[index] == marker) {
        ++index;
    }
    if (index - run < openingRun) {
        return false;
    }
    for (; index < lineEnd; ++index) {
        const char16_t unit = text[index].unicode();
        if (!markdown::isSpaceOrTab(unit) && indentationWidth(unit) != 0) {
            return false;
        }
    }
    return true;
}

// Whether the last line of a text, when it starts after from, may close a
// fence (mayCloseFence()). Read from the end, the scan stops at the first
// unit that no closing line holds, so a long last line of code costs little.
bool lastLineMayCloseFence(const SplitText& text, qsizetype from, QChar marker,
                           qsizetype openingRun) {
    qsizetype lineStart = text.size();
    while (lineStart > from && !isLineBreak(text[lineStart - 1].unicode())) {
        const QChar unit = text[lineStart - 1];
        if (unit != marker && indentationWidth(unit.unicode()) < 0) {
            return false;
        }
        --lineStart;
    }
    return lineStart > from && mayCloseFence(text, lineStart, text.size(), marker, openingRun);
}

} // namespace

std::optional<MarkdownOutline::OpenFence> MarkdownOutline::openFence() const {
    const SplitText text = text_.parts();
    if (!openEnd_ || openEnd_->end() != text.size()) {
        return std::nullopt;
    }
    // The last block starts with a run of three or more backticks or tildes
    // after no more indentation than a block may have: the parse found a
    // fenced code block there. (A unit after the run below 0x80 cannot join
    // its last fence character into another character.)
    OpenFence found;
    found.fence = openEnd_->location;
    found.marker = text[found.fence];
    if (found.marker != u'`' && found.marker != u'~') {
        return std::nullopt;
    }
    found.runEnd = found.fence;
    while (found.runEnd < text.size() && text[found.runEnd] == found.marker) {
        ++found.runEnd;
    }
    if (found.runEnd - found.fence < 3 ||
        (found.runEnd < text.size() && text[found.runEnd].unicode() >= 0x80)) {
        return std::nullopt;
    }
    int width = 0;
    found.lineStart = found.fence;
    while (found.lineStart > 0 && !isLineBreak(text[found.lineStart - 1].unicode())) {
        const int step = indentationWidth(text[found.lineStart - 1].unicode());
        width += step;
        if (step < 0 || width > 3) {
            return std::nullopt;
        }
        --found.lineStart;
    }
    // No "|" on the opening line: a table tried in its indentation would
    // read the line below it.
    found.openingEnd = found.runEnd;
    while (found.openingEnd < text.size() && !isLineBreak(text[found.openingEnd].unicode())) {
        if (text[found.openingEnd] == u'|') {
            return std::nullopt;
        }
        ++found.openingEnd;
    }
    // A closing run that ends the text ends a closed block there too.
    if (lastLineMayCloseFence(text, found.openingEnd, found.marker, found.runEnd - found.fence)) {
        return std::nullopt;
    }
    return found;
}

std::optional<MarkdownOutline::PieceTokens>
MarkdownOutline::openFenceReparse(Range range, const SplitText& newText, Range newLines,
                                  qsizetype start) const {
    const std::optional<OpenFence> fence = openFence();
    // The window parse would start at the opening line, whose indentation
    // yields nothing.
    if (!fence || start != fence->lineStart) {
        return std::nullopt;
    }
    const qsizetype delta = newText.size() - text_.size();
    qsizetype openingEnd = fence->openingEnd;
    if (range.location <= fence->openingEnd) {
        // An edit of the info string that keeps the opening line one line,
        // with the same run and no "|".
        if (range.location < fence->runEnd) {
            return std::nullopt;
        }
        const auto holdsBreakOrPipe = [](const SplitText& text, Range stretch) {
            for (qsizetype index = stretch.location; index < stretch.end(); ++index) {
                if (isLineBreak(text[index].unicode()) || text[index] == u'|') {
                    return true;
                }
            }
            return false;
        };
        if (holdsBreakOrPipe(text_.parts(), range) ||
            holdsBreakOrPipe(newText, Range(range.location, range.length + delta))) {
            return std::nullopt;
        }
        openingEnd += delta;
        const QChar afterRun = openingEnd > fence->runEnd ? newText[fence->runEnd] : QChar();
        if (afterRun == fence->marker || afterRun.unicode() >= 0x80) {
            return std::nullopt;
        }
    } else {
        // Below the opening line: no changed line may close the fence.
        for (qsizetype lineStart = newLines.location; lineStart < newLines.end();) {
            qsizetype lineEnd = lineStart;
            while (lineEnd < newLines.end() && !isLineBreak(newText[lineEnd].unicode())) {
                ++lineEnd;
            }
            if (mayCloseFence(newText, lineStart, lineEnd, fence->marker,
                              fence->runEnd - fence->fence)) {
                return std::nullopt;
            }
            lineStart = lineEnd + 1;
        }
    }
    // The block runs open to the end of the new text, its one token dropped
    // as unclosed; it spans lines when the opening line's break is not its
    // last unit.
    PieceTokens parsed;
    const Range block = Range::fromBounds(fence->fence, newText.size());
    parsed.blockRanges.append(block);
    parsed.tokenRanges.append({0, 0});
    if (openingEnd < newText.size() - 1) {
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
    // In a fenced block open to the end, only the changed lines are new: the
    // rest of the block is the same code, and no window needs to reach the
    // end of the text to learn that.
    std::optional<Range> changedOnly;
    if (auto fence = openFenceReparse(range, newText, newLines, start)) {
        parsed = std::move(*fence);
        oldEnd = oldText.size();
        changedOnly = newLines;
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
    if (changedOnly) {
        // The block's own group belongs to the stretch only when it starts
        // there (an edit of the opening line).
        QList<MarkdownTokenIndex::Group> groups = parsed.groups();
        if (parsed.blockRanges.first().location < changedOnly->location) {
            groups.clear();
        }
        return Edit{Parse{*changedOnly, {}, std::move(groups)}, delta};
    }
    return Edit{Parse{Range::fromBounds(start, newEnd), std::move(parsed.tokens), parsed.groups()},
                delta};
}

} // namespace quillmar
