#pragma once

#include "markdown/CharacterMap.h"
#include "markdown/MDToken.h"
#include "platform/core/Range.h"

#include <QHash>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace quillmar {

// The markdown tokenizer: a hand-written scanner over one text that finds one
// construct after another and reports them as MDToken values.
//
// Character indexes. The scanner walks user-perceived characters (grapheme
// clusters; CRLF is one), and a character index is the UTF-16 offset, within
// the content, of a character's first unit; the end of the content is its
// length. Marker comparisons ("*", "#", "|") compare whole characters, so "*"
// followed by a variation selector is no "*". Every location a token reports
// is a UTF-16 offset plus utf16Offset().
//
// The dialect is this application's own and deliberately simple: no construct
// crosses a line except fenced code blocks, tables and HTML comments; a
// closing delimiter is the first suitable one on the line (no flanking rules);
// there are no backslash escapes outside table cells; constructs do not nest,
// except that the text of a bold or bold-italic span is tokenized again.
//
// Cost. A scan is linear in the text: the line of an index comes from a line
// cache, and every search for a closing delimiter remembers its answer, so
// that a line of thousands of unclosed openers does not search the rest of
// the line once per opener. A parser is not safe for concurrent use; make one
// per thread.
class MDMarkdownParser {
public:
    // A line: start, and end at its line break (or the end of the content).
    struct LineBounds {
        qsizetype start = 0;
        qsizetype end = 0;
        friend bool operator==(const LineBounds&, const LineBounds&) = default;
    };
    // The tokens of one construct and the character index just after it.
    struct BlockMatch {
        QList<MDToken> tokens;
        qsizetype end = 0;
    };
    // The tokens of one construct and the UTF-16 range (with utf16Offset())
    // that covers it and its tokens.
    struct Block {
        QList<MDToken> tokens;
        Range range;
    };

    MDMarkdownParser();

    // The text to tokenize. Resets the caches, the cursor included; the offset
    // stays.
    void setContent(const QString& content);
    QStringView content() const { return QStringView(text_).mid(base_, length_); }
    qsizetype length() const { return length_; }

    qsizetype utf16Offset() const { return utf16Offset_; }
    void setUtf16Offset(qsizetype offset) { utf16Offset_ = offset; }

    // The cursor: the next search starts at the character after it; none means
    // at the start of the content.
    std::optional<qsizetype> position() const;
    void setPosition(std::optional<qsizetype> position);

    // The reference table (normalized label to URL); built from the content on
    // the first reference lookup unless a caller preset it.
    void setCachedReferenceURLs(QHash<QString, QString> referenceURLs);
    const QHash<QString, QString>& referenceURLs();

    // Clears the cursor, the line cache, the reference table and what the scan
    // remembered of its searches.
    void resetCaches();

    // Every reference definition of the content in text order, duplicates
    // kept, as (normalized label, URL). Leaves the reference table alone.
    QList<std::pair<QString, QString>> referenceDefinitions();

    // The next construct that starts after the cursor and before the bound (a
    // UTF-16 offset into the content, or the end when toEnd is set), or none.
    // Moves the cursor onto the last character of the match, or onto the last
    // candidate tried when nothing matched.
    std::optional<Block> parseNextBlock(qsizetype limit, bool toEnd);
    // The same, appending the block's tokens to tokens and returning its
    // range: a caller collecting many blocks pays no list for each.
    std::optional<Range> parseNextBlockInto(qsizetype limit, bool toEnd, QList<MDToken>& tokens);
    // The construct that starts at a character index, or none.
    std::optional<BlockMatch> parseBlock(qsizetype index);
    // The UTF-16 range (with utf16Offset()) covering the characters from start
    // to end and every token of the block.
    Range blockRange(const QList<MDToken>& tokens, qsizetype start, qsizetype end) const;
    Range blockRange(std::span<const MDToken> tokens, qsizetype start, qsizetype end) const;
    // Every token of the content in order, scanned from its start as repeated
    // parseNextBlock() calls to the end would, and leaving the cursor where
    // they would. The list returned last is filled again when its caller has
    // let go of it: a parser that tokenizes again and again reuses its memory.
    QList<MDToken> tokenizeAll();

    // The completed tokens inside a bold (delimiterLength 2) or bold-italic (3)
    // span, found by tokenizing the span's text as a document of its own with
    // its own reference table, moved to document positions.
    QList<MDToken> nestedTokens(const MDToken& span, int delimiterLength) const;

    // The cells of the part of a line from start to end (character indexes).
    QList<MDTableCell> tableCells(qsizetype start, qsizetype end) const;
    // Whether trimmed cell content is a delimiter-row cell: at least three "-"
    // with an optional ":" on either side.
    static bool isDelimiterCell(QStringView content);

    // The line containing an index; an index on a line break belongs to the
    // line it ends.
    LineBounds lineBounds(qsizetype index);

private:
    // Remembers the last answer of one kind of search on a line, so that a
    // later search from a position between its start and its answer answers
    // at once; this keeps rescans of a line linear.
    struct SearchMemo {
        qsizetype from = -1;
        qsizetype limit = -1;
        qsizetype found = -1;
    };
    // The maximal runs of backticks of one line, for code spans.
    struct BacktickRuns {
        qsizetype lineStart = -1;
        std::vector<std::pair<qsizetype, qsizetype>> byStart;  // (start, end)
        std::vector<std::pair<qsizetype, qsizetype>> byLength; // (length, start)
    };
    // Where a destination of a reference definition lies.
    struct Destination {
        qsizetype start = 0;
        qsizetype end = 0;
        qsizetype after = 0;
    };
    struct ReferenceDefinition {
        qsizetype labelStart = 0;
        qsizetype labelEnd = 0;
        Destination destination;
        qsizetype end = 0;
    };

    // Characters.
    char16_t unit(qsizetype index) const { return data_[index]; }
    bool startsCharacter(qsizetype index) const {
        return index <= 0 || index >= length_ || map_->startsCharacter(mapBase_ + index);
    }
    qsizetype nextIndex(qsizetype index) const {
        if (index >= length_) {
            return length_;
        }
        ++index;
        while (index < length_ && !startsCharacter(index)) {
            ++index;
        }
        return index;
    }
    qsizetype previousIndex(qsizetype index) const;
    // The character at index when it is a single UTF-16 unit; -1 for a
    // character of several units and at the end, so that comparing with a
    // marker compares whole characters.
    int characterAt(qsizetype index) const {
        if (index >= length_ || (index + 1 < length_ && !startsCharacter(index + 1))) {
            return -1;
        }
        return unit(index);
    }
    char32_t firstScalarAt(qsizetype index) const;
    bool isWhitespaceAt(qsizetype index) const;
    bool matchesLowercased(QLatin1StringView lowercase, qsizetype index) const;
    qsizetype runEnd(qsizetype index, char16_t character, qsizetype limit) const;
    qsizetype skipSpacesAndTabs(qsizetype index, qsizetype limit) const;
    qsizetype scanLineEnd(qsizetype start) const;
    // The line containing a character index, found without the cache.
    LineBounds scanLineBounds(qsizetype index) const;
    qsizetype lineStartAfter(qsizetype lineEnd) const;
    // The first non-indentation character of a line from start to end and the
    // indentation width before it (stopping once it passes 3).
    std::pair<qsizetype, int> measureIndentation(qsizetype start, qsizetype end) const;

    // Searches that remember their answers.
    qsizetype findRun(SearchMemo& memo, char16_t character, int count, qsizetype from,
                      qsizetype limit) const;
    qsizetype findLowercased(SearchMemo& memo, QLatin1StringView lowercase, qsizetype from,
                             qsizetype limit) const;
    SearchMemo& delimiterMemo(char16_t delimiter, int count);

    // Scanning.
    void initialize();
    // Appends every token of the content to tokens, as tokenizeAll() does.
    void tokenizeInto(QList<MDToken>& tokens);
    // A cheap test that parseBlock() cannot match at index: no line-start
    // construct can start there and no inline construct starts with its first
    // unit. Keeps the scan over ordinary text tight.
    bool mayStartAt(qsizetype index) const {
        switch (unit(index)) {
        case u'`':
        case u'!':
        case u'*':
        case u'<':
        case u'H':
        case u'[':
        case u'_':
        case u'h':
        case u'~':
            return true;
        default:
            return canStartBlock(index);
        }
    }
    // Whether the code unit before index is a space, a tab, a line break of
    // U+000A to U+000D or above U+007F: a fast pre-test for line starts.
    bool canStartBlock(qsizetype index) const {
        if (index == 0) {
            return true;
        }
        const char16_t before = unit(index - 1);
        return before == u' ' || before == u'\t' || (before >= 0x0A && before <= 0x0D) ||
               before > 0x7F;
    }
    bool passesLineStartGate(qsizetype index, const LineBounds& line);
    qsizetype parseBlockInto(qsizetype index, QList<MDToken>& out);
    qsizetype parseInline(qsizetype index, const LineBounds& line, QList<MDToken>& out);
    qsizetype parseBlockConstruct(qsizetype index, const LineBounds& line, QList<MDToken>& out);

    // Tokens.
    Range documentRange(qsizetype start, qsizetype end) const;
    void appendSlice(MDTokenParams& params, qsizetype start, qsizetype end) const;
    void append(QList<MDToken>& out, MDTokenKind kind, qsizetype start, qsizetype end,
                qsizetype contentStart, qsizetype contentEnd, MDTokenParams params) const;
    void appendNestedTokens(qsizetype contentStart, qsizetype contentEnd,
                            QList<MDToken>& out) const;

    // Line-start constructs.
    qsizetype parseCodeBlock(qsizetype index, const LineBounds& line, QList<MDToken>& out);
    qsizetype parseHeading(qsizetype index, const LineBounds& line, QList<MDToken>& out);
    qsizetype parseSeparator(qsizetype index, const LineBounds& line, QList<MDToken>& out);
    qsizetype parseCheckbox(qsizetype index, const LineBounds& line, QList<MDToken>& out);
    qsizetype parseListMarker(qsizetype index, const LineBounds& line, QList<MDToken>& out);
    qsizetype parseBlockquote(qsizetype index, const LineBounds& line, QList<MDToken>& out);
    qsizetype parseFootnoteDefinition(qsizetype index, const LineBounds& line, QList<MDToken>& out);
    qsizetype parseReferenceDefinition(qsizetype index, const LineBounds& line,
                                       QList<MDToken>& out);
    std::optional<ReferenceDefinition> scanReferenceDefinition(qsizetype index, qsizetype lineEnd);
    std::optional<Destination> parseLinkDestination(qsizetype start, qsizetype end);
    qsizetype parseTable(qsizetype index, const LineBounds& line, QList<MDToken>& out);
    // Calls visit(from, to) for each cell of the part of a line from start to
    // end, as tableCells() splits it.
    template <typename Visit>
    void forEachTableCell(qsizetype start, qsizetype end, Visit visit) const;
    // The rows of a table token, split into cells when first read. Keeps what
    // splitting needs of this parser: its text and its character map.
    struct TableRows : MDTokenTable::Source {
        explicit TableRows(const MDMarkdownParser& parser);
        QList<MDTableRow> rows() const override;

        QString text;
        qsizetype base = 0;
        qsizetype length = 0;
        std::shared_ptr<const CharacterMap> map; // none: every unit starts a character
        qsizetype mapBase = 0;
        qsizetype utf16Offset = 0;
        std::vector<std::pair<qsizetype, qsizetype>> spans; // (start, end) of each row
    };

    // Reference table.
    template <typename Visit> void forEachReferenceDefinition(Visit visit);
    std::optional<QString> referenceURL(qsizetype start, qsizetype end);

    // Inline constructs.
    qsizetype parseCodeInline(qsizetype index, const LineBounds& line, QList<MDToken>& out);
    const BacktickRuns& backtickRuns(const LineBounds& line);
    qsizetype parseEmphasis(qsizetype index, char16_t delimiter, const LineBounds& line,
                            QList<MDToken>& out);
    qsizetype parseDelimited(qsizetype index, char16_t delimiter, int count, MDTokenKind kind,
                             const LineBounds& line, QList<MDToken>& out);
    qsizetype parseLink(qsizetype index, bool isImage, const LineBounds& line, QList<MDToken>& out);
    qsizetype parseReferenceLink(qsizetype index, qsizetype textStart, qsizetype textEnd,
                                 bool isImage, const LineBounds& line, QList<MDToken>& out);
    qsizetype parseFileLink(qsizetype index, const LineBounds& line, QList<MDToken>& out);
    qsizetype parseFootnoteReference(qsizetype index, const LineBounds& line, QList<MDToken>& out);
    qsizetype parseAngleAutoLink(qsizetype index, const LineBounds& line, QList<MDToken>& out);
    qsizetype parseBareAutoLink(qsizetype index, QList<MDToken>& out);
    qsizetype parseHTML(qsizetype index, const LineBounds& line, QList<MDToken>& out);
    qsizetype parseScriptTag(qsizetype index, const LineBounds& line, QList<MDToken>& out);

    QString text_;
    MDTokenParams::Source source_;   // text_, as the tokens' values slice it
    const char16_t* data_ = nullptr; // text_ from base_
    qsizetype base_ = 0;
    qsizetype length_ = 0;
    // The character map, shared with the parsers of nested spans and with
    // table tokens that split their rows later; none for an empty parser.
    std::shared_ptr<const CharacterMap> mapOwner_;
    const CharacterMap* map_ = nullptr; // mapOwner_, or the empty map
    qsizetype mapBase_ = 0;             // where the content starts in map_
    qsizetype utf16Offset_ = 0;

    qsizetype position_ = -1;
    std::vector<LineBounds> lines_;
    qsizetype cachedLineIndex_ = -1;
    std::optional<QHash<QString, QString>> referenceURLs_;
    // Longest normalized label in the table (a longer identifier cannot
    // match); -1 until the first lookup measures it.
    qsizetype longestReferenceLabel_ = -1;

    // What the scan remembers about the current content, forgotten as a whole
    // when the content or the caches are reset.
    struct ScanMemory {
        // Line-start gate of one line: indexes up to gateEnd have only
        // indentation of width 3 or less before them on their line.
        qsizetype gateLineStart = -1;
        qsizetype gateEnd = -1;
        // A table attempt that failed at tableFailIndex (not a "|") fails at
        // every later index of that line that is not a "|" either.
        qsizetype tableFailLineStart = -1;
        qsizetype tableFailIndex = -1;

        SearchMemo bracket;
        SearchMemo identifierBracket; // runs ahead of bracket, so kept apart
        SearchMemo bracketPair;
        SearchMemo parenthesis;
        SearchMemo angle;
        SearchMemo pipe;
        SearchMemo commentEnd;
        SearchMemo subscriptEnd;
        SearchMemo superscriptEnd;
        SearchMemo delimiters[3][3]; // "*", "_", "~" by run length 1 to 3
        BacktickRuns backtickRuns;
    };
    ScanMemory memory_;
    // Tokenizes the spans of bold and bold-italic text; made on first use.
    mutable std::unique_ptr<MDMarkdownParser> nested_;
    // The list tokenizeAll() returned last, shared with its caller.
    QList<MDToken> allTokens_;
};

} // namespace quillmar
