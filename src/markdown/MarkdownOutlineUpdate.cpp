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

namespace quillmar {

namespace {

// The first window reaches this far past the changed lines, doubling as needed.
constexpr qsizetype firstWindow = 4096;

} // namespace

bool MarkdownOutline::needsFullReparse(QStringView text, Range range) {
    const QStringView stretch = text.mid(range.location, range.length);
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

std::optional<MarkdownOutline::Edit> MarkdownOutline::applyEdit(Range range,
                                                                qsizetype replacementLength,
                                                                const QString& newText,
                                                                qsizetype maximumLength) {
    const QString& oldText = text_;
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

    qsizetype start = newLines.location;
    if (start >= 1) {
        const Range above = lineRange(newText, Range(start - 1, 0));
        if (QStringView(newText).mid(above.location, above.length).contains(u'|')) {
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

    const qsizetype minimumEnd =
        lineEnd(std::max<qsizetype>(newLines.end(), location + replacementLength + 1), newText);
    qsizetype windowEnd = std::min(minimumEnd + firstWindow, newSize);
    PieceTokens parsed;
    qsizetype oldEnd = 0;
    while (true) {
        const qsizetype windowLength = windowEnd - start;
        const auto growOrRefuse = [&] {
            if (windowEnd >= newSize || windowLength >= maximumLength) {
                return false;
            }
            windowEnd = std::min(windowEnd + windowLength, newSize);
            return true;
        };
        const Part part(newText, Range(start, windowLength));
        MDMarkdownParser parser;
        parser.setContent(part.text);
        parser.setCachedReferenceURLs(referenceURLs_);
        parser.setUtf16Offset(start);
        parsed = PieceTokens{};
        const qsizetype safeEnd = windowEnd >= newSize ? newSize : trustedEnd(part, {});
        qsizetype target = minimumEnd;
        bool grow = safeEnd < target;
        bool done = false;
        while (!grow && !done) {
            while (const auto block = parser.parseNextBlock(target - start, false)) {
                parsed.appendBlock(block->tokens, block->range, start, part.text);
                const qsizetype blockEnd = block->range.end();
                if (windowEnd < newSize && blockEnd >= windowEnd) {
                    grow = true;
                    break;
                }
                target = std::max(target, lineEnd(blockEnd, newText));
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
    text_ = newText;
    // The editor keeps these tokens; detached, they do not keep the window's
    // copy of the text alive.
    QList<MDToken> tokens;
    tokens.reserve(parsed.tokens.size());
    for (const MDToken& token : parsed.tokens) {
        tokens.append(token.detached());
    }
    return Edit{Parse{Range::fromBounds(start, newEnd), std::move(tokens), parsed.groups()}, delta};
}

} // namespace quillmar
