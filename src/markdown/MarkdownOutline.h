#pragma once

#include "markdown/MDToken.h"
#include "markdown/MarkdownTokenIndex.h"
#include "markdown/ShiftedList.h"
#include "platform/core/GapBuffer.h"
#include "platform/core/Range.h"
#include "platform/core/SplitText.h"

#include <QHash>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace quillmar {

// The editor's block-level map of a whole note. It keeps no tokens, only what
// lets any stretch of the note be tokenized on its own with the result a whole
// parse would give: the blocks that span lines (fenced code, tables, HTML
// comments, links whose URL runs over a line), the headings with the ends of
// their bodies, the note's reference table, and the last block when it runs to
// the very end of the text (an edit there must parse it again).
//
// Built from scratch by parsePieces() (cut at line ends, pieces tokenized in
// parallel, cuts repaired by re-parsing a window across them) and kept current
// by applyEdit(), which re-parses only the lines around an edit or refuses so
// that the caller builds again. An outline is built on any thread, then read
// and changed on the main thread only. Positions are UTF-16 offsets.
class MarkdownOutline {
public:
    // A piece of a text cut out for tokenizing, with its own copy of the
    // characters: tokens share the string they were sliced from, and pieces
    // tokenized on several threads must not share one string's reference
    // count.
    struct Part {
        Part(const SplitText& text, Range range);

        Range range;
        QString text;
        // True when the piece ends at a line boundary of the whole text: at
        // most 0, at or after its end, after an LF, or after a CR that no LF
        // follows (so not between the CR and the LF of a CRLF).
        bool endsAtLineStart = false;
    };

    // The tokens of a piece, block after block. blockRanges and tokenRanges
    // pair up by position (one MarkdownTokenIndex::Group each); tokens and
    // headings hold completed tokens only.
    struct PieceTokens {
        QList<MDToken> tokens;
        QList<Range> blockRanges;
        QList<std::pair<qsizetype, qsizetype>> tokenRanges;
        QList<Range> multiLineBlocks;
        QList<MDToken> headings;

        QList<MarkdownTokenIndex::Group> groups() const;
        // Records one block whose tokens were appended to tokens from
        // firstToken on (MDMarkdownParser::parseNextBlockInto()); drops those
        // that are not completed. The multi-line test reads the piece's text.
        void appendBlock(qsizetype firstToken, Range range, qsizetype pieceStart,
                         QStringView pieceText);
    };

    // The tokens a build may find, shared by the pieces it parses at the same
    // time: the measure of its work, as tokens cost more than plain text.
    class TokenBudget {
    public:
        explicit TokenBudget(qsizetype limit)
            : remaining_(limit) {}
        // Takes count tokens from the budget; false once more than the limit
        // were taken in all.
        bool spend(qsizetype count) {
            return remaining_.fetch_sub(count, std::memory_order_relaxed) - count >= 0;
        }
        bool isExhausted() const { return remaining_.load(std::memory_order_relaxed) < 0; }

    private:
        std::atomic<qsizetype> remaining_;
    };

    // The result of parsing one piece during a build.
    struct PieceParse {
        Range range;
        QList<Range> blocks;
        QList<MDToken> headings;
        std::optional<Range> lastMatch;
        qsizetype trustedEnd = 0;
    };

    // The stretch an edit re-parsed, with the completed tokens of the blocks
    // that start in it.
    struct Parse {
        Range range;
        QList<MDToken> tokens;
        QList<MarkdownTokenIndex::Group> groups;
    };
    struct Edit {
        Parse parse;
        qsizetype delta = 0;
    };

    using CancellationCheck = std::function<bool()>;

    // The callers' smallest piece: a note shorter than twice this is one piece.
    static constexpr qsizetype defaultMinimumPieceLength = 262144;

    MarkdownOutline(QString text, QList<Range> blocks, std::optional<Range> openEnd,
                    QList<MDToken> headings, QHash<QString, QString> referenceURLs);

    // The text the outline describes. It takes each edit in place, so
    // text() (which gathers it into one string) is for cold paths; a
    // keystroke reads characters() or length().
    const QString& text() const { return text_.string(); }
    SplitText characters() const { return text_.parts(); }
    qsizetype length() const { return text_.size(); }
    // Gives the outline a copy of its text of its own, with room for edits,
    // now rather than at the first applyEdit() (see GapBuffer::openRoom()).
    void openRoomForEdits() { text_.openRoom(); }
    // The multi-line blocks, sorted and disjoint.
    const QList<Range>& blocks() const { return blocks_.entries(); }
    const std::optional<Range>& openEnd() const { return openEnd_; }
    const QList<MDToken>& headings() const { return headings_.entries(); }
    // Single headings without settling the whole list: after an edit, reading
    // headings() moves every heading behind it, which a keystroke must avoid.
    qsizetype headingCount() const { return headings_.size(); }
    MDToken headingAt(qsizetype position) const { return headings_.at(position); }
    qsizetype firstHeadingAtOrAfter(qsizetype location) const {
        return headings_.firstAtOrAfter(location);
    }
    const QHash<QString, QString>& referenceURLs() const { return referenceURLs_; }
    // Per heading, the position in headings() of the heading that ends its
    // body (or the heading count); none until bodyEndIndex() needs it.
    const std::optional<std::vector<qsizetype>>& bodyEndIndexes() const { return bodyEndIndexes_; }

    // The first line boundary at or after index. Only an LF and a lone CR count
    // as a boundary already reached.
    static qsizetype lineEnd(qsizetype index, const SplitText& text);
    // lineEnd() of many indexes of one text, as the ends of the blocks of a
    // parse ask for it: the line found last is remembered, so that a line of
    // thousands of blocks is measured once, not once per block.
    class LineEndFinder {
    public:
        explicit LineEndFinder(const SplitText& text)
            : text_(text) {}
        qsizetype lineEnd(qsizetype index);

    private:
        SplitText text_;
        // The line found last: indexes after its start and up to its
        // terminator have its end as their line end.
        qsizetype lineStart_ = 0;
        qsizetype contentsEnd_ = -1;
        qsizetype lineEnd_ = 0;
    };
    // The start of the line that holds index (the platform's line range).
    static qsizetype lineStart(qsizetype index, const SplitText& text);
    // The whole lines from start to end.
    static Range lineAlignedRange(qsizetype start, qsizetype end, const SplitText& text);
    // Tokenizes a piece with a preset reference table; utf16Offset is the
    // piece's start.
    static PieceTokens tokenizePiece(const Part& part, qsizetype utf16Offset,
                                     const QHash<QString, QString>& referenceURLs);
    // How far a piece's parse is the parse of the whole text: not into a last
    // line that was cut or holds a "|", nor past an unclosed "<!--", nor into
    // its last block (lastBlock) when that reaches the piece's end.
    static qsizetype trustedEnd(const Part& part, std::optional<Range> lastBlock);

    // Builds the outline of a whole text from pieces parsed in parallel on
    // twice as many pieces as processors (processorCount, or the machine's
    // when absent), each at least minimumPieceLength long. Returns none when
    // isCancelled (which may be called from several threads) reports true,
    // and, given a tokenLimit, as soon as the pieces found more tokens than
    // that (the work is more than the caller will wait for).
    static std::optional<MarkdownOutline> parsePieces(const QString& text,
                                                      qsizetype minimumPieceLength,
                                                      const CancellationCheck& isCancelled,
                                                      std::optional<int> processorCount = {},
                                                      std::optional<qsizetype> tokenLimit = {});
    // Where parsePieces() cuts a text: 0, the line ends it cuts at, and the
    // text's length.
    static std::vector<qsizetype> cutPoints(QStringView text, qsizetype minimumPieceLength,
                                            int processorCount);
    // The blocks, headings and trusted end of one piece. Each block's tokens
    // are dropped once read, so one small list serves the whole piece. With a
    // budget, the parse stops early once the budget is exhausted (the result
    // is then incomplete).
    static PieceParse pieceParse(const Part& part, const QHash<QString, QString>& referenceURLs,
                                 bool isLast, TokenBudget* budget = nullptr);
    static std::optional<MarkdownOutline> merge(const QList<PieceParse>& pieces,
                                                const QString& text,
                                                const QHash<QString, QString>& referenceURLs,
                                                const CancellationCheck& isCancelled);

    // The first line end at or after index that lies in no multi-line block.
    qsizetype lineEndOutsideBlocks(qsizetype index) const;
    // The start of the line at index, moved back out of any multi-line block.
    qsizetype lineStartOutsideBlocks(qsizetype index) const;
    // Where the body of the heading at position (a valid index of headings())
    // ends: at the next heading of the same or a higher rank, else at the end.
    qsizetype bodyEndIndex(qsizetype headingPosition);
    // The position in headings() of that next heading, or the heading count.
    qsizetype bodyEndPosition(qsizetype headingPosition);

    // Whether a stretch of a text holds "-->" or a line that looks like a
    // reference definition, which an incremental update cannot follow.
    static bool needsFullReparse(const SplitText& text, Range range);
    // Updates the outline after range (in the current text) was replaced by
    // replacementLength units, giving newText; returns the re-parsed stretch,
    // or none (outline untouched) when the caller must build anew, also when
    // the re-parse would have to grow beyond maximumLength. The outline's own
    // text takes the edit in place. An edit inside a fenced block left open
    // to the end of the text returns only its changed lines, with no tokens
    // (an unclosed block has none): everything else there stays code.
    std::optional<Edit> applyEdit(Range range, qsizetype replacementLength,
                                  const SplitText& newText, qsizetype maximumLength);

    // The level of a heading token: the length of its "#" run.
    static qsizetype headingLevel(const MDToken& heading);

    friend bool operator==(const MarkdownOutline& left, const MarkdownOutline& right) {
        return left.text() == right.text() && left.blocks() == right.blocks() &&
               left.openEnd_ == right.openEnd_ && left.headings() == right.headings() &&
               left.referenceURLs_ == right.referenceURLs_;
    }

private:
    struct RangeTraits {
        static qsizetype location(const Range& range) { return range.location; }
        static Range shifted(const Range& range, qsizetype delta) { return range.shifted(delta); }
    };
    struct TokenTraits {
        static qsizetype location(const MDToken& token) { return token.range().location; }
        static MDToken shifted(const MDToken& token, qsizetype delta) {
            return token.shifted(delta);
        }
    };

    // Keeps what an outline holds of one block of a piece: the headings
    // among its tokens (those completed), detached from the piece's text, and
    // its range when it spans lines.
    static void keepBlock(std::span<const MDToken> tokens, Range range, qsizetype pieceStart,
                          QStringView pieceText, QList<MDToken>& headings,
                          QList<Range>& multiLineBlocks);
    // The last block whose location is below index, or none.
    std::optional<Range> lastBlockBefore(qsizetype index) const;
    // Where an edit whose changed lines start at changedLinesStart must begin
    // its re-parse in the new text.
    qsizetype reparseStart(qsizetype changedLinesStart, const SplitText& newText) const;
    // The last block when it is a fenced code block left open to the end of
    // the text (not one closed by the text's last line).
    struct OpenFence {
        qsizetype lineStart = 0;  // of the opening line
        qsizetype fence = 0;      // the first fence character
        qsizetype runEnd = 0;     // just after the fence run
        qsizetype openingEnd = 0; // the opening line's break, or the text's end
        QChar marker;
    };
    std::optional<OpenFence> openFence() const;
    // The re-parse of an edit inside a fenced code block left open to the end
    // of the text (below its opening line, or in its info string) that keeps
    // it open, or none when the edit is not one (then the window parse
    // runs). Such a block is code whatever it holds, so its new extent is
    // known without scanning it, however long it is.
    std::optional<PieceTokens> openFenceReparse(Range range, const SplitText& newText,
                                                Range newLines, qsizetype start) const;

    GapBuffer text_;
    ShiftedList<Range, RangeTraits> blocks_;
    std::optional<Range> openEnd_;
    ShiftedList<MDToken, TokenTraits> headings_;
    std::optional<std::vector<qsizetype>> bodyEndIndexes_;
    QHash<QString, QString> referenceURLs_;
};

} // namespace quillmar
