// The constructs of MDMarkdownParser that may start at any character of a
// line: code spans, emphasis and strikethrough, links and images (inline and
// reference forms), file links, footnote references, autolinks, HTML, and
// subscript and superscript pairs. None crosses a line except the HTML
// comment; a closing delimiter is the first suitable one on the line.

#include "markdown/MDMarkdownParser.h"
#include "markdown/MarkdownCharacters.h"

namespace quillmar {

using namespace markdown;
using namespace Qt::StringLiterals;

// Looks up both ends in the table of backtick runs instead of scanning. The opener may start
// inside a run: in "``a`" nothing closes the two backticks at 0, but a call with index 1 has an
// opening length of 1 and closes at 3.
qsizetype MDMarkdownParser::parseCodeInline(qsizetype index, const LineBounds& line,
                                            QList<MDToken>& out) {
    const BacktickRuns& runs = backtickRuns(line);
    // The run from index ends where the maximal run holding index ends.
    const auto holder = std::ranges::upper_bound(
        runs.byStart, index, {},
        [](const std::pair<qsizetype, qsizetype>& run) { return run.first; });
    // Every run starts after index, so there is no backtick here to open a span.
    if (holder == runs.byStart.begin()) {
        return -1;
    }
    const qsizetype contentStart = std::prev(holder)->second;
    const qsizetype openingLength = contentStart - index;
    // A length of zero or less means that the nearest earlier run ended before index. A run that
    // reaches the end of the line has nothing after it to close it.
    if (contentStart >= line.end || openingLength <= 0) {
        return -1;
    }
    // The pairs are ordered by length and then by start, so this finds the first run of the
    // opener's length at or after the content. If no such run is left, the result is a longer run
    // or the end, which the next test refuses. Runs of another length are skipped and become part
    // of the code.
    const auto closing =
        std::ranges::lower_bound(runs.byLength, std::pair{openingLength, contentStart});
    if (closing == runs.byLength.end() || closing->first != openingLength) {
        return -1;
    }
    const qsizetype closeStart = closing->second;
    MDTokenParams params;
    appendSlice(params, contentStart, closeStart);
    appendSlice(params, index, contentStart);
    append(out, MDTokenKind::codeInline, index, closeStart + openingLength, contentStart,
           closeStart, std::move(params));
    return closeStart + openingLength;
}

// The maximal backtick runs of a line, found once per line so that a line of
// many backticks is not measured again for every opener.
const MDMarkdownParser::BacktickRuns& MDMarkdownParser::backtickRuns(const LineBounds& line) {
    // Only the latest line is kept. The reference returned points into memory_, so its contents
    // change when another line is asked for.
    if (memory_.backtickRuns.lineStart == line.start) {
        return memory_.backtickRuns;
    }
    memory_.backtickRuns.lineStart = line.start;
    memory_.backtickRuns.byStart.clear();
    memory_.backtickRuns.byLength.clear();
    qsizetype cursor = line.start;
    while (cursor < line.end) {
        cursor = std::find(data_ + cursor, data_ + line.end, u'`') - data_;
        if (cursor >= line.end) {
            break;
        }
        // std::find compares single code units, so a hit must first be confirmed as a whole
        // character before it can begin a run.
        if (!startsCharacter(cursor) || characterAt(cursor) != u'`') {
            ++cursor;
            continue;
        }
        const qsizetype end = runEnd(cursor, u'`', line.end);
        memory_.backtickRuns.byStart.emplace_back(cursor, end);
        memory_.backtickRuns.byLength.emplace_back(end - cursor, cursor);
        // Going on from the end of the run keeps the runs apart and byStart in ascending order,
        // which the binary search in parseCodeInline relies on.
        cursor = end;
    }
    std::ranges::sort(memory_.backtickRuns.byLength);
    return memory_.backtickRuns;
}

// The two characters after index decide between three, two and one delimiters. In "**a*" the first
// call looks for a closing pair and fails; a call at the next character sees a single delimiter
// and finds the italic span from 1 to 4.
qsizetype MDMarkdownParser::parseEmphasis(qsizetype index, char16_t delimiter,
                                          const LineBounds& line, QList<MDToken>& out) {
    // No shorter form is tried when a longer one fails here; the scan tries
    // the next character, where a shorter one may match.
    if (characterAt(index + 1) == delimiter && characterAt(index + 2) == delimiter) {
        return parseDelimited(index, delimiter, 3, MDTokenKind::boldItalic, line, out);
    }
    if (characterAt(index + 1) == delimiter) {
        return parseDelimited(index, delimiter, 2, MDTokenKind::bold, line, out);
    }
    return parseDelimited(index, delimiter, 1, MDTokenKind::italic, line, out);
}

// A span opened by count delimiters at index and closed by the first run of
// count delimiters on the line; bold and bold-italic spans are followed by the
// tokens of their text.
qsizetype MDMarkdownParser::parseDelimited(qsizetype index, char16_t delimiter, int count,
                                           MDTokenKind kind, const LineBounds& line,
                                           QList<MDToken>& out) {
    // With the limit at index + count, this confirms that the full opener is there without
    // measuring a longer run.
    if (runEnd(index, delimiter, index + count) != index + count) {
        return -1;
    }
    const qsizetype contentStart = index + count;
    if (contentStart >= line.end) {
        return -1;
    }
    // Each combination of delimiter and count has its own memo, since a search for one delimiter
    // says nothing about where a pair of them is.
    const qsizetype close =
        findRun(delimiterMemo(delimiter, count), delimiter, count, contentStart, line.end);
    if (close < 0) {
        return -1;
    }
    MDTokenParams params;
    appendSlice(params, contentStart, close);
    append(out, kind, index, close + count, contentStart, close, std::move(params));
    // The enclosing span is already in out, so the nested tokens come after it and lie within its
    // range. Readers of out must therefore not expect the ranges to be disjoint. The other kinds
    // keep their content as plain text.
    if (kind == MDTokenKind::bold || kind == MDTokenKind::boldItalic) {
        appendNestedTokens(contentStart, close, out);
    }
    return close + count;
}

qsizetype MDMarkdownParser::parseLink(qsizetype index, bool isImage, const LineBounds& line,
                                      QList<MDToken>& out) {
    // An image starts at its exclamation mark, one character before the bracket. From here on both
    // kinds share the same path, and index still marks where the token begins.
    const qsizetype bracket = isImage ? index + 1 : index;
    if (characterAt(bracket) != u'[') {
        return -1;
    }
    const qsizetype textStart = bracket + 1;
    if (textStart >= line.end) {
        return -1;
    }
    // The first closing bracket ends the text, with no balancing of nested ones: the text of
    // "[a[b](u)" is "a[b".
    const qsizetype textEnd = findRun(memory_.bracket, u']', 1, textStart, line.end);
    if (textEnd < 0) {
        return -1;
    }
    const qsizetype parenthesis = textEnd + 1;
    if (parenthesis < line.end && characterAt(parenthesis) == u'(' && parenthesis + 1 < line.end) {
        const qsizetype urlStart = parenthesis + 1;
        const qsizetype urlEnd = findRun(memory_.parenthesis, u')', 1, urlStart, line.end);
        if (urlEnd >= 0) {
            // An empty target refuses a link but not an image, so "![a]()" gives an image with an
            // empty URL. The link fails for good here, without a try at the reference form.
            if (!isImage && urlEnd == urlStart) {
                return -1;
            }
            MDTokenParams params;
            appendSlice(params, textStart, textEnd);
            appendSlice(params, urlStart, urlEnd);
            append(out, isImage ? MDTokenKind::image : MDTokenKind::link, index, urlEnd + 1,
                   textStart, textEnd, std::move(params));
            return urlEnd + 1;
        }
    }
    // Reached when no parenthesis follows the text or when it is not closed on this line. "[a](b"
    // can then still be a reference to the label "a", with "(b" left outside the token.
    return parseReferenceLink(index, textStart, textEnd, isImage, line, out);
}

// Handles three forms: "[text][id]", "[text][]" and "[text]". The last two use the text itself as
// the label, which is why the identifier starts out as the text's range.
qsizetype MDMarkdownParser::parseReferenceLink(qsizetype index, qsizetype textStart,
                                               qsizetype textEnd, bool isImage,
                                               const LineBounds& line, QList<MDToken>& out) {
    const qsizetype after = textEnd + 1;
    qsizetype identifierStart = textStart;
    qsizetype identifierEnd = textEnd;
    qsizetype end = after;
    if (after < line.end && characterAt(after) == u'[') {
        const qsizetype start = after + 1;
        // An opening bracket that is the last character of the line, or is not closed, refuses the
        // whole link. It does not fall back to the form with the text alone.
        if (start >= line.end) {
            return -1;
        }
        // A memo of its own: this search runs ahead of the link-text search
        // that later openers repeat.
        const qsizetype close = findRun(memory_.identifierBracket, u']', 1, start, line.end);
        if (close < 0) {
            return -1;
        }
        // Empty second brackets leave the text as the label but still belong to the token, because
        // end moves past them in either case.
        if (close > start) {
            identifierStart = start;
            identifierEnd = close;
        }
        end = close + 1;
    }
    if (identifierStart < identifierEnd && characterAt(identifierStart) == u'^') {
        return -1;
    }
    const std::optional<QString> url = referenceURL(identifierStart, identifierEnd);
    // A label with no URL, or with an empty one, makes no link, so ordinary text in brackets stays
    // text.
    if (!url || url->isEmpty()) {
        return -1;
    }
    MDTokenParams params;
    // Text and URL come first, as in the inline form, so both can be read at the same positions.
    // The word and the identifier after them mark the reference form. The URL is added as a string
    // because it is not part of this link's own characters.
    appendSlice(params, textStart, textEnd);
    params.append(*url);
    params.append(MDTokenParams::Word::reference);
    appendSlice(params, identifierStart, identifierEnd);
    append(out, isImage ? MDTokenKind::image : MDTokenKind::link, index, end, textStart, textEnd,
           std::move(params));
    return end;
}

// In "[[a]]" the content is 2 to 3 and the result is 5. A single closing bracket does not end the
// name, since the search is for two together.
qsizetype MDMarkdownParser::parseFileLink(qsizetype index, const LineBounds& line,
                                          QList<MDToken>& out) {
    if (characterAt(index + 1) != u'[') {
        return -1;
    }
    const qsizetype innerStart = index + 2;
    if (innerStart >= line.end) {
        return -1;
    }
    const qsizetype close = findRun(memory_.bracketPair, u']', 2, innerStart, line.end);
    // Refuses a missing close, an empty name and a name of white space only. Trimming serves just
    // this test; the parameter keeps the spaces as written.
    if (close <= innerStart ||
        content().sliced(innerStart, close - innerStart).trimmed().isEmpty()) {
        return -1;
    }
    MDTokenParams params;
    appendSlice(params, innerStart, close);
    append(out, MDTokenKind::file, index, close + 2, innerStart, close, std::move(params));
    return close + 2;
}

qsizetype MDMarkdownParser::parseFootnoteReference(qsizetype index, const LineBounds& line,
                                                   QList<MDToken>& out) {
    if (characterAt(index + 1) != u'^') {
        return -1;
    }
    const qsizetype identifierStart = index + 2;
    if (identifierStart >= line.end) {
        return -1;
    }
    const qsizetype close = findRun(memory_.bracket, u']', 1, identifierStart, line.end);
    if (close <= identifierStart) {
        return -1;
    }
    // A colon after the bracket makes this a definition, so no reference is given. The test does
    // not depend on the position in the line and also applies in the middle of a sentence.
    if (close + 1 < line.end && characterAt(close + 1) == u':') {
        return -1;
    }
    MDTokenParams params;
    params.append(MDTokenParams::Word::reference);
    appendSlice(params, identifierStart, close);
    append(out, MDTokenKind::footnote, index, close + 1, identifierStart, close, std::move(params));
    return close + 1;
}

qsizetype MDMarkdownParser::parseAngleAutoLink(qsizetype index, const LineBounds& line,
                                               QList<MDToken>& out) {
    const qsizetype contentStart = index + 1;
    if (contentStart >= line.end) {
        return -1;
    }
    // The first ">" on the line ends the link, and spaces before it are allowed. This memo is
    // shared with the HTML methods, which look for the same character.
    const qsizetype close = findRun(memory_.angle, u'>', 1, contentStart, line.end);
    if (close < 0) {
        return -1;
    }
    // The schemes hold no ">", so a match lies wholly before the close.
    if (!matchesLowercased("http://"_L1, contentStart) &&
        !matchesLowercased("https://"_L1, contentStart) &&
        !matchesLowercased("ftp://"_L1, contentStart) &&
        !matchesLowercased("mailto:"_L1, contentStart)) {
        return -1;
    }
    // The address is added twice and followed by a word for the form, the same layout that
    // parseBareAutoLink uses. Only the token's range takes in the angle brackets.
    MDTokenParams params;
    appendSlice(params, contentStart, close);
    appendSlice(params, contentStart, close);
    params.append(MDTokenParams::Word::angle);
    append(out, MDTokenKind::autoLink, index, close + 1, contentStart, close, std::move(params));
    return close + 1;
}

qsizetype MDMarkdownParser::parseBareAutoLink(qsizetype index, QList<MDToken>& out) {
    if (index > 0) {
        const qsizetype before = previousIndex(index);
        const int character = characterAt(before);
        if (!isWhitespaceAt(before) && character != u'(' && character != u'[' &&
            character != u'<') {
            return -1;
        }
    }
    if (!matchesLowercased("http://"_L1, index) && !matchesLowercased("https://"_L1, index)) {
        return -1;
    }
    qsizetype end = index;
    while (end < length_) {
        const int character = characterAt(end);
        if (isWhitespaceAt(end) || character == u'<' || character == u'>' || character == u')' ||
            character == u']') {
            break;
        }
        end = nextIndex(end);
    }
    while (end > index) {
        const int last = characterAt(previousIndex(end));
        if (last != u'.' && last != u',' && last != u'!' && last != u'?' && last != u';' &&
            last != u':') {
            break;
        }
        end = previousIndex(end);
    }
    if (end == index) {
        return -1;
    }
    MDTokenParams params;
    appendSlice(params, index, end);
    appendSlice(params, index, end);
    params.append(MDTokenParams::Word::bare);
    append(out, MDTokenKind::autoLink, index, end, index, end, std::move(params));
    return end;
}

// The order of the attempts matters: comments, then subscript and superscript pairs, then
// declarations and tags. Each later form would also accept the opening of an earlier one and end
// at its first ">".
qsizetype MDMarkdownParser::parseHTML(qsizetype index, const LineBounds& line,
                                      QList<MDToken>& out) {
    if (index + 1 >= length_) {
        return -1;
    }
    // The content range is the whole token and the only parameter is its flavour, so the markup
    // itself has to be read through the range.
    const auto appendHTML = [&](qsizetype end, MDTokenParams::Word flavour) {
        MDTokenParams params;
        params.append(flavour);
        append(out, MDTokenKind::html, index, end, index, end, std::move(params));
        return end;
    };
    if (matchesLowercased("<!--"_L1, index)) {
        // The one construct that crosses lines: it ends at the first "-->",
        // which may overlap the opening.
        const qsizetype close = findLowercased(memory_.commentEnd, "-->"_L1, index + 1, length_);
        // In "<!-->" the end mark is found two characters after index, so the token is these five
        // characters. A comment without an end fails here and is not tried as a declaration.
        return close < 0 ? -1 : appendHTML(close + 3, MDTokenParams::Word::comment);
    }
    // A pair that lacks its closing tag or its content returns -1, and its opening tag can still
    // become an ordinary tag below.
    const qsizetype scriptEnd = parseScriptTag(index, line, out);
    if (scriptEnd >= 0) {
        return scriptEnd;
    }
    const qsizetype close = findRun(memory_.angle, u'>', 1, index + 1, line.end);
    if (close < 0) {
        return -1;
    }
    const int second = characterAt(index + 1);
    if (second == u'!' || second == u'?') {
        return appendHTML(close + 1, MDTokenParams::Word::declaration);
    }
    // The name starts after the slash in a closing tag. Its first character must be an ASCII
    // letter before the ">", which refuses "</>" and comparisons such as "a < b > c". What follows
    // that letter is not checked.
    qsizetype name = index + 1;
    if (second == u'/') {
        name = index + 2;
        if (name >= length_) {
            return -1;
        }
    }
    const char32_t first = firstScalarAt(name);
    const bool letter = (first >= u'A' && first <= u'Z') || (first >= u'a' && first <= u'z');
    if (name >= close || !letter) {
        return -1;
    }
    return appendHTML(close + 1, MDTokenParams::Word::tag);
}

// Matches an opening tag, its content and its closing tag as one token. For "<sub>2</sub>" the
// content is 5 to 6 and the end is 12. Content is kept as plain text, with no nested tokens added.
qsizetype MDMarkdownParser::parseScriptTag(qsizetype index, const LineBounds& line,
                                           QList<MDToken>& out) {
    struct Script {
        QLatin1StringView name;
        MDTokenParams::Word word;
        QLatin1StringView closingTag;
        MDTokenKind kind;
        SearchMemo* memo;
    };
    // Each closing tag has a memo of its own in memory_, reached by pointer so that it outlasts
    // this table, which is built anew on each call.
    const Script scripts[] = {
        {"sub"_L1, MDTokenParams::Word::sub, "</sub>"_L1, MDTokenKind::subscriptText,
         &memory_.subscriptEnd},
        {"sup"_L1, MDTokenParams::Word::sup, "</sup>"_L1, MDTokenKind::superscriptText,
         &memory_.superscriptEnd},
    };
    for (const Script& script : scripts) {
        // The name must be followed by ">" or white space. "<sub class=x>" passes, while
        // "<subject>" is left to the tag branch of parseHTML.
        const qsizetype afterName = index + 1 + script.name.size();
        if (!matchesLowercased(script.name, index + 1) || afterName >= line.end ||
            (characterAt(afterName) != u'>' && !isWhitespaceAt(afterName))) {
            continue;
        }
        const qsizetype openingClose = findRun(memory_.angle, u'>', 1, afterName, line.end);
        if (openingClose < 0) {
            continue;
        }
        const qsizetype contentStart = openingClose + 1;
        if (contentStart >= line.end) {
            continue;
        }
        // The first closing tag ends the content, even if another opening tag of the same name
        // comes before it.
        const qsizetype closingStart =
            findLowercased(*script.memo, script.closingTag, contentStart, line.end);
        // Covers both a closing tag that was not found, where the result is -1, and an empty pair
        // such as "<sub></sub>".
        if (closingStart <= contentStart) {
            continue;
        }
        const qsizetype end = closingStart + script.closingTag.size();
        MDTokenParams params;
        appendSlice(params, contentStart, closingStart);
        params.append(script.word);
        // Both tags are kept as written, with their attributes and letter case, so the source can
        // be put together again from the parameters.
        appendSlice(params, index, contentStart);
        appendSlice(params, closingStart, end);
        append(out, script.kind, index, end, contentStart, closingStart, std::move(params));
        return end;
    }
    return -1;
}

} // namespace quillmar
