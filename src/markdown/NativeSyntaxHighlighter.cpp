/*
 * Paints code by giving one colour key to each UTF-16 unit and then joining equal neighbours into
 * spans. highlightCodeBlock chooses the stretch to search, builds a Painter on it and runs the
 * pattern tables of the language group through it, each pass overwriting the keys below. The
 * matches of the string and comment passes, merged, become the ranges that later passes skip
 * unless a pattern opts out, so those two have to run first. What no pass touches keeps the text
 * key.
 */
#include "markdown/NativeSyntaxHighlighter.h"

#include "markdown/CodePatternSearch.h"
#include "platform/core/LineRanges.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <array>
#include <vector>

namespace quillmar {

using namespace Qt::StringLiterals;
using Language = NativeSyntaxHighlighter::Language;

namespace {

// Makes ^ and $ match at line breaks; without it a pattern ending in .*$ could match only on the
// last line, since the dot stops at a break.
constexpr RegexOptions lines = RegexOption::AnchorsMatchLines;
constexpr RegexOptions noOptions = {};
constexpr RegexOptions caseInsensitive = RegexOption::CaseInsensitive;

using Pattern = CodePattern;
using Search = CodePattern::Search;

Pattern plain(const QString& source, RegexOptions options = noOptions) {
    return {source, options, Search::plain, {}, {}};
}
// closer has to be the literal text the pattern ends with, because the search looks no further
// than its last occurrence.
Pattern lazyBlock(const QString& source, const QString& closer) {
    return {source, lines, Search::lazyBlock, {}, closer};
}
Pattern quoted(const QString& source, QChar quote, RegexOptions options = lines) {
    return {source, options, Search::quoted, quote, {}};
}

const Pattern lineComment = plain(uR"(//.*$)"_s, lines);
const Pattern hashComment = plain(uR"(#.*$)"_s, lines);
const Pattern dashComment = plain(uR"(--.*$)"_s, lines);
// The lazy quantifier ends a comment at the first closer, not the last, and [\s\S] lets it cross
// line breaks, which the dot does not match.
const Pattern blockComment = lazyBlock(uR"(/\*[\s\S]*?\*/)"_s, u"*/"_s);
const Pattern markupComment = lazyBlock(uR"(<!--[\s\S]*?-->)"_s, u"-->"_s);

// The first branch takes a backslash together with the character after it, so an escaped quote
// does not end the string. The second excludes both quote and backslash, which leaves the regex a
// single way to read each character.
const Pattern backtickString = quoted(uR"(`(?:\\.|[^`\\])*`)"_s, u'`');
const Pattern doubleString = quoted(uR"("(?:\\.|[^"\\])*")"_s, u'"');
const Pattern singleString = quoted(uR"('(?:\\.|[^'\\])*')"_s, u'\'');
// A doubled quote stays inside the string: 'it''s' is one match of seven units, not two that
// touch.
const Pattern sqlString = quoted(uR"('(?:''|\\.|[^'\\])*')"_s, u'\'');
const Pattern tripleDouble = lazyBlock(uR"("""[\s\S]*?""")"_s, u"\"\"\""_s);
const Pattern tripleSingle = lazyBlock(uR"('''[\s\S]*?''')"_s, u"'''"_s);

// The lookbehind keeps digits inside names and after dots uncoloured: v1.5 gives no match, a-1
// gives 1, and (-1) gives -1 with its sign.
const Pattern number =
    plain(uR"((?<![\w.])-?\b(?:0x[0-9a-fA-F]+|\d+(?:\.\d+)?(?:[eE][+-]?\d+)?)\b)"_s);
const Pattern typeName = plain(uR"(\b[A-Z][A-Za-z0-9_]*\b)"_s);
const Pattern functionCall = plain(uR"(\b[A-Za-z_][A-Za-z0-9_]*(?=\s*\())"_s);
// The dot belongs to the match and takes the property colour too.
const Pattern memberName = plain(uR"(\.[A-Za-z_][A-Za-z0-9_]*\b)"_s);
const Pattern markupTag = plain(uR"(</?[A-Za-z][A-Za-z0-9:-]*\b|/?>)"_s);
const Pattern markupAttribute = plain(uR"(\s[A-Za-z_:][-A-Za-z0-9_:.]*(?=\=))"_s);
const Pattern styleProperty = {uR"([-A-Za-z]+(?=\s*:))"_s, noOptions, Search::letterRun, {}, {}};
// The lookahead tells a key from a value: in {"a": "b"} only "a" is followed by a colon. The +
// asks for at least one character between the quotes.
const Pattern quotedKey = quoted(uR"("(?:\\.|[^"\\])+"(?=\s*:))"_s, u'"', noOptions);
const Pattern shellVariable = {
    uR"(\$[A-Za-z_][A-Za-z0-9_]*|\$\{[^}]+\})"_s, noOptions, Search::variable, {}, {}};
// ^ ties the key to the start of a line: in a: b: c only a matches.
const Pattern dataKey = plain(uR"(^[\w.-]+(?=\s*:))"_s, lines);

QList<Pattern> commentPatterns(Language language) {
    switch (language) {
    case Language::cLike:
    case Language::swift:
    case Language::css:
    // Code whose language no alias names lands here, and still gets slash and block comments.
    case Language::plain:
        return {lineComment, blockComment};
    case Language::python:
    case Language::ruby:
    case Language::shell:
    case Language::yaml:
        return {hashComment};
    case Language::sql:
        return {dashComment, blockComment};
    case Language::markup:
        return {markupComment};
    case Language::json:
        break;
    }
    // The switch has no default, so a compiler can warn when a new enumerator is left out; json
    // gets here through its break.
    return {};
}

QList<Pattern> stringPatterns(Language language) {
    switch (language) {
    case Language::cLike:
    case Language::swift:
    case Language::css:
    case Language::plain:
        return {backtickString, doubleString, singleString};
    case Language::python:
    case Language::ruby:
    case Language::shell:
    case Language::yaml:
        // The triple patterns cover text with lone quotes inside: in """a "b" c""" doubleString
        // alone would leave b uncoloured. Their place in the list is free, since these passes
        // paint the same key and their matches are merged afterwards.
        return {tripleDouble, tripleSingle, doubleString, singleString};
    case Language::sql:
        return {doubleString, sqlString};
    case Language::markup:
        return {doubleString, singleString};
    case Language::json:
        return {doubleString};
    }
    return {};
}

// The words are joined into one alternation between word boundaries, so their order is free: in
// stands before interface, yet on interface the closing \b rejects in and the regex goes on to the
// longer word.
QStringList keywords(Language language) {
    switch (language) {
    case Language::cLike:
        return {u"abstract"_s,  u"as"_s,        u"async"_s,   u"await"_s,      u"bool"_s,
                u"break"_s,     u"case"_s,      u"catch"_s,   u"class"_s,      u"const"_s,
                u"continue"_s,  u"default"_s,   u"defer"_s,   u"do"_s,         u"else"_s,
                u"enum"_s,      u"export"_s,    u"extends"_s, u"false"_s,      u"final"_s,
                u"finally"_s,   u"for"_s,       u"from"_s,    u"func"_s,       u"function"_s,
                u"go"_s,        u"guard"_s,     u"if"_s,      u"implements"_s, u"import"_s,
                u"in"_s,        u"interface"_s, u"let"_s,     u"match"_s,      u"mut"_s,
                u"new"_s,       u"nil"_s,       u"null"_s,    u"package"_s,    u"private"_s,
                u"protected"_s, u"public"_s,    u"return"_s,  u"self"_s,       u"static"_s,
                u"struct"_s,    u"switch"_s,    u"this"_s,    u"throw"_s,      u"throws"_s,
                u"trait"_s,     u"true"_s,      u"try"_s,     u"type"_s,       u"var"_s,
                u"void"_s,      u"while"_s};
    case Language::swift:
        return {u"actor"_s,       u"any"_s,         u"as"_s,        u"associatedtype"_s,
                u"async"_s,       u"await"_s,       u"break"_s,     u"case"_s,
                u"catch"_s,       u"class"_s,       u"continue"_s,  u"defer"_s,
                u"do"_s,          u"else"_s,        u"enum"_s,      u"extension"_s,
                u"fallthrough"_s, u"false"_s,       u"for"_s,       u"func"_s,
                u"guard"_s,       u"if"_s,          u"import"_s,    u"in"_s,
                u"init"_s,        u"inout"_s,       u"is"_s,        u"let"_s,
                u"nil"_s,         u"nonisolated"_s, u"operator"_s,  u"private"_s,
                u"protocol"_s,    u"public"_s,      u"repeat"_s,    u"return"_s,
                u"self"_s,        u"static"_s,      u"struct"_s,    u"subscript"_s,
                u"super"_s,       u"switch"_s,      u"throw"_s,     u"throws"_s,
                u"true"_s,        u"try"_s,         u"typealias"_s, u"var"_s,
                u"where"_s,       u"while"_s};
    case Language::python:
        return {u"and"_s,      u"as"_s,       u"assert"_s,  u"async"_s, u"await"_s,  u"break"_s,
                u"class"_s,    u"continue"_s, u"def"_s,     u"del"_s,   u"elif"_s,   u"else"_s,
                u"except"_s,   u"False"_s,    u"finally"_s, u"for"_s,   u"from"_s,   u"global"_s,
                u"if"_s,       u"import"_s,   u"in"_s,      u"is"_s,    u"lambda"_s, u"None"_s,
                u"nonlocal"_s, u"not"_s,      u"or"_s,      u"pass"_s,  u"raise"_s,  u"return"_s,
                u"True"_s,     u"try"_s,      u"while"_s,   u"with"_s,  u"yield"_s};
    case Language::ruby:
        return {u"BEGIN"_s, u"END"_s,    u"alias"_s,  u"and"_s,      u"begin"_s, u"break"_s,
                u"case"_s,  u"class"_s,  u"def"_s,    u"defined?"_s, u"do"_s,    u"else"_s,
                u"elsif"_s, u"end"_s,    u"ensure"_s, u"false"_s,    u"for"_s,   u"if"_s,
                u"in"_s,    u"module"_s, u"next"_s,   u"nil"_s,      u"not"_s,   u"or"_s,
                u"redo"_s,  u"rescue"_s, u"retry"_s,  u"return"_s,   u"self"_s,  u"super"_s,
                u"then"_s,  u"true"_s,   u"undef"_s,  u"unless"_s,   u"until"_s, u"when"_s,
                u"while"_s, u"yield"_s};
    case Language::shell:
        return {u"case"_s, u"do"_s,     u"done"_s, u"elif"_s,     u"else"_s,
                u"esac"_s, u"fi"_s,     u"for"_s,  u"function"_s, u"if"_s,
                u"in"_s,   u"select"_s, u"then"_s, u"until"_s,    u"while"_s};
    case Language::sql:
        // Upper case is only a spelling here: the keyword pattern ignores case, so select is
        // coloured as SELECT is.
        return {u"ADD"_s,    u"ALTER"_s, u"AND"_s,    u"AS"_s,     u"ASC"_s,    u"BETWEEN"_s,
                u"BY"_s,     u"CASE"_s,  u"CREATE"_s, u"DELETE"_s, u"DESC"_s,   u"DISTINCT"_s,
                u"DROP"_s,   u"ELSE"_s,  u"END"_s,    u"EXISTS"_s, u"FROM"_s,   u"GROUP"_s,
                u"HAVING"_s, u"IN"_s,    u"INNER"_s,  u"INSERT"_s, u"INTO"_s,   u"IS"_s,
                u"JOIN"_s,   u"LEFT"_s,  u"LIKE"_s,   u"LIMIT"_s,  u"NOT"_s,    u"NULL"_s,
                u"ON"_s,     u"OR"_s,    u"ORDER"_s,  u"OUTER"_s,  u"RIGHT"_s,  u"SELECT"_s,
                u"SET"_s,    u"TABLE"_s, u"THEN"_s,   u"UNION"_s,  u"UPDATE"_s, u"VALUES"_s,
                u"WHEN"_s,   u"WHERE"_s};
    case Language::css:
        return {u"important"_s, u"media"_s, u"supports"_s, u"keyframes"_s,
                u"from"_s,      u"to"_s,    u"import"_s,   u"charset"_s,
                u"namespace"_s, u"page"_s,  u"font-face"_s};
    case Language::json:
        return {u"true"_s, u"false"_s, u"null"_s};
    case Language::yaml:
        return {u"true"_s, u"false"_s, u"null"_s, u"yes"_s, u"no"_s, u"on"_s, u"off"_s};
    // An empty list makes highlightCodeBlock skip the keyword pass; markup has its tags coloured
    // in that place instead.
    case Language::markup:
    case Language::plain:
        break;
    }
    return {};
}

// The group's extra patterns in order, each with its colour and whether it
// skips strings and comments.
struct Extra {
    Pattern pattern;
    CodeColorKey color;
    // False for a pattern whose matches are strings themselves, as the protected ranges would rule
    // out every one of them.
    bool skipsProtected = true;
};

QList<Extra> extraPatterns(Language language) {
    switch (language) {
    case Language::cLike:
    case Language::swift:
        // Order decides overlaps: Circle( is painted as a type and then as a function, and in
        // item.load( the call pass colours load before the member pass repaints .load as a
        // property.
        return {{typeName, CodeColorKey::type},
                {functionCall, CodeColorKey::function},
                {memberName, CodeColorKey::property}};
    case Language::markup:
        return {{markupAttribute, CodeColorKey::property}, {functionCall, CodeColorKey::function}};
    case Language::python:
    case Language::ruby:
    case Language::sql:
        return {{functionCall, CodeColorKey::function}};
    case Language::shell:
        return {{functionCall, CodeColorKey::function}, {shellVariable, CodeColorKey::property}};
    case Language::css:
        return {{styleProperty, CodeColorKey::property}, {functionCall, CodeColorKey::function}};
    case Language::json:
        // In {"a": "b"} the string pass has coloured both texts; this one repaints "a" as a
        // property and leaves "b" alone.
        return {{quotedKey, CodeColorKey::property, false}};
    case Language::yaml:
        return {{quotedKey, CodeColorKey::property, false}, {dataKey, CodeColorKey::property}};
    case Language::plain:
        break;
    }
    return {};
}

// Holds one key per unit of the whole code, although the search covers only the stretch. Units
// outside the stretch therefore stay text and spans() still covers the full code. Matches index
// keys_ directly, so their locations have to count from the start of the code, not of the stretch.
class Painter {
public:
    Painter(const QString& code, Range stretch)
        : search_(code, stretch)
        , keys_(code.size(), CodeColorKey::text) {}

    // Colours every match of the pattern that does not overlap a protected
    // range; returns all matches, skipped ones included.
    QList<Range> apply(const Pattern& pattern, CodeColorKey key,
                       const QList<Range>& protectedRanges) {
        const QList<Range> matches = search_.matches(pattern);
        for (const Range match : matches) {
            if (match.length < 1 || overlaps(match, protectedRanges)) {
                continue;
            }
            std::fill(keys_.begin() + match.location, keys_.begin() + match.end(), key);
        }
        return matches;
    }

    QList<CodeColorSpan> spans(const std::array<QColor, 8>& palette) const {
        QList<CodeColorSpan> result;
        qsizetype start = 0;
        // Runs one step past the last key to close the final run; the size test comes first, so
        // keys_[size] is not read. Keys A A B give [0, 2) at index 2 and [2, 3) at index 3. Empty
        // code gives no span.
        for (qsizetype index = 1; index <= qsizetype(keys_.size()); ++index) {
            if (index == qsizetype(keys_.size()) || keys_[index] != keys_[start]) {
                const CodeColorKey key = keys_[start];
                result.append({Range::fromBounds(start, index), key, palette[size_t(key)]});
                start = index;
            }
        }
        return result;
    }

private:
    // protectedRanges is merged: the first range ending after the match's
    // start decides.
    static bool overlaps(Range match, const QList<Range>& protectedRanges) {
        // The binary search needs ascending ends, which merged ranges have. With [0, 4) and [10,
        // 15) protected, a match [4, 6) finds the second range, which starts too late, so merely
        // touching the first is no overlap; [12, 20) finds it too and overlaps. An empty list
        // protects nothing.
        const auto found = std::ranges::upper_bound(protectedRanges, match.location, {},
                                                    [](Range range) { return range.end(); });
        return found != protectedRanges.end() && found->location < match.end();
    }

    CodePatternSearch search_;
    std::vector<CodeColorKey> keys_;
};

// The stretch of a long block that is coloured: whole lines around the
// visible range, at most the maximum length.
std::optional<Range> highlightedStretch(QStringView code, std::optional<Range> visible) {
    const qsizetype limit = NativeSyntaxHighlighter::maximumHighlightedLength;
    if (code.size() <= limit) {
        return Range(0, code.size());
    }
    if (!visible) {
        return std::nullopt;
    }
    // The visible range may reach outside the code, so both ends are clamped. As start is at most
    // the code size, the upper bound for end is never below start, which std::clamp requires.
    const qsizetype start = std::clamp<qsizetype>(visible->location, 0, code.size());
    const qsizetype end =
        std::clamp<qsizetype>(visible->end(), start, std::min(code.size(), start + limit));
    // Whole lines let patterns anchored to a line start or end see the real line, not a cut one.
    // This local hides the regex option also called lines.
    const Range lines = lineRange(code, Range::fromBounds(start, end));
    if (lines.length <= limit) {
        return lines;
    }
    // Widening to whole lines went over the limit, so the clamped visible part is used alone: for
    // 250,000 to 250,080 in a single line of 300,000 units, just those 80 are searched.
    return Range(start, end - start);
}

} // namespace

// The whole trimmed string is looked up, so C++ finds c++, while an info string with a second word
// falls back to plain.
Language NativeSyntaxHighlighter::languageForAlias(QStringView infoString) {
    const QString alias = infoString.trimmed().toString().toLower();
    // Built on the first call and only read afterwards; C++ makes the initialisation of a local
    // static thread-safe.
    static const QHash<QString, Language> aliases = [] {
        QHash<QString, Language> table;
        const auto add = [&](Language language, std::initializer_list<const char16_t*> names) {
            for (const char16_t* name : names) {
                table.insert(QString::fromUtf16(name), language);
            }
        };
        add(Language::swift, {u"swift"});
        add(Language::python, {u"py", u"python", u"python3"});
        add(Language::ruby, {u"rb", u"ruby"});
        add(Language::shell, {u"sh", u"bash", u"zsh", u"shell", u"terminal"});
        add(Language::sql, {u"sql", u"mysql", u"postgres", u"postgresql", u"sqlite"});
        add(Language::markup, {u"html", u"xml", u"svg", u"xhtml"});
        add(Language::css, {u"css", u"scss", u"sass", u"less"});
        add(Language::json, {u"json", u"jsonc"});
        add(Language::yaml, {u"yaml", u"yml"});
        add(Language::cLike,
            {u"c",    u"cpp",        u"c++",    u"cc",  u"h",   u"hpp",  u"m",     u"mm",
             u"java", u"kt",         u"kotlin", u"go",  u"rs",  u"rust", u"js",    u"javascript",
             u"ts",   u"typescript", u"tsx",    u"jsx", u"php", u"cs",   u"csharp"});
        return table;
    }();
    return aliases.value(alias, Language::plain);
}

// The result is disjoint with a gap between neighbours, so its ends ascend like its starts, which
// Painter::overlaps relies on. For example [3, 8), [0, 5), [8, 9), [12, 13) becomes [0, 9), [12,
// 13).
QList<Range> NativeSyntaxHighlighter::mergedRanges(QList<Range> ranges) {
    ranges.removeIf([](Range range) { return range.length == 0; });
    std::ranges::sort(ranges, {}, &Range::location);
    QList<Range> merged;
    for (const Range range : ranges) {
        if (!merged.isEmpty() && merged.back().end() >= range.location) {
            // The union, not just the later end, keeps the outer range when the new one lies
            // inside it: [0, 10) with [2, 4) stays [0, 10).
            merged.back() = merged.back().united(range);
        } else {
            merged.append(range);
        }
    }
    return merged;
}

QList<CodeColorSpan>
NativeSyntaxHighlighter::highlightCodeBlock(const QString& code, QStringView language,
                                            const CodeColorLookup& colors,
                                            std::optional<Range> visibleRange) {
    if (code.isEmpty()) {
        return {};
    }
    std::array<QColor, 8> palette;
    for (size_t key = 0; key < palette.size(); ++key) {
        // Looked up once per call, after which spans() indexes by key. The array has to be large
        // enough for every CodeColorKey value, or that index would run out of bounds.
        palette[key] = colors.color(static_cast<CodeColorKey>(key));
    }
    const std::optional<Range> stretch = highlightedStretch(code, visibleRange);
    if (!stretch) {
        // Pairing text with palette[0] takes text to be key 0.
        return {{Range(0, code.size()), CodeColorKey::text, palette[0]}};
    }
    Painter painter(code, *stretch);
    const Language group = languageForAlias(language);

    QList<Range> stringsAndComments;
    for (const Pattern& pattern : stringPatterns(group)) {
        stringsAndComments += painter.apply(pattern, CodeColorKey::string, {});
    }
    // Nothing is protected yet, so a comment paints over the quotes inside it: in # say "hi" the
    // string pass colours "hi" and this pass repaints it.
    for (const Pattern& pattern : commentPatterns(group)) {
        stringsAndComments += painter.apply(pattern, CodeColorKey::comment, {});
    }
    const QList<Range> protectedRanges = mergedRanges(stringsAndComments);

    painter.apply(number, CodeColorKey::number, protectedRanges);
    if (group == Language::markup) {
        painter.apply(markupTag, CodeColorKey::keyword, protectedRanges);
    } else if (const QStringList words = keywords(group); !words.isEmpty()) {
        QStringList escaped;
        for (const QString& word : words) {
            // Words may hold regex characters: unescaped, the ? in defined? would make the d
            // optional.
            escaped.append(RegularExpression::escapedPattern(word));
        }
        painter.apply(plain(u"\\b(?:"_s + escaped.join(u'|') + u")\\b"_s, caseInsensitive),
                      CodeColorKey::keyword, protectedRanges);
    }
    // Coming last, an extra repaints a keyword it overlaps: in x.default of the cLike group,
    // default is first a keyword and ends as part of a property.
    for (const Extra& extra : extraPatterns(group)) {
        painter.apply(extra.pattern, extra.color,
                      extra.skipsProtected ? protectedRanges : QList<Range>());
    }
    return painter.spans(palette);
}

} // namespace quillmar
