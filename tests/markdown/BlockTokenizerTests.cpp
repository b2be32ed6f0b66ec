/*
 * Pins down which constructs the Markdown parser recognises at the start of a line and how its
 * scan moves through a text. The table-driven part compares a printed description of a short
 * text's tokens with expected strings. The other tests drive a parser object directly: they set
 * the content first, then ask for one block at a time, all tokens, line bounds or reference
 * definitions. Several of them depend on state that lasts between calls, such as the position, the
 * offset and the reference table.
 */
#include "TokenDescription.h"
#include "markdown/MDMarkdownParser.h"

#include <gtest/gtest.h>

using namespace quillmar;
using namespace Qt::StringLiterals;

namespace {

using test::TokenCase;

class BlockTokenizer : public testing::TestWithParam<TokenCase> {};

// The whole list is compared, so a row with {} expects no token at all, and an extra token fails a
// row just as a missing one does.
TEST_P(BlockTokenizer, FindsTheLineStartConstructs) {
    const TokenCase& row = GetParam();
    EXPECT_EQ(test::describeTokens(row.text), row.expected) << row.text.toStdString();
}

// An expected string gives the kind, the covered text in quotes, for some kinds the content in
// braces, and the parameters in brackets, split by "|". A code block lists content, language,
// opening run, info text and closing run; an unclosed one lacks the last. Several rows sit on
// either side of a limit: two spaces of indentation or four, six hashes or seven, nine digits or
// ten. A closing fence must be at least as long as the opening one, so three backticks do not
// close four.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlockTokenizer,
    testing::Values(
        TokenCase{"ListAfterTwoSpaces", u"  - word"_s, {u"list:\"- \"[-]"_s}},
        TokenCase{"NoListAfterFourSpaces", u"    - word"_s, {}},
        TokenCase{"NoListAfterATab", u"\t- word"_s, {}},
        TokenCase{"ListAfterZeroWidthIndentation",
                  u"\u200B\u200B\u200B\u200B- word"_s,
                  {u"list:\"- \"[-]"_s}},
        TokenCase{"CheckboxWithoutList", u"- [ ] word"_s, {u"checkbox:\"- [ ] \"[- [ ]]"_s}},
        TokenCase{"CheckedBox", u"* [X]\tdone"_s, {u"checkbox:\"* [X]\t\"[* [X]]"_s}},
        TokenCase{"NoCheckboxWithoutSpaceAfterBracket", u"- [ ]"_s, {u"list:\"- \"[-]"_s}},
        TokenCase{"StarSeparatorWithSpaces", u"* * *"_s, {u"separator:\"* * *\"[* * *]"_s}},
        TokenCase{"UnderscoreSeparator", u"___"_s, {u"separator:\"___\"[___]"_s}},
        TokenCase{"TwoHyphensAreNoSeparator", u"--"_s, {}},
        TokenCase{"SevenHashesAreNoHeading", u"####### x"_s, {}},
        TokenCase{"HashBeforeALetterIsNoHeading", u"#a"_s, {}},
        TokenCase{"LoneHashIsAHeading", u"#"_s, {u"h:\"#\"[#]"_s}},
        TokenCase{"SixHashes", u"###### six"_s, {u"h:\"######\"[######]"_s}},
        TokenCase{"HeadingTextIsScanned",
                  u"## a *b*"_s,
                  {u"h:\"##\"[##]"_s, u"italic:\"*b*\"{\"b\"}[b]"_s}},
        TokenCase{"TenDigitsAreNoListNumber", u"1234567890. x"_s, {}},
        TokenCase{
            "NineDigitsAreAListNumber", u"123456789. x"_s, {u"list:\"123456789. \"[123456789.]"_s}},
        TokenCase{"ParenthesisListNumber", u"7) x"_s, {u"list:\"7) \"[7)]"_s}},
        TokenCase{"ArabicIndicDigitsAreNumeric", u"\u0663. x"_s, {u"list:\"\u0663. \"[\u0663.]"_s}},
        TokenCase{"NestedQuoteIsOneToken", u"> > word"_s, {u"blockquote:\"> \"{\"> word\"}[>]"_s}},
        TokenCase{
            "ListMarkerAfterQuoteIsNoList", u"> - item"_s, {u"blockquote:\"> \"{\"- item\"}[>]"_s}},
        TokenCase{
            "LongFenceNeedsALongClose",
            u"````\ncode\n```\n````"_s,
            {u"codeBlock:\"````\ncode\n```\n````\"{\"\ncode\n```\n\"}[\ncode\n```\n||````||````]"_s}},
        TokenCase{
            "TextAfterTheRunDoesNotClose",
            u"```\na\n``` b\n```"_s,
            {u"codeBlock:\"```\na\n``` b\n```\"{\"\na\n``` b\n\"}[\na\n``` b\n||```||```]"_s}},
        TokenCase{"ClosingRunMayBeLongerAndIndented",
                  u"~~~ py \nx\n   ~~~~~ \u200B\ny"_s,
                  {u"codeBlock:\"~~~ py \nx\n   ~~~~~\"{\"\nx\n\"}[\nx\n|py|~~~| py |~~~~~]"_s}},
        TokenCase{"UnclosedFenceTakesTheRest",
                  u"```\n# h\n*a*"_s,
                  {u"codeBlock:\"```\n# h\n*a*\"{\"\n# h\n*a*\"}[\n# h\n*a*||```|]"_s}},
        TokenCase{"AngleDestinationNeedsACharacter",
                  u"[x]: <>"_s,
                  {u"referenceDefinition:\"[x]: <>\"{\"x\"}[x|<>]"_s}},
        TokenCase{"AngleDestination",
                  u"[x]: <a b> \"t\""_s,
                  {u"referenceDefinition:\"[x]: <a b> \"{\"x\"}[x|a b]"_s}},
        TokenCase{"FirstOfTwoDefinitionsWins",
                  u"[Foo  Bar]: /one\n[foo bar]: /two\n[a][FOO BAR]"_s,
                  {u"referenceDefinition:\"[Foo  Bar]: /one\"{\"Foo  Bar\"}[Foo  Bar|/one]"_s,
                   u"referenceDefinition:\"[foo bar]: /two\"{\"foo bar\"}[foo bar|/two]"_s,
                   u"link:\"[a][FOO BAR]\"{\"a\"}[a|/one|reference|FOO BAR]"_s}},
        TokenCase{"FootnoteDefinition",
                  u"[^note]:  text"_s,
                  {u"footnote:\"[^note]:  \"{\"note\"}[definition|note]"_s}},
        TokenCase{
            "HtmlAtLineStart", u"<div class=\"a\">"_s, {u"html:\"<div class=\"a\">\"[tag]"_s}},
        TokenCase{
            "AutolinkAtLineStartIsNoHtml",
            u"<https://a.b>"_s,
            {u"autoLink:\"<https://a.b>\"{\"https://a.b\"}[https://a.b|https://a.b|angle]"_s}},
        TokenCase{"HeadingIsNeverATable", u"# a | b\n--- | ---"_s, {u"h:\"#\"[#]"_s}}),
    [](const testing::TestParamInfo<TokenCase>& info) { return info.param.name; });

} // namespace

TEST(BlockTokenizerScan, EmptyTextHasNoBlock) {
    MDMarkdownParser parser;
    parser.setContent(QString());
    EXPECT_FALSE(parser.parseNextBlock(0, true));
}

TEST(BlockTokenizerScan, LimitBoundsWhereAConstructMayStart) {
    const QString text = u"abcdefghijkl**b**"_s;
    MDMarkdownParser parser;
    parser.setContent(text);
    // The bold text is at [12, 17), beyond the limit of 10, so the scan stops at 9, the last index
    // before the limit. The next call goes on from there without a limit and leaves the position
    // on 16, the last unit of the match.
    EXPECT_FALSE(parser.parseNextBlock(10, false));
    EXPECT_EQ(parser.position(), 9);
    const auto block = parser.parseNextBlock(0, true);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->range, Range(12, 5));
    EXPECT_EQ(parser.position(), 16);
    EXPECT_FALSE(parser.parseNextBlock(0, true));
}

TEST(BlockTokenizerScan, AMatchMayRunPastTheLimit) {
    MDMarkdownParser parser;
    parser.setContent(u"a **bold**"_s);
    // The bold text starts at 2, below the limit of 3, and is matched through to its end at 10.
    const auto block = parser.parseNextBlock(3, false);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->range, Range(2, 8));
}

TEST(BlockTokenizerScan, OffsetMovesEveryLocation) {
    MDMarkdownParser parser;
    parser.setContent(u"# a\n| x | y |\n|---|---|"_s);
    // The offset is added to reported ranges but not to the index passed in: parseBlock(0) below
    // still means the start of the content. The table starts at 4, after "# a" and its newline, so
    // it is reported at 104; its 19 units are two rows of 9 and a newline. The first cell follows
    // the bar, at 105.
    parser.setUtf16Offset(100);
    const QList<MDToken> tokens = parser.tokenizeAll();
    ASSERT_EQ(tokens.size(), 2);
    EXPECT_EQ(tokens[0].range(), Range(100, 1));
    EXPECT_EQ(tokens[1].range(), Range(104, 19));
    EXPECT_EQ(tokens[1].table()[0][0].range, Range(105, 3));
    const auto block = parser.parseBlock(0);
    ASSERT_TRUE(block);
    EXPECT_EQ(parser.blockRange(block->tokens, 0, block->end), Range(100, 1));
}

TEST(BlockTokenizerScan, ReferenceDefinitionsKeepDuplicatesInOrder) {
    MDMarkdownParser parser;
    parser.setContent(u"[Foo  Bar]: /one\n  [foo bar]: /two\n    [c]: /indented\n[^n]: note"_s);
    // Labels are lower-cased and runs of spaces folded, so both spellings become "foo bar". Two
    // spaces of indentation are accepted; the definition indented by four and the footnote are
    // left out. The list keeps both entries, the map only the first.
    const QList<std::pair<QString, QString>> expected{{u"foo bar"_s, u"/one"_s},
                                                      {u"foo bar"_s, u"/two"_s}};
    EXPECT_EQ(parser.referenceDefinitions(), expected);
    EXPECT_EQ(parser.referenceURLs().value(u"foo bar"_s), u"/one"_s);
    EXPECT_EQ(parser.referenceURLs().size(), 1);
}

TEST(BlockTokenizerScan, PresetReferenceTableResolvesLinks) {
    MDMarkdownParser parser;
    parser.setContent(u"see [the site]"_s);
    // The text holds no definition, so the link's address can come only from this table.
    parser.setCachedReferenceURLs({{u"the site"_s, u"https://example.org"_s}});
    EXPECT_EQ(
        test::describe(parser.content().toString(), parser.tokenizeAll().value(0)),
        u"link:\"[the site]\"{\"the site\"}[the site|https://example.org|reference|the site]"_s);
}

TEST(BlockTokenizerScan, LineBoundsOfEveryIndex) {
    MDMarkdownParser parser;
    parser.setContent(u"ab\r\ncd\n\nef\n"_s);
    using Line = MDMarkdownParser::LineBounds;
    // Bounds leave out the line break, and an index on the break belongs to the line it ends: 2 is
    // the \r after "ab". Index 7 is an empty line, and 11 is the end of the text, after the last
    // newline. Asking for 8 before 0 checks that an earlier line can be looked up after a later
    // one.
    EXPECT_EQ(parser.lineBounds(8), (Line{8, 10}));
    EXPECT_EQ(parser.lineBounds(0), (Line{0, 2}));
    EXPECT_EQ(parser.lineBounds(2), (Line{0, 2}));
    EXPECT_EQ(parser.lineBounds(4), (Line{4, 6}));
    EXPECT_EQ(parser.lineBounds(7), (Line{7, 7}));
    EXPECT_EQ(parser.lineBounds(11), (Line{11, 11}));
}

TEST(BlockTokenizerScan, ScanningLoopAndWholeTextAgree) {
    const QString text = u"# T\n- [ ] a **b [c](d)**\n```\nx\n```\n| a | b |\n|---|---|\n"_s;
    MDMarkdownParser parser;
    parser.setContent(text);
    // This checks agreement only; the tokens themselves are not spelled out.
    EXPECT_EQ(parser.tokenizeAll(), test::tokenize(text));
}

// One parser tokenizing text after text: the list a caller still holds keeps
// its tokens, and a list let go of is filled with the next text's tokens only.
TEST(BlockTokenizerScan, TokenizingAgainLeavesAHeldListAlone) {
    const QString first = u"# T\n*a* [b](c) `d`\n"_s;
    const QString second = u"- e **f**\n"_s;
    const QString third = u"> g\n"_s;
    MDMarkdownParser parser;
    parser.setContent(first);
    const QList<MDToken> held = parser.tokenizeAll();
    parser.setContent(second);
    // The returned list is dropped at once, so a token of this text left over in the parser would
    // show up in the result for the third text.
    parser.tokenizeAll();
    EXPECT_EQ(held, test::tokenize(first));
    parser.setContent(third);
    EXPECT_EQ(parser.tokenizeAll(), test::tokenize(third));
    parser.setContent(first);
    EXPECT_EQ(parser.tokenizeAll(), test::tokenize(first));
}
