#include "markdown/MDMarkdownParser.h"

#include "markdown/MarkdownCharacters.h"
#include "platform/core/HugePages.h"

#include <algorithm>

namespace quillmar {

using namespace markdown;

namespace {

// tokenizeAll() reserves room for one token per this many units.
constexpr qsizetype unitsPerReservedToken = 16;
// The line cache keeps at least this many of the lines found last: a scan
// moves forward, and a cache of every line of a long note would cost more
// memory than its tokens. An earlier line is scanned for again.
constexpr std::size_t cachedLineWindow = 4096;

} // namespace

MDMarkdownParser::MDMarkdownParser() {
    static const CharacterMap noCharacters;
    map_ = &noCharacters;
    initialize();
}

void MDMarkdownParser::setContent(const QString& content) {
    text_ = content;
    source_ = MDTokenParams::Source(content);
    base_ = 0;
    length_ = content.size();
    mapOwner_ = std::make_shared<const CharacterMap>(content);
    map_ = mapOwner_.get();
    mapBase_ = 0;
    initialize();
}

void MDMarkdownParser::initialize() {
    data_ = reinterpret_cast<const char16_t*>(text_.constData()) + base_;
    resetCaches();
}

std::optional<qsizetype> MDMarkdownParser::position() const {
    return position_ < 0 ? std::nullopt : std::optional<qsizetype>(position_);
}

void MDMarkdownParser::setPosition(std::optional<qsizetype> position) {
    position_ = position ? std::clamp<qsizetype>(*position, 0, length_) : -1;
}

void MDMarkdownParser::resetCaches() {
    position_ = -1;
    lines_.clear();
    cachedLineIndex_ = -1;
    referenceURLs_.reset();
    longestReferenceLabel_ = -1;
    memory_ = ScanMemory{};
}

// MARK: characters

qsizetype MDMarkdownParser::previousIndex(qsizetype index) const {
    if (index <= 0) {
        return 0;
    }
    --index;
    while (index > 0 && !startsCharacter(index)) {
        --index;
    }
    return index;
}

char32_t MDMarkdownParser::firstScalarAt(qsizetype index) const {
    const char16_t first = unit(index);
    if (QChar::isHighSurrogate(first) && index + 1 < length_ &&
        QChar::isLowSurrogate(unit(index + 1))) {
        return QChar::surrogateToUcs4(first, unit(index + 1));
    }
    return first;
}

bool MDMarkdownParser::isWhitespaceAt(qsizetype index) const {
    return index < length_ && isWhitespace(unit(index));
}

bool MDMarkdownParser::matchesLowercased(QLatin1StringView lowercase, qsizetype index) const {
    for (const char expected : lowercase) {
        const int character = characterAt(index);
        // U+0130 lower-cases to two code points, so it never equals one.
        if (character < 0 || character == 0x130 ||
            QChar::toLower(static_cast<char32_t>(character)) != static_cast<char32_t>(expected)) {
            return false;
        }
        ++index;
    }
    return true;
}

qsizetype MDMarkdownParser::runEnd(qsizetype index, char16_t character, qsizetype limit) const {
    while (index < limit && characterAt(index) == character) {
        ++index;
    }
    return index;
}

qsizetype MDMarkdownParser::skipSpacesAndTabs(qsizetype index, qsizetype limit) const {
    while (index < limit && isSpaceOrTab(characterAt(index))) {
        ++index;
    }
    return index;
}

qsizetype MDMarkdownParser::scanLineEnd(qsizetype start) const {
    const char16_t* found = std::find_if(data_ + start, data_ + length_,
                                         [](char16_t unit) { return isLineBreak(unit); });
    return found - data_;
}

qsizetype MDMarkdownParser::lineStartAfter(qsizetype lineEnd) const {
    return nextIndex(lineEnd);
}

std::pair<qsizetype, int> MDMarkdownParser::measureIndentation(qsizetype start,
                                                               qsizetype end) const {
    int width = 0;
    qsizetype index = start;
    while (index < end && width <= 3) {
        const int step = indentationWidth(characterAt(index));
        if (step < 0) {
            break;
        }
        width += step;
        ++index;
    }
    return {index, width};
}

// MARK: searches

qsizetype MDMarkdownParser::findRun(SearchMemo& memo, char16_t character, int count, qsizetype from,
                                    qsizetype limit) const {
    if (memo.limit == limit && memo.from >= 0 && memo.from <= from &&
        from <= (memo.found < 0 ? limit : memo.found)) {
        return memo.found;
    }
    qsizetype found = -1;
    qsizetype index = from;
    while (index < limit) {
        const char16_t* hit = std::find(data_ + index, data_ + limit, character);
        index = hit - data_;
        if (index >= limit) {
            break;
        }
        if (!startsCharacter(index)) {
            ++index;
            continue;
        }
        const qsizetype end = runEnd(index, character, std::min(limit, index + count));
        if (end - index == count) {
            found = index;
            break;
        }
        // The run from index is too short: no position inside it can match.
        index = end > index ? end : index + 1;
    }
    memo = SearchMemo{from, limit, found};
    return found;
}

qsizetype MDMarkdownParser::findLowercased(SearchMemo& memo, QLatin1StringView lowercase,
                                           qsizetype from, qsizetype limit) const {
    if (memo.limit == limit && memo.from >= 0 && memo.from <= from &&
        from <= (memo.found < 0 ? limit : memo.found)) {
        return memo.found;
    }
    // The patterns searched for start with a character that has no case
    // ("<", "-"), so the first unit can be searched for as it is.
    const char16_t first = static_cast<char16_t>(lowercase.front().unicode());
    const qsizetype patternLength = lowercase.size();
    qsizetype found = -1;
    for (qsizetype index = from; index + patternLength <= limit; ++index) {
        index = std::find(data_ + index, data_ + limit, first) - data_;
        if (index + patternLength > limit) {
            break;
        }
        if (startsCharacter(index) && matchesLowercased(lowercase, index)) {
            found = index;
            break;
        }
    }
    memo = SearchMemo{from, limit, found};
    return found;
}

MDMarkdownParser::SearchMemo& MDMarkdownParser::delimiterMemo(char16_t delimiter, int count) {
    const int row = delimiter == u'*' ? 0 : (delimiter == u'_' ? 1 : 2);
    return memory_.delimiters[row][count - 1];
}

// MARK: lines

MDMarkdownParser::LineBounds MDMarkdownParser::lineBounds(qsizetype index) {
    if (cachedLineIndex_ >= 0) {
        const LineBounds& line = lines_[static_cast<std::size_t>(cachedLineIndex_)];
        if (line.start <= index && index <= line.end) {
            return line;
        }
    }
    if (!lines_.empty() && index < lines_.front().start) {
        return scanLineBounds(index);
    }
    if (!lines_.empty() && index <= lines_.back().end) {
        const auto found = std::lower_bound(
            lines_.begin(), lines_.end(), index,
            [](const LineBounds& line, qsizetype value) { return line.end < value; });
        cachedLineIndex_ = found - lines_.begin();
        return *found;
    }
    if (lines_.size() >= 2 * cachedLineWindow) {
        lines_.erase(lines_.begin(), lines_.end() - cachedLineWindow);
    }
    qsizetype start = lines_.empty() ? 0 : lineStartAfter(lines_.back().end);
    while (true) {
        const LineBounds line{start, scanLineEnd(start)};
        lines_.push_back(line);
        if (line.end >= index || line.end >= length_) {
            cachedLineIndex_ = static_cast<qsizetype>(lines_.size()) - 1;
            return line;
        }
        start = lineStartAfter(line.end);
    }
}

MDMarkdownParser::LineBounds MDMarkdownParser::scanLineBounds(qsizetype index) const {
    qsizetype start = std::clamp<qsizetype>(index, 0, length_);
    while (start > 0) {
        const qsizetype before = previousIndex(start);
        if (isLineBreak(unit(before))) {
            break;
        }
        start = before;
    }
    return {start, scanLineEnd(start)};
}

// MARK: scanning

// Whether only indentation of width 3 or less stands between the start of the
// line and index. Equivalent to walking back from index, but computed once
// per line, so a long run of zero-width indentation is not walked again for
// every character in it.
bool MDMarkdownParser::passesLineStartGate(qsizetype index, const LineBounds& line) {
    if (memory_.gateLineStart != line.start) {
        int width = 0;
        qsizetype end = line.start;
        while (end < line.end) {
            const int step = indentationWidth(characterAt(end));
            if (step < 0 || width + step > 3) {
                break;
            }
            width += step;
            ++end;
        }
        memory_.gateLineStart = line.start;
        memory_.gateEnd = end;
    }
    return index <= memory_.gateEnd;
}

qsizetype MDMarkdownParser::parseBlockInto(qsizetype index, QList<MDToken>& out) {
    const LineBounds line = lineBounds(index);
    if (canStartBlock(index) && passesLineStartGate(index, line)) {
        const qsizetype end = parseBlockConstruct(index, line, out);
        if (end >= 0) {
            return end;
        }
    }
    return parseInline(index, line, out);
}

qsizetype MDMarkdownParser::parseBlockConstruct(qsizetype index, const LineBounds& line,
                                                QList<MDToken>& out) {
    qsizetype end = -1;
    switch (characterAt(index)) {
    case u'`':
    case u'~':
        end = parseCodeBlock(index, line, out);
        break;
    case u'#':
        end = parseHeading(index, line, out);
        break;
    case u'-':
    case u'*':
        end = parseSeparator(index, line, out);
        if (end < 0) {
            end = parseCheckbox(index, line, out);
        }
        if (end < 0) {
            end = parseListMarker(index, line, out);
        }
        break;
    case u'_':
        end = parseSeparator(index, line, out);
        break;
    case u'+':
        end = parseCheckbox(index, line, out);
        if (end < 0) {
            end = parseListMarker(index, line, out);
        }
        break;
    case u'>':
        end = parseBlockquote(index, line, out);
        break;
    case u'[':
        end = parseFootnoteDefinition(index, line, out);
        if (end < 0) {
            end = parseReferenceDefinition(index, line, out);
        }
        break;
    case u'<': {
        // An autolink here is left to the inline step, which tries it first.
        QList<MDToken> autoLink;
        if (parseAngleAutoLink(index, line, autoLink) < 0) {
            end = parseHTML(index, line, out);
        }
        break;
    }
    default:
        end = parseListMarker(index, line, out);
        break;
    }
    return end >= 0 ? end : parseTable(index, line, out);
}

qsizetype MDMarkdownParser::parseInline(qsizetype index, const LineBounds& line,
                                        QList<MDToken>& out) {
    const int character = characterAt(index);
    switch (character) {
    case u'`':
        return parseCodeInline(index, line, out);
    case u'*':
    case u'_':
        return parseEmphasis(index, static_cast<char16_t>(character), line, out);
    case u'~':
        return parseDelimited(index, u'~', 2, MDTokenKind::strikeThrough, line, out);
    case u'[': {
        qsizetype end = parseFileLink(index, line, out);
        if (end < 0) {
            end = parseFootnoteReference(index, line, out);
        }
        return end >= 0 ? end : parseLink(index, false, line, out);
    }
    case u'!':
        return parseLink(index, true, line, out);
    case u'<': {
        const qsizetype end = parseAngleAutoLink(index, line, out);
        return end >= 0 ? end : parseHTML(index, line, out);
    }
    case u'h':
    case u'H':
        return parseBareAutoLink(index, out);
    default:
        return -1;
    }
}

std::optional<MDMarkdownParser::BlockMatch> MDMarkdownParser::parseBlock(qsizetype index) {
    if (index < 0 || index >= length_) {
        return std::nullopt;
    }
    BlockMatch match;
    match.end = parseBlockInto(index, match.tokens);
    if (match.end < 0) {
        return std::nullopt;
    }
    return match;
}

std::optional<MDMarkdownParser::Block> MDMarkdownParser::parseNextBlock(qsizetype limit,
                                                                        bool toEnd) {
    QList<MDToken> tokens;
    const std::optional<Range> range = parseNextBlockInto(limit, toEnd, tokens);
    if (!range) {
        return std::nullopt;
    }
    return Block{std::move(tokens), *range};
}

std::optional<Range> MDMarkdownParser::parseNextBlockInto(qsizetype limit, bool toEnd,
                                                          QList<MDToken>& tokens) {
    if (length_ == 0) {
        return std::nullopt;
    }
    qsizetype candidate = position_ < 0 ? 0 : nextIndex(position_);
    if (candidate >= length_) {
        return std::nullopt;
    }
    const qsizetype bound = toEnd ? length_ : std::clamp<qsizetype>(limit, 0, length_);
    const qsizetype first = tokens.size();
    while (candidate < bound) {
        position_ = candidate;
        if (mayStartAt(candidate)) {
            const qsizetype end = parseBlockInto(candidate, tokens);
            if (end >= 0) {
                position_ = end > 0 ? previousIndex(end) : -1;
                return blockRange(
                    std::span<const MDToken>(tokens.constData() + first, tokens.size() - first),
                    candidate, end);
            }
        }
        candidate = nextIndex(candidate);
    }
    return std::nullopt;
}

QList<MDToken> MDMarkdownParser::tokenizeAll() {
    // Fresh pages are what a long note's tokenization pays for most: each is
    // faulted in and cleared, and a list of a text dense with tokens is many
    // times the text's size. The last list's memory is kept for the next
    // build once its caller no longer holds it (a list that large is mapped
    // afresh by every allocation, and unmapped when freed).
    if (allTokens_.isDetached()) {
        allTokens_.clear();
    } else {
        allTokens_ = {};
    }
    // Notes hold about one token per 20 units; room that stays unused costs
    // address space only.
    const qsizetype estimate = length_ / unitsPerReservedToken + 1;
    if (allTokens_.capacity() < estimate) {
        allTokens_ = {};
        reserveWithHugePages(allTokens_, estimate);
    }
    tokenizeInto(allTokens_);
    return allTokens_;
}

void MDMarkdownParser::tokenizeInto(QList<MDToken>& tokens) {
    qsizetype candidate = 0;
    qsizetype lastTried = -1;
    while (candidate < length_) {
        lastTried = candidate;
        if (mayStartAt(candidate)) {
            const qsizetype capacity = tokens.capacity();
            const qsizetype end = parseBlockInto(candidate, tokens);
            if (tokens.capacity() != capacity) {
                // The list outgrew its room: the rest of the larger buffer
                // is faulted in as the scan fills it.
                adviseHugePages(tokens.data(), std::size_t(tokens.capacity()) * sizeof(MDToken));
            }
            if (end >= 0) {
                lastTried = previousIndex(end);
                candidate = end;
                continue;
            }
        }
        candidate = nextIndex(candidate);
    }
    position_ = lastTried;
}

Range MDMarkdownParser::blockRange(const QList<MDToken>& tokens, qsizetype start,
                                   qsizetype end) const {
    return blockRange(std::span<const MDToken>(tokens.constData(), tokens.size()), start, end);
}

Range MDMarkdownParser::blockRange(std::span<const MDToken> tokens, qsizetype start,
                                   qsizetype end) const {
    qsizetype from = utf16Offset_ + start;
    qsizetype to = from + (std::max(end, start) - start);
    for (const MDToken& token : tokens) {
        from = std::min<qsizetype>(from, token.range().location);
        to = std::max<qsizetype>(to, token.range().end());
    }
    return Range::fromBounds(from, to);
}

// MARK: tokens

Range MDMarkdownParser::documentRange(qsizetype start, qsizetype end) const {
    return Range::fromBounds(utf16Offset_ + start, utf16Offset_ + end);
}

void MDMarkdownParser::appendSlice(MDTokenParams& params, qsizetype start, qsizetype end) const {
    params.appendSlice(source_, base_ + start, end - start);
}

void MDMarkdownParser::append(QList<MDToken>& out, MDTokenKind kind, qsizetype start, qsizetype end,
                              qsizetype contentStart, qsizetype contentEnd,
                              MDTokenParams params) const {
    out.emplace_back(kind, documentRange(start, end), documentRange(contentStart, contentEnd),
                     std::move(params));
}

void MDMarkdownParser::appendNestedTokens(qsizetype contentStart, qsizetype contentEnd,
                                          QList<MDToken>& out) const {
    // The span's text shares this text and its character map: a span is
    // bounded by ASCII delimiters, so its characters are the same in both.
    // One nested parser serves every span of this parser, so that a span
    // costs no allocation once the first has sized its caches; it reports
    // document positions itself and appends straight to out.
    if (!nested_) {
        nested_ = std::make_unique<MDMarkdownParser>();
    }
    MDMarkdownParser& nested = *nested_;
    nested.text_ = text_;
    nested.source_ = source_;
    nested.base_ = base_ + contentStart;
    nested.length_ = contentEnd - contentStart;
    nested.mapOwner_ = mapOwner_;
    nested.map_ = map_;
    nested.mapBase_ = mapBase_ + contentStart;
    nested.utf16Offset_ = utf16Offset_ + contentStart;
    nested.initialize();
    const qsizetype first = out.size();
    nested.tokenizeInto(out);
    // Only an unclosed fence at the start of the span is not completed.
    const auto incomplete = [](const MDToken& token) { return !token.completed(); };
    if (std::any_of(out.cbegin() + first, out.cend(), incomplete)) {
        out.erase(std::remove_if(out.begin() + first, out.end(), incomplete), out.end());
    }
}

QList<MDToken> MDMarkdownParser::nestedTokens(const MDToken& span, int delimiterLength) const {
    MDMarkdownParser nested;
    nested.setContent(span.params().isEmpty() ? QString() : span.params().at(0));
    QList<MDToken> tokens;
    for (const MDToken& token : nested.tokenizeAll()) {
        if (!token.completed()) {
            continue;
        }
        const qsizetype rangeLocation =
            span.range().location + delimiterLength + token.range().location;
        const qsizetype contentLocation =
            span.contentRange().location + token.contentRange().location;
        MDToken moved = token.shifted(contentLocation - token.contentRange().location);
        tokens.append(MDToken(moved.kind(), Range(rangeLocation, token.range().length),
                              moved.contentRange(), moved.params(), moved.table(),
                              moved.completed()));
    }
    return tokens;
}

// MARK: references

template <typename Visit> void MDMarkdownParser::forEachReferenceDefinition(Visit visit) {
    qsizetype start = 0;
    while (start <= length_) {
        const qsizetype end = scanLineEnd(start);
        const auto [first, width] = measureIndentation(start, end);
        if (first < end && width <= 3 && characterAt(first) == u'[') {
            if (const auto definition = scanReferenceDefinition(first, end)) {
                visit(*definition);
            }
        }
        if (end >= length_) {
            break;
        }
        start = lineStartAfter(end);
    }
}

QList<std::pair<QString, QString>> MDMarkdownParser::referenceDefinitions() {
    QList<std::pair<QString, QString>> definitions;
    forEachReferenceDefinition([&](const ReferenceDefinition& definition) {
        definitions.append(
            {normalizeReferenceLabel(content().sliced(definition.labelStart,
                                                      definition.labelEnd - definition.labelStart)),
             content()
                 .sliced(definition.destination.start,
                         definition.destination.end - definition.destination.start)
                 .toString()});
    });
    return definitions;
}

void MDMarkdownParser::setCachedReferenceURLs(QHash<QString, QString> referenceURLs) {
    referenceURLs_ = std::move(referenceURLs);
    longestReferenceLabel_ = -1;
}

const QHash<QString, QString>& MDMarkdownParser::referenceURLs() {
    if (!referenceURLs_) {
        QHash<QString, QString> table;
        for (const auto& [label, url] : referenceDefinitions()) {
            if (!table.contains(label)) {
                table.insert(label, url);
            }
        }
        setCachedReferenceURLs(std::move(table));
    }
    return *referenceURLs_;
}

std::optional<QString> MDMarkdownParser::referenceURL(qsizetype start, qsizetype end) {
    const QHash<QString, QString>& table = referenceURLs();
    if (table.isEmpty()) {
        return std::nullopt;
    }
    if (longestReferenceLabel_ < 0) {
        // Measured on the first lookup, not when the table is set: a parse
        // of a few lines with a note's whole table seldom looks anything up.
        longestReferenceLabel_ = 0;
        for (auto entry = table.cbegin(); entry != table.cend(); ++entry) {
            longestReferenceLabel_ = std::max(longestReferenceLabel_, entry.key().size());
        }
    }
    // Every character that is not whitespace survives normalization with at
    // least one unit, so counting them bounds the cost of a hopeless lookup
    // (an identifier that runs over a long line of brackets) by the longest
    // label instead of the identifier.
    qsizetype survivors = 0;
    for (qsizetype index = start; index < end; index = nextIndex(index)) {
        if (!isWhitespace(unit(index)) && ++survivors > longestReferenceLabel_) {
            return std::nullopt;
        }
    }
    const QString key = normalizeReferenceLabel(content().sliced(start, end - start));
    if (key.isEmpty()) {
        return std::nullopt;
    }
    const auto found = table.constFind(key);
    if (found == table.cend()) {
        return std::nullopt;
    }
    return found.value();
}

} // namespace quillmar
