/*
 * Checks how the tokenizer reads inline constructs by turning each short text into a list of
 * description strings and comparing it with an expected list. The parameterized test runs once for
 * each row of a table, and the row's name becomes part of the test's name, so a failure points
 * straight at its rule. The strings show what a token covers and holds but not where it sits, so a
 * separate test checks the positions of tokens nested in bold text. That test also asks the parser
 * directly for the nested tokens.
 */
#include "TokenDescription.h"
#include "markdown/MDMarkdownParser.h"

#include <gtest/gtest.h>

using namespace quillmar;
using namespace Qt::StringLiterals;

namespace {

using test::TokenCase;

// The fixture is empty because the rows need no set-up; it ties TEST_P to TokenCase as the
// parameter type.
class InlineTokenizer : public testing::TestWithParam<TokenCase> {};

TEST_P(InlineTokenizer, FindsTheInlineConstructs) {
    const TokenCase& row = GetParam();
    // Whole lists are compared, so a missing token, an extra one or a changed order fails the row,
    // and an empty expected list means that the text must give no token at all. The source text is
    // printed on failure because the descriptions hold just the parts that became tokens.
    EXPECT_EQ(test::describeTokens(row.text), row.expected) << row.text.toStdString();
}

// Each expected string gives the kind, the covered source in quotes, in many rows the content in
// braces, and the parameters in square brackets with bars between them. In x ***word** the bold
// token starts at the second star, which leaves the first one plain. A token comes before those
// nested in it: **# big** gives the bold token and then an h token for its hash. Row names must be
// unique and made of letters, digits or underscores, as GoogleTest builds the test names from
// them.
INSTANTIATE_TEST_SUITE_P(
    Cases, InlineTokenizer,
    testing::Values(
        TokenCase{"UnderscoresInsideAWord",
                  u"snake_case_name"_s,
                  {u"italic:\"_case_\"{\"case\"}[case]"_s}},
        TokenCase{"StarsInsideAWord", u"a*b*c"_s, {u"italic:\"*b*\"{\"b\"}[b]"_s}},
        TokenCase{"TripleOpenerFallsToBoldOneLater",
                  u"x ***word**"_s,
                  {u"bold:\"**word**\"{\"word\"}[word]"_s}},
        TokenCase{"BoldItalic", u"a ***b*** c"_s, {u"boldItalic:\"***b***\"{\"b\"}[b]"_s}},
        TokenCase{"FourTildesAfterAWordAreEmptyStrikethrough",
                  u"word ~~~~"_s,
                  {u"strikeThrough:\"~~~~\"{\"\"}[]"_s}},
        TokenCase{"SingleTildesAreNoStrikethrough", u"~word~"_s, {}},
        TokenCase{
            "Strikethrough", u"a ~~gone~~"_s, {u"strikeThrough:\"~~gone~~\"{\"gone\"}[gone]"_s}},
        TokenCase{"BoldTextIsTokenizedAsADocument",
                  u"**# big**"_s,
                  {u"bold:\"**# big**\"{\"# big\"}[# big]"_s, u"h:\"#\"[#]"_s}},
        TokenCase{"UnclosedFenceInsideBoldIsDropped",
                  u"**```code**"_s,
                  {u"bold:\"**```code**\"{\"```code\"}[```code]"_s}},
        TokenCase{"BoldNestsOtherTokens",
                  u"**a [l](u) _i_**"_s,
                  {u"bold:\"**a [l](u) _i_**\"{\"a [l](u) _i_\"}[a [l](u) _i_]"_s,
                   u"link:\"[l](u)\"{\"l\"}[l|u]"_s, u"italic:\"_i_\"{\"i\"}[i]"_s}},
        TokenCase{"ReferenceInsideBoldIsUnresolved",
                  u"[a]: /u\n**[a]**"_s,
                  {u"referenceDefinition:\"[a]: /u\"{\"a\"}[a|/u]"_s,
                   u"bold:\"**[a]**\"{\"[a]\"}[[a]]"_s}},
        TokenCase{"ReferenceOutsideBoldResolves",
                  u"[a]: /u\n[a]"_s,
                  {u"referenceDefinition:\"[a]: /u\"{\"a\"}[a|/u]"_s,
                   u"link:\"[a]\"{\"a\"}[a|/u|reference|a]"_s}},
        TokenCase{"LinkWithEmptyUrlIsNothing", u"[text]()"_s, {}},
        TokenCase{"ImageWithEmptyUrl", u"![alt]()"_s, {u"image:\"![alt]()\"{\"alt\"}[alt|]"_s}},
        TokenCase{"InlineLinkKeepsTheUrlAsWritten",
                  u"[t]( a b \"c\")"_s,
                  {u"link:\"[t]( a b \"c\")\"{\"t\"}[t| a b \"c\"]"_s}},
        TokenCase{"UnclosedParenthesisFallsBackToShortcut",
                  u"[a]: /u\n[a](x"_s,
                  {u"referenceDefinition:\"[a]: /u\"{\"a\"}[a|/u]"_s,
                   u"link:\"[a]\"{\"a\"}[a|/u|reference|a]"_s}},
        TokenCase{"FullReferenceWithEmptyIdentifier",
                  u"[a]: /u\n![a][]"_s,
                  {u"referenceDefinition:\"[a]: /u\"{\"a\"}[a|/u]"_s,
                   u"image:\"![a][]\"{\"a\"}[a|/u|reference|a]"_s}},
        TokenCase{"CaretIdentifierIsNoReference",
                  u"[^x]: /u\n[t][^x]"_s,
                  {u"footnote:\"[^x]: \"{\"x\"}[definition|x]"_s,
                   u"footnote:\"[^x]\"{\"x\"}[reference|x]"_s}},
        TokenCase{"BareUrlAfterALetterIsNothing", u"xhttp://a.b"_s, {}},
        TokenCase{"BareUrlDropsTrailingPunctuation",
                  u"see http://a.b/c."_s,
                  {u"autoLink:\"http://a.b/c\"[http://a.b/c|http://a.b/c|bare]"_s}},
        TokenCase{"BareUrlKeepsItsCase",
                  u"(HTTPS://x.y)"_s,
                  {u"autoLink:\"HTTPS://x.y\"[HTTPS://x.y|HTTPS://x.y|bare]"_s}},
        TokenCase{
            "OtherSchemeInAnglesIsATag", u"a <foo://bar>"_s, {u"html:\"<foo://bar>\"[tag]"_s}},
        TokenCase{
            "MailtoInAngles",
            u"a <MAILTO:me@x.y>"_s,
            {u"autoLink:\"<MAILTO:me@x.y>\"{\"MAILTO:me@x.y\"}[MAILTO:me@x.y|MAILTO:me@x.y|angle]"_s}},
        TokenCase{"CommentClosedByOverlap", u"a <!-->b"_s, {u"html:\"<!-->\"[comment]"_s}},
        TokenCase{"CommentCrossesLines",
                  u"a <!-- x\ny --> *z*"_s,
                  {u"html:\"<!-- x\ny -->\"[comment]"_s, u"italic:\"*z*\"{\"z\"}[z]"_s}},
        TokenCase{"UnclosedCommentIsNothing", u"a <!-- x"_s, {}},
        TokenCase{
            "Declaration", u"a <!DOCTYPE html>"_s, {u"html:\"<!DOCTYPE html>\"[declaration]"_s}},
        TokenCase{"ClosingTag", u"a </em>"_s, {u"html:\"</em>\"[tag]"_s}},
        TokenCase{"NoTagWithoutALetter", u"a <1> </ x>"_s, {}},
        TokenCase{"CodeSpanWithBackticksInside",
                  u"`` ` ``"_s,
                  {u"codeInline:\"`` ` ``\"{\" ` \"}[ ` |``]"_s}},
        TokenCase{
            "CodeSpanNeedsAnEqualRun", u"`a``b`"_s, {u"codeInline:\"`a``b`\"{\"a``b\"}[a``b|`]"_s}},
        TokenCase{"CodeSpanStopsAtTheLine", u"`a\nb`"_s, {}},
        TokenCase{"EmphasisStopsAtTheLine", u"*a\nb*"_s, {}},
        TokenCase{"EmptySubscriptIsAnHtmlTag",
                  u"a<sub></sub>"_s,
                  {u"html:\"<sub>\"[tag]"_s, u"html:\"</sub>\"[tag]"_s}},
        TokenCase{"SubscriptMatchesAnyCase",
                  u"H<SUB>2</Sub>O"_s,
                  {u"subscriptText:\"<SUB>2</Sub>\"{\"2\"}[2|sub|<SUB>|</Sub>]"_s}},
        TokenCase{
            "SuperscriptWithAttributes",
            u"x<sup class=a>2 *b*</sup>"_s,
            {u"superscriptText:\"<sup class=a>2 *b*</sup>\"{\"2 *b*\"}[2 *b*|sup|<sup class=a>|</sup>]"_s}},
        TokenCase{"FileLink",
                  u"see [[ My Note ]]"_s,
                  {u"file:\"[[ My Note ]]\"{\" My Note \"}[ My Note ]"_s}},
        TokenCase{"BlankFileLinkIsNothing", u"see [[  ]]"_s, {}},
        TokenCase{"FootnoteReference", u"a[^1] b"_s, {u"footnote:\"[^1]\"{\"1\"}[reference|1]"_s}},
        TokenCase{
            "LinkTextIsNotScannedAgain", u"[*a*](u)"_s, {u"link:\"[*a*](u)\"{\"*a*\"}[*a*|u]"_s}}),
    [](const testing::TestParamInfo<TokenCase>& info) { return info.param.name; });

} // namespace

// Nested tokens come from the bold token's content, but their ranges must count from the start of
// the whole text. That content starts at 5, so the italic token, two units into it, is expected at
// 7, and the file link, six units in, at 11.
TEST(InlineTokenizerNesting, NestedTokensCarryDocumentPositions) {
    const QString text = u"ab **c *d* [[e]]**"_s;
    const QList<MDToken> tokens = test::tokenize(text);
    // The count is asserted first because the lines below index tokens 1 and 2 and would read past
    // the end of a shorter list.
    ASSERT_EQ(tokens.size(), 3);
    EXPECT_EQ(tokens[1].range(), Range(7, 3));
    EXPECT_EQ(tokens[1].contentRange(), Range(8, 1));
    EXPECT_EQ(tokens[2].range(), Range(11, 5));
    EXPECT_EQ(tokens[2].contentRange(), Range(13, 1));

    // The tokens the parser nests in the bold one must equal those that tokenizing put after it,
    // positions included. The parser is given the same text first, since the token's ranges refer
    // to it.
    MDMarkdownParser parser;
    parser.setContent(text);
    EXPECT_EQ(parser.nestedTokens(tokens[0], 2), tokens.mid(1));
}
