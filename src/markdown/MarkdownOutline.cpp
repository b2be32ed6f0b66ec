/*
 * Supplies the pieces from which a note's outline is built and the lookups made on it. Text is
 * copied into a Part, tokenizePiece() runs the parser over it block by block, and appendBlock()
 * and keepBlock() sort out the tokens, headings and multi-line blocks; trustedEnd() then tells how
 * much of that result can stand without the text that follows. The static line helpers work on any
 * text, while the block-aware ones also consult the outline's own sorted blocks. Heading body ends
 * are computed on first use and kept as positions in the heading list.
 */
#include "markdown/MarkdownOutline.h"

#include "markdown/MDMarkdownParser.h"
#include "markdown/MarkdownCharacters.h"
#include "platform/core/LineRanges.h"
#include "platform/core/TextBoundaries.h"

#include <algorithm>

namespace quillmar {

namespace {

// The multi-line test reads a block's text in chunks of this many units.
constexpr qsizetype multiLineChunk = 1024;

// Whether a block (at least 2 units) holds a line break before its last unit.
bool isMultiLine(QStringView text) {
    if (text.size() < 2) {
        return false;
    }
    // The last unit is left out so that a block's own closing break does not count: "ab\n" is one
    // line, "a\nb" is not.
    const QStringView body = text.first(text.size() - 1);
    for (qsizetype start = 0; start < body.size(); start += multiLineChunk) {
        const QStringView chunk = body.mid(start, multiLineChunk);
        if (std::ranges::any_of(chunk,
                                [](QChar unit) { return markdown::isLineBreak(unit.unicode()); })) {
            return true;
        }
    }
    return false;
}

// The last "-->" of a text that the tokenizer reads as a comment's end, or
// -1: its three units must be characters of their own, as the tokenizer
// compares whole characters (a ">" followed by a variation selector is
// another character, and so is a "-" after a prepended mark).
qsizetype lastCommentEnd(QStringView text) {
    qsizetype found = text.lastIndexOf(u"-->");
    while (found >= 0 &&
           composedCharacterSequencesAround(text, Range(found, 3)) != Range(found, 3)) {
        // A match at 0 must end the search here, because Qt reads a start of -1 as the last
        // character and would begin again from the end.
        found = found > 0 ? text.lastIndexOf(u"-->", found - 1) : -1;
    }
    return found;
}

} // namespace

MarkdownOutline::MarkdownOutline(QString text, QList<Range> blocks, std::optional<Range> openEnd,
                                 QList<MDToken> headings, QHash<QString, QString> referenceURLs)
    : text_(std::move(text))
    , blocks_(std::move(blocks))
    , openEnd_(openEnd)
    , headings_(std::move(headings))
    , referenceURLs_(std::move(referenceURLs)) {}

MarkdownOutline::Part::Part(const SplitText& text, Range range)
    : range(range)
    , text(text.copy(range)) {
    // In this body, text and range are the parameters, so end is an offset in the whole text. The
    // bounds tests come first and keep both character reads inside it. In "a\r\nb" an end of 2
    // splits the CRLF and gives false, while 3 gives true.
    const qsizetype end = range.end();
    const qsizetype length = text.size();
    endsAtLineStart = end <= 0 || end >= length || text[end - 1] == u'\n' ||
                      (text[end - 1] == u'\r' && text[end] != u'\n');
}

QList<MarkdownTokenIndex::Group> MarkdownOutline::PieceTokens::groups() const {
    QList<MarkdownTokenIndex::Group> groups;
    groups.reserve(blockRanges.size());
    for (qsizetype index = 0; index < blockRanges.size(); ++index) {
        groups.append({blockRanges[index], tokenRanges[index].first, tokenRanges[index].second});
    }
    return groups;
}

void MarkdownOutline::PieceTokens::appendBlock(qsizetype firstToken, Range range,
                                               qsizetype pieceStart, QStringView pieceText) {
    // Only an unclosed fenced code block is not completed.
    const auto incomplete = [](const MDToken& token) { return !token.completed(); };
    // Only the tokens from firstToken on are touched, so the token ranges of earlier blocks stay
    // valid. The test before the removal spares the list a rewrite when nothing has to go.
    if (std::any_of(tokens.cbegin() + firstToken, tokens.cend(), incomplete)) {
        tokens.erase(std::remove_if(tokens.begin() + firstToken, tokens.end(), incomplete),
                     tokens.end());
    }
    keepBlock(std::span<const MDToken>(tokens.constData() + firstToken, tokens.size() - firstToken),
              range, pieceStart, pieceText, headings, multiLineBlocks);
    blockRanges.append(range);
    // The end is read after the removal. A block that lost all its tokens still gets an entry,
    // with an empty token range, which keeps the two lists paired.
    tokenRanges.append({firstToken, tokens.size()});
}

void MarkdownOutline::keepBlock(std::span<const MDToken> tokens, Range range, qsizetype pieceStart,
                                QStringView pieceText, QList<MDToken>& headings,
                                QList<Range>& multiLineBlocks) {
    for (const MDToken& token : tokens) {
        if (token.completed() && token.kind() == MDTokenKind::h) {
            // Outlines keep headings for as long as the note is open; a
            // heading must not keep its piece's copy of the text alive.
            headings.append(token.detached());
        }
    }
    // The block's range counts from the start of the whole text, the piece's text from pieceStart:
    // a block at 1200 in a piece starting at 1000 is read from 200.
    if (isMultiLine(pieceText.mid(range.location - pieceStart, range.length))) {
        multiLineBlocks.append(range);
    }
}

qsizetype MarkdownOutline::lineEnd(qsizetype index, const SplitText& text) {
    const qsizetype length = text.size();
    // An index between a CR and its LF is not yet a boundary: in "ab\r\ncd" index 3 gives 4, and 4
    // gives itself. Index 0 and indexes at or past the text's end only go through the clamp below.
    if (index >= 1 && index < length) {
        const QChar before = text[index - 1];
        if (before == u'\n' || (before == u'\r' && text[index] != u'\n')) {
            return index;
        }
        return lineRange(text, Range(index, 0)).end();
    }
    return std::clamp<qsizetype>(index, 0, length);
}

qsizetype MarkdownOutline::LineEndFinder::lineEnd(qsizetype index) {
    // The line's start is excluded because it is already a boundary and must return itself. For a
    // line from 10 with contents up to 50 and its end at 51, indexes 11 to 50 give 51. The initial
    // contentsEnd_ of -1 lets nothing match before the first line is measured.
    if (index > lineStart_ && index <= contentsEnd_) {
        return lineEnd_;
    }
    const qsizetype length = text_.size();
    if (index < 1 || index >= length) {
        return MarkdownOutline::lineEnd(index, text_);
    }
    const QChar before = text_[index - 1];
    if (before == u'\n' || (before == u'\r' && text_[index] != u'\n')) {
        return index;
    }
    const LineBounds line = lineBounds(text_, Range(index, 0));
    lineStart_ = line.start;
    contentsEnd_ = line.contentsEnd;
    lineEnd_ = line.end;
    return lineEnd_;
}

qsizetype MarkdownOutline::lineStart(qsizetype index, const SplitText& text) {
    return lineRange(text, Range(index, 0)).location;
}

Range MarkdownOutline::lineAlignedRange(qsizetype start, qsizetype end, const SplitText& text) {
    const qsizetype length = text.size();
    const qsizetype clamped = std::clamp<qsizetype>(start, 0, length);
    // A start at the text's end stays there instead of moving back to the start of the last line.
    const qsizetype first = clamped == length ? length : lineStart(clamped, text);
    // An end before the first line's start is raised to it, so the length cannot become negative.
    // In "ab\ncd\nef" the range from 4 to 5 becomes 3 to 6.
    const qsizetype last = std::min(std::max(first, end), length);
    return Range::fromBounds(first, std::max(lineEnd(last, text), first));
}

MarkdownOutline::PieceTokens
MarkdownOutline::tokenizePiece(const Part& part, qsizetype utf16Offset,
                               const QHash<QString, QString>& referenceURLs) {
    PieceTokens result;
    if (part.range.length <= 0) {
        return result;
    }
    MDMarkdownParser parser;
    parser.setContent(part.text);
    parser.setCachedReferenceURLs(referenceURLs);
    parser.setUtf16Offset(utf16Offset);
    // Marks where the next block's tokens begin in the shared list. It is read again after
    // appendBlock(), which may have removed some. The parser's offset must equal the piece's
    // start, because appendBlock() subtracts that start from the block ranges.
    qsizetype first = 0;
    while (const auto range = parser.parseNextBlockInto(0, true, result.tokens)) {
        result.appendBlock(first, *range, part.range.location, part.text);
        first = result.tokens.size();
    }
    return result;
}

qsizetype MarkdownOutline::trustedEnd(const Part& part, std::optional<Range> lastBlock) {
    const QStringView text = part.text;
    const qsizetype length = text.size();
    // Offsets are relative to the piece until the result is formed. Each check below can only
    // lower the limit.
    qsizetype trusted = length;
    if (length > 0) {
        const Range lastLine = lineRange(text, Range(length - 1, 0));
        const bool hasPipe = text.mid(lastLine.location, lastLine.length).contains(u'|');
        if (!part.endsAtLineStart || hasPipe) {
            trusted = std::min<qsizetype>(lastLine.location, length);
        }
    }
    // Only a "<!--" after the last accepted "-->" can still be open. In "a --> b <!-- c" the end
    // is found at 2, the search goes on from 5 and finds the opening at 8.
    const qsizetype commentEnd = lastCommentEnd(text);
    const qsizetype comment = text.indexOf(u"<!--", commentEnd >= 0 ? commentEnd + 3 : 0);
    if (comment >= 0) {
        trusted = std::min(comment, trusted);
    }
    // A limit inside the piece moves back to the start of its line, so that parsing can resume on
    // a whole line.
    trusted = trusted < length ? lineStart(trusted, text) : length;
    qsizetype result = part.range.location + trusted;
    // A block that touches the piece's end might go on in the text behind it, so trust stops at
    // the line where it starts. For a piece from 1000 to 1500 whose last block starts a line at
    // 1400, the result is at most 1400.
    if (lastBlock && lastBlock->end() >= part.range.end()) {
        const qsizetype offset = lastBlock->location - part.range.location;
        const qsizetype blockLine = offset < length ? lineStart(offset, text) : length;
        result = std::min(result, part.range.location + blockLine);
    }
    return result;
}

std::optional<Range> MarkdownOutline::lastBlockBefore(qsizetype index) const {
    // The entry before the first one at or after index starts strictly below it. A block starting
    // exactly at index is therefore not returned, and its start counts as outside.
    const qsizetype position = blocks_.firstAtOrAfter(index) - 1;
    return position < 0 ? std::nullopt : std::optional<Range>(blocks_.at(position));
}

qsizetype MarkdownOutline::lineEndOutsideBlocks(qsizetype index) const {
    const SplitText text = text_.parts();
    qsizetype end = lineEnd(index, text);
    // One step may not be enough: the line that holds the block's end can run into another block.
    // Each pass moves end to at least the end of the block it was in, so the loop finishes.
    while (true) {
        const std::optional<Range> block = lastBlockBefore(end);
        if (!block || end >= block->end()) {
            return end;
        }
        end = lineEnd(block->end(), text);
    }
}

qsizetype MarkdownOutline::lineStartOutsideBlocks(qsizetype index) const {
    const SplitText text = text_.parts();
    if (index >= text.size()) {
        return text.size();
    }
    qsizetype start = lineStart(index, text);
    while (true) {
        const std::optional<Range> block = lastBlockBefore(start);
        if (!block || start >= block->end()) {
            return start;
        }
        // Mirrors lineEndOutsideBlocks(): the line where the block opens may itself begin inside
        // an earlier block, so the test repeats. start falls with each pass.
        start = lineStart(block->location, text);
    }
}

qsizetype MarkdownOutline::headingLevel(const MDToken& heading) {
    // Counts UTF-8 bytes, which for a run of "#" equals the number of characters.
    return heading.params().isEmpty() ? 0 : heading.params().view(0).toUtf8().size();
}

qsizetype MarkdownOutline::bodyEndIndex(qsizetype headingPosition) {
    const qsizetype end = bodyEndPosition(headingPosition);
    // The heading count stands for "no closing heading" and maps to the text's end. Locations are
    // looked up at each call, so the stored positions still hold when headings merely shift.
    return end == headings_.size() ? text_.size() : headings_.locationAt(end);
}

qsizetype MarkdownOutline::bodyEndPosition(qsizetype headingPosition) {
    const auto count = static_cast<std::size_t>(headings_.size());
    // Computed for all headings at once and then reused, so the list must be dropped or adapted
    // whenever headings are added, removed or change level.
    if (!bodyEndIndexes_) {
        std::vector<qsizetype> ends(count, headings_.size());
        std::vector<std::pair<qsizetype, qsizetype>> open; // (position, level)
        for (qsizetype position = 0; position < headings_.size(); ++position) {
            const qsizetype level = headingLevel(headings_.storedAt(position));
            // For levels 1, 2, 3, 2 the last heading closes positions 2 and 1, which both get 3;
            // positions 0 and 3 keep the default 4, the heading count. Each heading is pushed and
            // popped at most once, so the pass is linear.
            while (!open.empty() && open.back().second >= level) {
                ends[static_cast<std::size_t>(open.back().first)] = position;
                open.pop_back();
            }
            open.emplace_back(position, level);
        }
        bodyEndIndexes_ = std::move(ends);
    }
    return (*bodyEndIndexes_)[static_cast<std::size_t>(headingPosition)];
}

} // namespace quillmar
