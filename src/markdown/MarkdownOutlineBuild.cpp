// Building a MarkdownOutline from scratch: the text is cut at line ends into
// pieces that are tokenized at the same time, and the pieces' results are
// joined in text order. Where a piece's parse cannot be trusted up to its end
// (a construct may run on into the next piece), the text across the cut is
// tokenized again as one window, whose parse replaces the pieces' there.

#include "markdown/MDMarkdownParser.h"
#include "markdown/MarkdownCharacters.h"
#include "markdown/MarkdownOutline.h"
#include "platform/core/Dispatch.h"

#include <QThread>
#include <algorithm>
#include <utility>

namespace quillmar {

namespace {

// A repair window first reaches this far past the cut, doubling as needed.
constexpr qsizetype repairWindow = 65536;
// A piece takes tokens from a build's budget this many at a time, so that
// the pieces do not meet at the shared count after every block.
constexpr qsizetype budgetStep = 4096;

// The last range whose location is below index, or none.
const Range* lastBefore(const QList<Range>& ranges, qsizetype index) {
    const auto found = std::ranges::lower_bound(ranges, index, {}, &Range::location);
    return found == ranges.begin() ? nullptr : &*std::prev(found);
}

// For each target (ascending), the first line start at or after it that lies
// outside every fenced code block, as a quick scan of fence lines alone sees
// them (comments and other constructs are ignored); -1 when there is none.
// Only starts right after an LF or a lone CR count, as MarkdownOutline::lineEnd
// gives them.
std::vector<qsizetype> lineStartsOutsideFences(QStringView text,
                                               const std::vector<qsizetype>& targets) {
    std::vector<qsizetype> found(targets.size(), -1);
    const qsizetype length = text.size();
    const char16_t* units = text.utf16();
    std::size_t target = 0;
    char16_t fence = 0;
    qsizetype openingLength = 0;
    qsizetype start = 0;
    while (start < length && target < targets.size()) {
        const qsizetype end =
            std::find_if(units + start, units + length,
                         [](char16_t unit) { return markdown::isLineBreak(unit); }) -
            units;
        qsizetype first = start;
        int width = 0;
        while (first < end && width <= 3 && markdown::indentationWidth(units[first]) >= 0) {
            width += markdown::indentationWidth(units[first]);
            ++first;
        }
        if (width <= 3 && first < end && (units[first] == u'`' || units[first] == u'~')) {
            const char16_t marker = units[first];
            qsizetype runEnd = first;
            while (runEnd < end && units[runEnd] == marker) {
                ++runEnd;
            }
            const qsizetype run = runEnd - first;
            if (fence == 0 && run >= 3) {
                fence = marker;
                openingLength = run;
            } else if (marker == fence && run >= openingLength &&
                       std::all_of(units + runEnd, units + end, [](char16_t unit) {
                           return markdown::indentationWidth(unit) >= 0;
                       })) {
                fence = 0;
            }
        }
        if (end >= length) {
            break;
        }
        start = end + (units[end] == u'\r' && end + 1 < length && units[end + 1] == u'\n' ? 2 : 1);
        const bool afterLineFeedOrCarriageReturn =
            units[start - 1] == u'\n' || units[start - 1] == u'\r';
        if (fence == 0 && afterLineFeedOrCarriageReturn) {
            while (target < targets.size() && targets[target] <= start) {
                found[target++] = start;
            }
        }
    }
    return found;
}

// The parse of a repair window, made only as far as the merge asks. The merge
// needs the window's blocks up to the join point, normally a few lines past
// the cut, and whether the window's parse is trusted that far; tokenizing all
// of every window (65,536 units or more per cut) would cost more than the
// pieces' own parallel parse. Every answer equals the one a parse of the whole
// window gives, since blocks are found strictly left to right.
class RepairWindow {
public:
    RepairWindow(const QString& text, Range range, const QHash<QString, QString>& referenceURLs)
        : part_(text, range)
        , reachesTextEnd_(range.end() >= text.size()) {
        parser_.setContent(part_.text);
        parser_.setCachedReferenceURLs(referenceURLs);
        parser_.setUtf16Offset(range.location);
        textTrusted_ = reachesTextEnd_ ? text.size() : MarkdownOutline::trustedEnd(part_, {});
    }

    // Parses every block that starts before position.
    const MarkdownOutline::PieceTokens& parseBefore(qsizetype position) {
        if (position > parsedBefore_) {
            qsizetype first = parsed_.tokens.size();
            while (const auto block = parser_.parseNextBlockInto(position - part_.range.location,
                                                                 false, parsed_.tokens)) {
                parsed_.appendBlock(first, *block, part_.range.location, part_.text);
                first = parsed_.tokens.size();
            }
            parsedBefore_ = position;
        }
        return parsed_;
    }

    // Whether the window's trusted end (MarkdownOutline::trustedEnd() of its
    // whole parse; the text's end for a window that reaches it) lies before
    // position, in a text of which the window is a part.
    bool trustedEndBefore(qsizetype position, QStringView text) {
        if (reachesTextEnd_) {
            return false;
        }
        if (textTrusted_ < position) {
            return true;
        }
        // A last block that reaches the window's end lowers the trusted end to
        // the start of its line; only a block starting on a line that begins
        // before position can lower it below position.
        const MarkdownOutline::PieceTokens& parsed =
            parseBefore(MarkdownOutline::lineEnd(position, text));
        if (parsed.blockRanges.isEmpty() || parsed.blockRanges.last().end() < part_.range.end()) {
            return false;
        }
        const qsizetype offset = parsed.blockRanges.last().location - part_.range.location;
        const qsizetype blockLine = offset < part_.range.length
                                        ? MarkdownOutline::lineStart(offset, part_.text)
                                        : part_.range.length;
        return part_.range.location + blockLine < position;
    }

private:
    MarkdownOutline::Part part_;
    bool reachesTextEnd_;
    MDMarkdownParser parser_;
    qsizetype textTrusted_ = 0;
    MarkdownOutline::PieceTokens parsed_;
    qsizetype parsedBefore_ = -1;
};

} // namespace

std::optional<MarkdownOutline> MarkdownOutline::parsePieces(const QString& text,
                                                            qsizetype minimumPieceLength,
                                                            const CancellationCheck& isCancelled,
                                                            std::optional<int> processorCount,
                                                            std::optional<qsizetype> tokenLimit) {
    const QString snapshot = text;
    const std::vector<qsizetype> cuts = cutPoints(
        snapshot, minimumPieceLength, processorCount.value_or(QThread::idealThreadCount()));

    // Each iteration copies its own piece, so the copying runs in parallel too.
    const std::size_t count = cuts.size() - 1;
    std::vector<std::optional<Part>> parts(count);
    std::vector<QList<std::pair<QString, QString>>> definitions(count);
    dispatch::concurrentPerform(count, [&](std::size_t index) {
        parts[index].emplace(snapshot, Range::fromBounds(cuts[index], cuts[index + 1]));
        MDMarkdownParser parser;
        parser.setContent(parts[index]->text);
        definitions[index] = parser.referenceDefinitions();
    });
    QHash<QString, QString> referenceURLs;
    for (const auto& pieceDefinitions : definitions) {
        for (const auto& [label, url] : pieceDefinitions) {
            if (!referenceURLs.contains(label)) {
                referenceURLs.insert(label, url);
            }
        }
    }
    if (isCancelled()) {
        return std::nullopt;
    }

    std::optional<TokenBudget> budget;
    if (tokenLimit) {
        budget.emplace(*tokenLimit);
    }
    TokenBudget* const pieceBudget = budget ? &*budget : nullptr;
    std::vector<std::optional<PieceParse>> results(count);
    dispatch::concurrentPerform(count, [&](std::size_t index) {
        if (!isCancelled() && !(pieceBudget && pieceBudget->isExhausted())) {
            results[index] =
                pieceParse(*parts[index], referenceURLs, index + 1 == count, pieceBudget);
        }
    });
    if (isCancelled() || (budget && budget->isExhausted())) {
        return std::nullopt;
    }
    QList<PieceParse> pieces;
    pieces.reserve(static_cast<qsizetype>(count));
    for (auto& result : results) {
        if (!result) {
            // A check that reported cancellation once and then withdrew it.
            return std::nullopt;
        }
        pieces.append(std::move(*result));
    }
    return merge(pieces, snapshot, referenceURLs, isCancelled);
}

std::vector<qsizetype> MarkdownOutline::cutPoints(QStringView text, qsizetype minimumPieceLength,
                                                  int processorCount) {
    const qsizetype length = text.size();
    // Twice as many pieces as processors, so that an uneven piece does not
    // leave processors idle at the end.
    const qsizetype pieceLimit = 2 * std::max(1, processorCount);
    qsizetype pieceCount = minimumPieceLength > 1
                               ? std::min(length / minimumPieceLength, pieceLimit)
                               : std::min(length, pieceLimit);
    pieceCount = std::max<qsizetype>(pieceCount, 1);
    // The targets of one long line share its end, which is measured once.
    LineEndFinder lineEnds(text);
    std::vector<qsizetype> targets;
    for (qsizetype index = 1; index < pieceCount; ++index) {
        targets.push_back(lineEnds.lineEnd(length * index / pieceCount));
    }
    // A piece that starts inside a fenced block reads its code as markdown and
    // its closing fence as an opening one; the repair of that cut then parses
    // the whole piece again on one thread. So each cut moves on to the next
    // line start outside fences where there is one. Any cuts give the same
    // outline; only the work differs.
    const std::vector<qsizetype> outside = lineStartsOutsideFences(text, targets);
    std::vector<qsizetype> cuts{0};
    for (std::size_t index = 0; index < targets.size(); ++index) {
        const qsizetype cut = outside[index] >= 0 ? outside[index] : targets[index];
        if (cut > cuts.back() && cut < length) {
            cuts.push_back(cut);
        }
    }
    cuts.push_back(length);
    return cuts;
}

MarkdownOutline::PieceParse
MarkdownOutline::pieceParse(const Part& part, const QHash<QString, QString>& referenceURLs,
                            bool isLast, TokenBudget* budget) {
    PieceParse parse;
    parse.range = part.range;
    if (part.range.length > 0) {
        MDMarkdownParser parser;
        parser.setContent(part.text);
        parser.setCachedReferenceURLs(referenceURLs);
        parser.setUtf16Offset(part.range.location);
        // A text dense with tokens ("[a](b)" repeated) yields token lists many
        // times its own size; keeping them would fill that much fresh memory
        // on every build. Cleared, the list keeps its room for the next block.
        QList<MDToken> tokens;
        qsizetype unspent = 0;
        while (const auto block = parser.parseNextBlockInto(0, true, tokens)) {
            keepBlock(std::span<const MDToken>(tokens.constData(), tokens.size()), *block,
                      part.range.location, part.text, parse.headings, parse.blocks);
            parse.lastMatch = block;
            unspent += tokens.size();
            tokens.clear();
            if (budget && unspent >= budgetStep && !budget->spend(std::exchange(unspent, 0))) {
                return parse;
            }
        }
        if (budget) {
            budget->spend(unspent);
        }
    }
    parse.trustedEnd = isLast ? part.range.end() : trustedEnd(part, parse.lastMatch);
    return parse;
}

std::optional<MarkdownOutline> MarkdownOutline::merge(const QList<PieceParse>& pieces,
                                                      const QString& text,
                                                      const QHash<QString, QString>& referenceURLs,
                                                      const CancellationCheck& isCancelled) {
    const qsizetype length = text.size();
    const qsizetype count = pieces.size();
    QList<Range> blocks;
    QList<MDToken> headings;
    std::optional<Range> candidate;
    qsizetype settled = 0; // everything before it is final
    qsizetype pieceIndex = 0;
    while (pieceIndex < count) {
        if (isCancelled()) {
            return std::nullopt;
        }
        const PieceParse& piece = pieces[pieceIndex];
        qsizetype trusted = piece.trustedEnd;
        while (const Range* block = lastBefore(piece.blocks, trusted)) {
            if (block->end() <= trusted) {
                break;
            }
            trusted = lineStart(block->location, text);
        }
        const qsizetype limit = std::max(settled, trusted);
        for (const Range& block : piece.blocks) {
            if (block.location >= settled && block.location < limit) {
                blocks.append(block);
            }
        }
        for (const MDToken& heading : piece.headings) {
            if (heading.range().location >= settled && heading.range().location < trusted) {
                headings.append(heading);
            }
        }
        if (piece.lastMatch && piece.lastMatch->location >= settled &&
            piece.lastMatch->location < trusted) {
            candidate = piece.lastMatch;
        }
        const qsizetype pieceEnd = piece.range.end();
        if (limit >= pieceEnd && piece.trustedEnd >= pieceEnd) {
            ++pieceIndex;
            settled = pieceIndex < count ? pieces[pieceIndex].range.location : length;
            continue;
        }

        // Re-parse across the cut in a window from the last trusted line,
        // growing until its own parse is trusted past the join point.
        qsizetype windowEnd =
            std::min(lineEnd(std::max(pieceEnd, limit) + repairWindow, text), length);
        while (true) {
            const qsizetype windowLength = windowEnd - limit;
            RepairWindow window(text, Range(limit, windowLength), referenceURLs);
            const auto grow = [&] {
                windowEnd = std::min(lineEnd(windowEnd + windowLength, text), length);
            };
            if (window.trustedEndBefore(pieceEnd, text)) {
                grow();
                continue;
            }
            qsizetype join = pieceEnd;
            qsizetype consumed = 0;
            qsizetype nextPiece = -1;
            bool needsGrowth = false;
            while (true) {
                while (true) {
                    const QList<Range>& ranges = window.parseBefore(join).blockRanges;
                    if (consumed >= ranges.size() || ranges[consumed].location >= join) {
                        break;
                    }
                    join = std::max(join, lineEnd(ranges[consumed].end(), text));
                    ++consumed;
                }
                if (window.trustedEndBefore(join, text)) {
                    needsGrowth = true;
                    break;
                }
                if (join >= length) {
                    nextPiece = count;
                    break;
                }
                qsizetype resume = count - 1;
                for (qsizetype index = 0; index < count; ++index) {
                    if (pieces[index].range.end() > join) {
                        resume = index;
                        break;
                    }
                }
                const PieceParse& next = pieces[resume];
                const Range* inside = lastBefore(next.blocks, join);
                if (join >= next.trustedEnd || (inside != nullptr && inside->end() > join)) {
                    join = lineEnd(join + 1, text);
                    if (window.trustedEndBefore(join, text)) {
                        needsGrowth = true;
                        break;
                    }
                    continue;
                }
                nextPiece = resume;
                break;
            }
            if (needsGrowth) {
                grow();
                continue;
            }
            const PieceTokens& parsed = window.parseBefore(join);
            for (const Range& block : parsed.multiLineBlocks) {
                if (block.location < join) {
                    blocks.append(block);
                }
            }
            for (const MDToken& heading : parsed.headings) {
                if (heading.range().location < join) {
                    headings.append(heading);
                }
            }
            if (consumed > 0) {
                candidate = parsed.blockRanges[consumed - 1];
            }
            settled = join;
            pieceIndex = nextPiece;
            break;
        }
    }
    std::optional<Range> openEnd;
    if (candidate && candidate->end() == length) {
        openEnd = candidate;
    }
    return MarkdownOutline(text, std::move(blocks), openEnd, std::move(headings), referenceURLs);
}

} // namespace quillmar
