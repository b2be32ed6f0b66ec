/*
 * Checks the highlighter through mask(), which turns the colour spans of a code block into one
 * letter per unit and on the way checks that they cover the code in order without gaps. The tests
 * then compare parts of that mask with handwritten ones. The rest covers language aliases, the
 * joining of ranges, the shared regex cache, inputs that tempt a pattern to backtrack, and blocks
 * too long to colour as a whole.
 */
#include "markdown/NativeSyntaxHighlighter.h"
#include "markdown/RegexCache.h"

#include <gtest/gtest.h>

using namespace quillmar;
using namespace Qt::StringLiterals;
using Language = NativeSyntaxHighlighter::Language;

namespace {

// Fixed colours: the key's index as the red channel.
class FixedColors : public CodeColorLookup {
public:
    QColor color(CodeColorKey key) const override { return QColor(int(key), 0, 0); }
};

// The colour of each unit as a letter: . text, c comment, k keyword,
// s string, n number, t type, f function, p property.
QString mask(const QString& code, const QString& language,
             std::optional<Range> visible = std::nullopt) {
    // Indexed by the number of the CodeColorKey, so the letters must follow the order of that
    // enum. A key numbered above 7 needs a letter here first.
    static const QString letters = u".cksntfp"_s;
    QString result(code.size(), u'?');
    // Where the next span has to start; a gap or an overlap makes the next location differ.
    qsizetype expected = 0;
    for (const CodeColorSpan& span :
         NativeSyntaxHighlighter::highlightCodeBlock(code, language, FixedColors(), visible)) {
        EXPECT_EQ(span.range.location, expected) << "spans cover the code in order";
        // Shows that the colour was looked up with the span's own key.
        EXPECT_EQ(span.color, QColor(int(span.key), 0, 0));
        for (qint64 index = span.range.location; index < span.range.end(); ++index) {
            result[index] = letters[int(span.key)];
        }
        expected = span.range.end();
    }
    // The last span has to reach the end. Empty code has no spans, and 0 equals 0.
    EXPECT_EQ(expected, code.size());
    return result;
}

} // namespace

TEST(SyntaxHighlighter, ColoursTheConstructsOfEachGroup) {
    struct Case {
        const char* name;
        QString language;
        QString code;
        // The part of the code to compare, found at its first occurrence.
        QString needle;
        // One letter for each unit of the needle, not of the whole code.
        QString expected;
    };
    // The masks fix which pattern wins where two overlap. In "a // b" the comment takes over from
    // the slashes to the line end, while the 12 in f("12") stays string. 1.2.3 gives nnn.. because
    // the number ends after 1.2, and the 1 of a1 is no number. A member's colour includes its dot,
    // and a markup attribute's the space before it. An unclosed block comment is no comment, so
    // its 1 is coloured as a number.
    const Case cases[] = {
        {"json key over string", u"json"_s, uR"({"key": "v", "n": 1.5})"_s, uR"("key")"_s,
         u"ppppp"_s},
        {"json value string", u"json"_s, uR"({"key": "v"})"_s, uR"("v")"_s, u"sss"_s},
        {"json literal", u"json"_s, uR"({"a": true})"_s, u"true"_s, u"kkkk"_s},
        {"sql doubled quote", u"sql"_s, u"select 'it''s' from t -- c"_s, u"'it''s' from"_s,
         u"sssssss.kkkk"_s},
        {"sql keyword any case", u"sql"_s, u"select 'it''s' from t -- c"_s, u"select"_s,
         u"kkkkkk"_s},
        {"sql comment", u"sql"_s, u"select 1 -- c 2"_s, u"-- c 2"_s, u"cccccc"_s},
        {"dotted numbers", u"text"_s, u"x = 1.2.3"_s, u"1.2.3"_s, u"nnn.."_s},
        {"number forms", u"c"_s, u"-5 0x1F 1e10 a1 2.5E-3"_s, u"-5 0x1F 1e10 a1 2.5E-3"_s,
         u"nn.nnnn.nnnn....nnnnnn"_s},
        {"slashes inside a string", u"js"_s, u"s = \"a // b\" + 1\nx"_s, u"\"a // b\" + 1\nx"_s,
         u"sssccccccccc.."_s},
        {"number inside a string", u"c"_s, u"f(\"12\")"_s, u"f(\"12\")"_s, u"f.ssss."_s},
        {"capitalised keyword is a type", u" SWIFT "_s, u"Self.init"_s, u"Self.init"_s,
         u"ttttppppp"_s},
        {"member call", u"cpp"_s, u"a.foo(x)"_s, u"a.foo(x)"_s, u".pppp..."_s},
        {"block comment", u"c"_s, u"/* 1 */ 2"_s, u"/* 1 */ 2"_s, u"ccccccc.n"_s},
        {"unclosed block comment", u"c"_s, u"/* 1"_s, u"/* 1"_s, u"...n"_s},
        {"plain has no keywords", u"unknown-lang"_s, u"if x // c"_s, u"if x // c"_s,
         u".....cccc"_s},
        {"markup tag and attribute", u"html"_s, u"<a href=\"x\">t</a>"_s, u"<a href=\"x\">t</a>"_s,
         u"kkppppp.sssk.kkkk"_s},
        {"markup comment", u"xml"_s, u"<!-- <b> -->"_s, u"<!-- <b> -->"_s, u"cccccccccccc"_s},
        {"yaml keys", u"yml"_s, u"name: yes\n\"q\": 1"_s, u"name: yes\n\"q\": 1"_s,
         u"pppp..kkk.ppp..n"_s},
        {"shell variables", u"bash"_s, u"echo $HOME ${X} # c"_s, u"$HOME ${X} # c"_s,
         u"ppppp.pppp.ccc"_s},
        {"css property", u"scss"_s, u"a { color: rgb(1) }"_s, u"color: rgb(1)"_s,
         u"ppppp..fff.n."_s},
        {"python", u"py"_s, u"def f(x): # c\n\"\"\"a\nb\"\"\""_s,
         u"def f(x): # c\n\"\"\"a\nb\"\"\""_s, u"kkk.f.....ccc.sssssssss"_s},
        {"ruby keyword with question mark", u"rb"_s, u"end x"_s, u"end x"_s, u"kkk.."_s},
    };
    for (const Case& c : cases) {
        // The whole code is coloured before the needle is cut out, since what stands around it can
        // decide its colours.
        const QString colours = mask(c.code, c.language);
        const qsizetype at = c.code.indexOf(c.needle);
        // Catches a needle that does not occur in its code, before -1 is used as a position.
        ASSERT_GE(at, 0) << c.name;
        EXPECT_EQ(colours.mid(at, c.needle.size()), c.expected) << c.name;
    }
}

TEST(SyntaxHighlighter, AliasesSelectTheGroup) {
    // Spaces, line breaks and letter case around an alias do not count; a name without a group, as
    // the last one, gives plain.
    EXPECT_EQ(NativeSyntaxHighlighter::languageForAlias(u" Swift\n"), Language::swift);
    EXPECT_EQ(NativeSyntaxHighlighter::languageForAlias(u"hpp"), Language::cLike);
    EXPECT_EQ(NativeSyntaxHighlighter::languageForAlias(u"TSX"), Language::cLike);
    EXPECT_EQ(NativeSyntaxHighlighter::languageForAlias(u"postgresql"), Language::sql);
    EXPECT_EQ(NativeSyntaxHighlighter::languageForAlias(u"brainfuck"), Language::plain);
}

TEST(SyntaxHighlighter, EmptyCodeGetsNoColour) {
    EXPECT_TRUE(NativeSyntaxHighlighter::highlightCodeBlock({}, u"c", FixedColors()).isEmpty());
}

TEST(SyntaxHighlighter, MergedRangesJoinTouchingRanges) {
    // The input is neither sorted nor free of overlaps. (0, 3) and (3, 1) touch and become (0, 4),
    // the empty range at 5 vanishes, and 10 to 12 with 11 to 15 becomes (10, 5).
    EXPECT_EQ(NativeSyntaxHighlighter::mergedRanges(
                  {Range(10, 2), Range(0, 3), Range(3, 1), Range(5, 0), Range(11, 4)}),
              (QList<Range>{Range(0, 4), Range(10, 5)}));
}

TEST(SyntaxHighlighter, PatternsThatDoNotCompileAreNotCached) {
    // The cache is static, so patterns from earlier tests may be in it; the test compares with
    // this count instead of expecting 0.
    const qsizetype before = RegexCache::size();
    EXPECT_FALSE(RegexCache::expression(u"(unclosed"_s, {}));
    EXPECT_EQ(RegexCache::size(), before);
    const auto first = RegexCache::expression(u"cached-once"_s, {});
    ASSERT_TRUE(first);
    // Only the upper bound is checked, because the exact count depends on what ran before.
    EXPECT_LE(RegexCache::size(), RegexCache::capacity);
}

// Tens of thousands of unclosed openers: each pattern still reads the block
// about once (a blow-up here would take minutes).
TEST(SyntaxHighlighter, UnclosedOpenersStayLinear) {
    const qsizetype repeats = 45'000;
    const struct {
        const char* name;
        QString language;
        QString code;
    } cases[] = {
        {"block comments", u"c"_s, QString(u"/* "_s).repeated(repeats)},
        {"triple quotes", u"python"_s, QString(u"\"\"\" "_s).repeated(repeats / 2) + u"\"\""_s},
        {"escaped quotes", u"js"_s, u"\""_s + QString(u"\\\""_s).repeated(repeats)},
        {"escaped quotes before line breaks", u"sql"_s,
         QString(u"'\\'\\\n"_s).repeated(repeats / 2)},
        {"json keys", u"json"_s, u"\""_s + QString(u"\\\""_s).repeated(repeats) + u"\" x"_s},
        {"letter run", u"css"_s, QString(repeats * 2, u'a')},
        {"open braces", u"sh"_s, QString(u"${"_s).repeated(repeats) + u" $X"_s},
        {"markup comments", u"html"_s, QString(u"<!--"_s).repeated(repeats / 2)},
    };
    for (const auto& c : cases) {
        // mask() also checks for these inputs that the spans are complete; time is not measured.
        const QString colours = mask(c.code, c.language);
        EXPECT_EQ(colours.size(), c.code.size()) << c.name;
    }
    // A short input of the same form checks the colours too: after 100 unclosed braces, both units
    // of $X are still a property.
    EXPECT_TRUE(mask(QString(u"${"_s).repeated(100) + u" $X"_s, u"sh"_s).endsWith(u"pp"));
}

TEST(SyntaxHighlighter, HugeBlocksAreColouredOnlyAroundTheVisiblePart) {
    const QString line = u"int x = 1; // note\n"_s;
    // The line has 19 units, so the code is about 1.9 times the maximum length.
    const QString code = line.repeated(NativeSyntaxHighlighter::maximumHighlightedLength / 10);
    ASSERT_GT(code.size(), NativeSyntaxHighlighter::maximumHighlightedLength);
    // Without a visible range, a block over the maximum comes back as a single span of plain text.
    const auto spans = NativeSyntaxHighlighter::highlightCodeBlock(code, u"c", FixedColors());
    ASSERT_EQ(spans.size(), 1);
    EXPECT_EQ(spans.front().key, CodeColorKey::text);

    const qsizetype lineStart = code.size() - line.size() * 3;
    // The visible range starts two units into the third line from the end, within "int", and runs
    // into the line after it.
    const QString colours = mask(code, u"c"_s, Range(lineStart + 2, 30));
    // "int" is cut by the start of the range and stays text. The 1 at offset 8 and the comment at
    // 11 to 17 lie inside and get their colours.
    EXPECT_EQ(colours.mid(lineStart, line.size()), u"........n..ccccccc."_s);
    // The first line is far from the visible range and stays plain.
    EXPECT_EQ(colours.left(line.size()), QString(line.size(), u'.'));
}
