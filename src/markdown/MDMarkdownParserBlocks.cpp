// The constructs of MDMarkdownParser that start only at the start of a line
// (after at most three columns of indentation): fenced code blocks, headings,
// separators, checkboxes, list markers, block quotes, footnote and reference
// definitions, and pipe tables.

#include "markdown/MDMarkdownParser.h"
#include "markdown/MarkdownCharacters.h"
#include "platform/core/UnicodeProperties.h"

namespace quillmar {

using namespace markdown;
using namespace Qt::StringLiterals;

namespace {

// The fewest characters of a fence, and the deepest heading.
constexpr qsizetype minimumFenceLength = 3;
constexpr qsizetype deepestHeading = 6;
// An ordered list number has at most nine digits.
constexpr int longestListNumber = 9;

} // namespace

// Returns the index after the token, or -1 with nothing added to out, as the other parse methods
// here do. The fence character is whatever stands at index, so the caller picks which characters
// may open a block. A fence with no closing line still gives a token, which then reaches to the
// end of the text.
qsizetype MDMarkdownParser::parseCodeBlock(qsizetype index, const LineBounds& line,
                                           QList<MDToken>& out) {
    const auto fence = static_cast<char16_t>(characterAt(index));
    const qsizetype openingEnd = runEnd(index, fence, line.end);
    const qsizetype openingLength = openingEnd - index;
    if (openingLength < minimumFenceLength) {
        return -1;
    }
    // The code begins at the end of the opening line, so its slice keeps the line break on both
    // sides. For "```c", "x", "```" joined by single line feeds, codeStart is 4 and the closing
    // line starts at 7, which gives a line feed, "x" and a line feed.
    const qsizetype codeStart = line.end;
    const QStringView rawInfo = content().sliced(openingEnd, line.end - openingEnd);
    const QStringView info = rawInfo.trimmed();
    // trimmed() returns a view into the same characters, so the distance between the two data
    // pointers is the number of leading spaces cut off. Replacing the view by a copied string
    // would make this subtraction meaningless.
    const qsizetype infoStart = openingEnd + (info.data() - rawInfo.data());

    MDTokenParams params;
    // Fixes the order of the parameters for both endings: code, trimmed info, opening fence, then
    // the untrimmed rest of the opening line. A closed block adds its closing fence as a fifth, so
    // an unclosed one has only four.
    const auto appendHead = [&](qsizetype codeEnd) {
        appendSlice(params, codeStart, codeEnd);
        appendSlice(params, infoStart, infoStart + info.size());
        appendSlice(params, index, openingEnd);
        appendSlice(params, openingEnd, line.end);
    };

    // When the opening fence is on the last line there is no next line to ask for; the loop is
    // then skipped and the block gets empty code.
    qsizetype lineStart = line.end < length_ ? lineStartAfter(line.end) : length_;
    while (line.end < length_ && lineStart < length_) {
        const qsizetype lineEnd = scanLineEnd(lineStart);
        const auto [first, width] = measureIndentation(lineStart, lineEnd);
        if (first < lineEnd && width <= 3 && characterAt(first) == fence) {
            const qsizetype closingEnd = runEnd(first, fence, lineEnd);
            qsizetype rest = closingEnd;
            while (rest < lineEnd && indentationWidth(characterAt(rest)) >= 0) {
                ++rest;
            }
            // A closing fence may be longer than the opening one but not shorter, and only
            // indentation characters may follow it. Inside a block opened by four backticks, a
            // line of three is therefore code, and so is a fence line with text after it.
            if (closingEnd - first >= openingLength && rest == lineEnd) {
                appendHead(lineStart);
                appendSlice(params, first, closingEnd);
                // The token ends right after the closing fence characters. Spaces that trail them
                // on that line are outside it and left to the caller.
                append(out, MDTokenKind::codeBlock, index, closingEnd, codeStart, lineStart,
                       std::move(params));
                return closingEnd;
            }
        }
        if (lineEnd >= length_) {
            break;
        }
        lineStart = lineStartAfter(lineEnd);
    }
    // No closing line was found, so the rest of the text is the code. The token is built directly
    // here because false has to be passed as its last argument.
    appendHead(length_);
    out.emplace_back(MDTokenKind::codeBlock, documentRange(index, length_),
                     documentRange(codeStart, length_), std::move(params), QList<MDTableRow>{},
                     false);
    return length_;
}

qsizetype MDMarkdownParser::parseHeading(qsizetype index, const LineBounds& line,
                                         QList<MDToken>& out) {
    // The limit is one more than the deepest heading, just enough to tell seven marks from six.
    // "#######" stops at a length of 7 and is refused, and a very long run costs no more than
    // that.
    const qsizetype end = runEnd(index, u'#', std::min(line.end, index + deepestHeading + 1));
    if (end - index > deepestHeading) {
        return -1;
    }
    // A run of marks that ends the line is a heading with no text, while "#a" is not a heading.
    if (end < line.end && !isSpaceOrTab(characterAt(end))) {
        return -1;
    }
    MDTokenParams params;
    appendSlice(params, index, end);
    // Only the marks belong to the token, and the returned index is right behind them. The space
    // and the heading's text are left for the caller to go on with.
    append(out, MDTokenKind::h, index, end, index, end, std::move(params));
    return end;
}

// Accepts a line made of one repeated character with spaces or tabs anywhere between: "- - -" has
// three markers and passes, "--" has too few, and "-*-" fails at the second character. Which
// characters may serve as a marker is up to the caller.
qsizetype MDMarkdownParser::parseSeparator(qsizetype index, const LineBounds& line,
                                           QList<MDToken>& out) {
    const int marker = characterAt(index);
    int markers = 0;
    for (qsizetype cursor = index; cursor < line.end; ++cursor) {
        const int character = characterAt(cursor);
        if (character == marker) {
            ++markers;
        } else if (!isSpaceOrTab(character)) {
            return -1;
        }
    }
    if (markers < 3) {
        return -1;
    }
    MDTokenParams params;
    appendSlice(params, index, line.end);
    append(out, MDTokenKind::separator, index, line.end, index, line.end, std::move(params));
    return line.end;
}

// Matches a list marker, a box and the space after it. In "- [x] done" the bracket is at 2, boxEnd
// is 5 and the result is 6. parseListMarker would accept the same line and stop at 2, so this
// method has to be tried before it for a checkbox to be found.
qsizetype MDMarkdownParser::parseCheckbox(qsizetype index, const LineBounds& line,
                                          QList<MDToken>& out) {
    qsizetype cursor = index + 1;
    if (cursor >= line.end || !isSpaceOrTab(characterAt(cursor))) {
        return -1;
    }
    cursor = skipSpacesAndTabs(cursor, line.end);
    if (cursor >= line.end || characterAt(cursor) != u'[') {
        return -1;
    }
    const int mark = characterAt(cursor + 1);
    if (cursor + 1 >= line.end || (mark != u' ' && mark != u'x' && mark != u'X')) {
        return -1;
    }
    if (cursor + 2 >= line.end || characterAt(cursor + 2) != u']') {
        return -1;
    }
    const qsizetype boxEnd = cursor + 3;
    // A box that ends the line is refused, as is one with text directly behind it, such as "-
    // [x]done".
    if (boxEnd >= line.end || !isSpaceOrTab(characterAt(boxEnd))) {
        return -1;
    }
    const qsizetype end = skipSpacesAndTabs(boxEnd, line.end);
    MDTokenParams params;
    // The parameter holds the marker and box without the spaces that follow, though the token's
    // range includes them.
    appendSlice(params, index, boxEnd);
    append(out, MDTokenKind::checkbox, index, end, index, end, std::move(params));
    return end;
}

qsizetype MDMarkdownParser::parseListMarker(qsizetype index, const LineBounds& line,
                                            QList<MDToken>& out) {
    const int character = characterAt(index);
    qsizetype markerEnd = -1;
    if (character == u'-' || character == u'*' || character == u'+') {
        markerEnd = index + 1;
    } else {
        qsizetype cursor = index;
        int digits = 0;
        // Digits are read as whole scalars and stepped over with nextIndex, so a digit that takes
        // two UTF-16 units still counts once. The tenth digit refuses the marker outright instead
        // of ending the number.
        while (cursor < line.end && isNumeric(firstScalarAt(cursor))) {
            if (++digits > longestListNumber) {
                return -1;
            }
            cursor = nextIndex(cursor);
        }
        const int delimiter = characterAt(cursor);
        if (digits == 0 || cursor >= line.end || (delimiter != u'.' && delimiter != u')')) {
            return -1;
        }
        markerEnd = cursor + 1;
    }
    // White space must follow the marker. That keeps "1.5" and "-x" from being lists, and also
    // refuses a marker that is the last thing on its line. For "12. x" markerEnd is 3 and the
    // token ends at 4, while the parameter is "12.".
    if (markerEnd >= line.end || !isSpaceOrTab(characterAt(markerEnd))) {
        return -1;
    }
    const qsizetype end = skipSpacesAndTabs(markerEnd, line.end);
    MDTokenParams params;
    appendSlice(params, index, markerEnd);
    append(out, MDTokenKind::list, index, end, index, end, std::move(params));
    return end;
}

// Has no failing path, so the caller must have seen the quote mark at index. The content range
// starts where the token ends and covers the rest of the line, which the caller still has to scan
// because only the mark and its spaces are consumed.
qsizetype MDMarkdownParser::parseBlockquote(qsizetype index, const LineBounds& line,
                                            QList<MDToken>& out) {
    const qsizetype end = skipSpacesAndTabs(index + 1, line.end);
    MDTokenParams params;
    appendSlice(params, index, index + 1);
    append(out, MDTokenKind::blockquote, index, end, end, line.end, std::move(params));
    return end;
}

qsizetype MDMarkdownParser::parseFootnoteDefinition(qsizetype index, const LineBounds& line,
                                                    QList<MDToken>& out) {
    if (characterAt(index + 1) != u'^') {
        return -1;
    }
    const qsizetype identifierStart = index + 2;
    if (identifierStart >= line.end) {
        return -1;
    }
    const qsizetype close = findRun(memory_.bracket, u']', 1, identifierStart, line.end);
    // One comparison covers both a missing bracket, where close is -1, and an empty identifier. In
    // "[^1]: note" close is 3, the colon is at 4 and the token ends at 6, before the note's text.
    // parseFootnoteReference refuses exactly the colon that is required here.
    if (close <= identifierStart || close + 1 >= line.end || characterAt(close + 1) != u':') {
        return -1;
    }
    const qsizetype end = skipSpacesAndTabs(close + 2, line.end);
    MDTokenParams params;
    params.append(MDTokenParams::Word::definition);
    appendSlice(params, identifierStart, close);
    append(out, MDTokenKind::footnote, index, end, identifierStart, close, std::move(params));
    return end;
}

// Turns the result of scanReferenceDefinition into a token with the label and the destination as
// parameters. Text after the destination, such as a title, is neither checked nor consumed.
qsizetype MDMarkdownParser::parseReferenceDefinition(qsizetype index, const LineBounds& line,
                                                     QList<MDToken>& out) {
    const auto definition = scanReferenceDefinition(index, line.end);
    if (!definition) {
        return -1;
    }
    MDTokenParams params;
    appendSlice(params, definition->labelStart, definition->labelEnd);
    appendSlice(params, definition->destination.start, definition->destination.end);
    append(out, MDTokenKind::referenceDefinition, index, definition->end, definition->labelStart,
           definition->labelEnd, std::move(params));
    return definition->end;
}

// Finds the parts of a definition without adding a token, so it can be asked about a line with no
// effect on any output. In "[a]: /u" the label is 1 to 2 and the destination 5 to 7. A label
// starting with "^" is left to the footnotes.
std::optional<MDMarkdownParser::ReferenceDefinition>
MDMarkdownParser::scanReferenceDefinition(qsizetype index, qsizetype lineEnd) {
    const qsizetype labelStart = index + 1;
    if (characterAt(index) != u'[' || labelStart >= length_ || characterAt(labelStart) == u'^' ||
        labelStart >= lineEnd) {
        return std::nullopt;
    }
    const qsizetype close = findRun(memory_.bracket, u']', 1, labelStart, lineEnd);
    if (close <= labelStart || close + 1 >= lineEnd || characterAt(close + 1) != u':') {
        return std::nullopt;
    }
    const auto destination = parseLinkDestination(skipSpacesAndTabs(close + 2, lineEnd), lineEnd);
    if (!destination) {
        return std::nullopt;
    }
    // A label with characters in it may still normalize to nothing. It could not be told apart
    // from other such labels, so it makes no definition.
    if (normalizeReferenceLabel(content().sliced(labelStart, close - labelStart)).isEmpty()) {
        return std::nullopt;
    }
    return ReferenceDefinition{labelStart, close, *destination,
                               skipSpacesAndTabs(destination->after, lineEnd)};
}

std::optional<MDMarkdownParser::Destination> MDMarkdownParser::parseLinkDestination(qsizetype start,
                                                                                    qsizetype end) {
    if (start >= end) {
        return std::nullopt;
    }
    // Angle brackets allow spaces in a destination and are left out of its range; after then
    // points behind the ">". When the brackets are empty or not closed, the code falls through and
    // reads the same characters, "<" included, as a bare destination up to white space.
    if (characterAt(start) == u'<') {
        const qsizetype close = findRun(memory_.angle, u'>', 1, start + 1, end);
        if (close > start + 1) {
            return Destination{start + 1, close, close + 1};
        }
    }
    qsizetype stop = start;
    while (stop < end && !isWhitespaceAt(stop)) {
        stop = nextIndex(stop);
    }
    if (stop == start) {
        return std::nullopt;
    }
    return Destination{start, stop, stop};
}

// MARK: tables

qsizetype MDMarkdownParser::parseTable(qsizetype index, const LineBounds& line,
                                       QList<MDToken>& out) {
    const bool startsWithPipe = characterAt(index) == u'|';
    // Once a start on this line has failed, later starts on it fail at once, without measuring the
    // header again. A start at a pipe neither consults nor updates this record.
    if (!startsWithPipe && memory_.tableFailLineStart == line.start &&
        index > memory_.tableFailIndex) {
        return -1;
    }
    const auto fail = [&] {
        if (!startsWithPipe) {
            memory_.tableFailLineStart = line.start;
            memory_.tableFailIndex = index;
        }
        return qsizetype{-1};
    };
    // Indentation of width 3 or less before a line's first other character.
    const auto tableLineStart = [&](qsizetype start, qsizetype end) -> qsizetype {
        // A blank line gives -1 as well as one indented too far, so either of them ends a table or
        // prevents one.
        const auto [first, width] = measureIndentation(start, end);
        return first >= end || width > 3 ? -1 : first;
    };

    // The cheap tests come first: a line without a pipe, or with no line after it, is dismissed
    // before any cells are counted.
    if (findRun(memory_.pipe, u'|', 1, index, line.end) < 0 || line.end >= length_) {
        return fail();
    }
    const qsizetype delimiterLineStart = lineStartAfter(line.end);
    if (delimiterLineStart >= length_) {
        return fail();
    }
    const qsizetype delimiterLineEnd = scanLineEnd(delimiterLineStart);
    const qsizetype delimiterStart = tableLineStart(delimiterLineStart, delimiterLineEnd);
    if (delimiterStart < 0) {
        return fail();
    }
    qsizetype headerCells = 0;
    forEachTableCell(index, line.end, [&](qsizetype, qsizetype) { ++headerCells; });
    // Outer pipes do not count as separators, so "| a |" has one cell and is refused, while "a |
    // b" has two.
    if (headerCells < 2) {
        return fail();
    }
    qsizetype delimiterCells = 0;
    bool delimiterRow = true;
    forEachTableCell(delimiterStart, delimiterLineEnd, [&](qsizetype from, qsizetype to) {
        ++delimiterCells;
        // An escaped pipe makes no delimiter cell, unescaped or not.
        delimiterRow = delimiterRow && isDelimiterCell(content().sliced(from, to - from));
    });
    // Both rows must have the same number of cells. Counting goes on after a bad delimiter cell,
    // but the row is then refused whatever the count.
    if (delimiterCells != headerCells || !delimiterRow) {
        return fail();
    }
    // Only the bounds of the lines are stored now; TableRows::rows() splits them into cells when
    // asked. The header is first and the delimiter row second, so the body starts at the third
    // span.
    auto rows = std::make_shared<TableRows>(*this);
    rows->spans = {{index, line.end}, {delimiterStart, delimiterLineEnd}};
    qsizetype lastLineEnd = delimiterLineEnd;
    while (lastLineEnd < length_) {
        const qsizetype bodyLineStart = lineStartAfter(lastLineEnd);
        if (bodyLineStart >= length_) {
            break;
        }
        const qsizetype bodyLineEnd = scanLineEnd(bodyLineStart);
        const qsizetype bodyStart = tableLineStart(bodyLineStart, bodyLineEnd);
        // A fresh memo for each body line leaves memory_.pipe as the search of the header line set
        // it.
        SearchMemo bodyPipe;
        if (bodyStart < 0 || findRun(bodyPipe, u'|', 1, bodyStart, bodyLineEnd) < 0) {
            break;
        }
        // Cells of a body row are not counted here, so rows shorter or longer than the header stay
        // in the table.
        rows->spans.emplace_back(bodyStart, bodyLineEnd);
        lastLineEnd = bodyLineEnd;
    }
    // The range starts at the start of the line and not at index, which takes the header's
    // indentation into the table.
    out.append(MDToken(documentRange(line.start, lastLineEnd),
                       std::make_shared<const MDTokenTable>(std::move(rows))));
    return lastLineEnd;
}

// Collects the parser state that rows() puts into a new parser later. The map comes from the
// owning pointer, which keeps it alive for the plain pointer that rows() hands on.
MDMarkdownParser::TableRows::TableRows(const MDMarkdownParser& parser)
    : text(parser.text_)
    , base(parser.base_)
    , length(parser.length_)
    , map(parser.mapOwner_)
    , mapBase(parser.mapBase_)
    , utf16Offset(parser.utf16Offset_) {}

QList<MDTableRow> MDMarkdownParser::TableRows::rows() const {
    MDMarkdownParser view;
    view.text_ = text;
    view.base_ = base;
    view.length_ = length;
    if (map) {
        view.map_ = map.get();
    }
    view.mapBase_ = mapBase;
    view.utf16Offset_ = utf16Offset;
    // It takes no arguments and so depends on the fields set above; the cells can be read only
    // after this call.
    view.initialize();
    QList<MDTableRow> rows;
    rows.reserve(qsizetype(spans.size()));
    for (const auto& [start, end] : spans) {
        rows.append(view.tableCells(start, end));
    }
    return rows;
}

// Calls visit with the bounds of each cell, untrimmed. "| a | b |" loses its outer pipes and
// yields 1 to 4 and 5 to 8. A range that is empty still yields one empty cell, and one with end
// before start yields none.
template <typename Visit>
void MDMarkdownParser::forEachTableCell(qsizetype start, qsizetype end, Visit visit) const {
    if (end < start) {
        return;
    }
    if (start < end && characterAt(start) == u'|') {
        ++start;
    }
    if (start < end) {
        const qsizetype last = previousIndex(end);
        if (characterAt(last) == u'|') {
            if (last == start) {
                // The row was "||": the first pipe is gone already and the last one is all that
                // remains, which leaves a single empty cell.
                end = start;
            } else if (characterAt(previousIndex(last)) != u'\\') {
                end = last;
            }
        }
    }
    qsizetype cellStart = start;
    for (qsizetype cursor = start; cursor < end; cursor = nextIndex(cursor)) {
        // A backslash right before a pipe keeps it inside the cell. Looking back only when cursor
        // is past cellStart keeps the test from reading a character outside the current cell.
        if (characterAt(cursor) == u'|' &&
            !(cursor > cellStart && characterAt(previousIndex(cursor)) == u'\\')) {
            visit(cellStart, cursor);
            cellStart = cursor + 1;
        }
    }
    visit(cellStart, end);
}

QList<MDTableCell> MDMarkdownParser::tableCells(qsizetype start, qsizetype end) const {
    QList<MDTableCell> cells;
    if (end >= start) {
        // One cell per pipe at most, and the last one: one allocation per row.
        cells.reserve(std::count(data_ + start, data_ + end, u'|') + 1);
    }
    forEachTableCell(start, end, [&](qsizetype from, qsizetype to) {
        QString text = content().sliced(from, to - from).trimmed().toString();
        // The text is trimmed and loses the backslashes of escaped pipes, while the range beside
        // it covers the cell as written. Their lengths can differ, so offsets in the text do not
        // map straight onto the document.
        text.replace(u"\\|"_s, u"|"_s);
        cells.append(MDTableCell{std::move(text), documentRange(from, to)});
    });
    return cells;
}

bool MDMarkdownParser::isDelimiterCell(QStringView content) {
    QStringView cell = content.trimmed();
    if (cell.isEmpty()) {
        return false;
    }
    // One colon at either end is dropped before the hyphens are counted: ":---:" leaves three and
    // passes, ":--" leaves two and fails.
    if (cell.startsWith(u':')) {
        cell = cell.sliced(1);
    }
    if (cell.endsWith(u':')) {
        cell.chop(1);
    }
    return cell.size() >= 3 && std::ranges::all_of(cell, [](QChar unit) { return unit == u'-'; });
}

} // namespace quillmar
