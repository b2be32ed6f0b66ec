// Which markup each token kind hides, and when a selection brings it back.

#include "AttributePassFixture.h"
#include "platform/text/TextFonts.h"

#include <QFontMetricsF>

using namespace quillmar;
using namespace quillmar::test;

namespace {

// One row feeds both parameterized tests: the first compares against hidden and withCaret, while
// the reveal-all test reads only text, which is then also the expected result.
struct RevealCase {
    // Becomes the suffix of the generated test's name, so it must be unique in the table and made
    // of characters that GoogleTest accepts there, with no spaces or dashes.
    const char* name;
    QString text;
    // The text left visible with no selection, and with a caret at each of
    // the given positions (none: same as without a caret).
    QString hidden;
    // The pairs are independent: the text is styled afresh for each caret, so their order does not
    // matter.
    QList<std::pair<std::int64_t, QString>> withCaret;
};

// A function-local static is built on the first call, so the table does not depend on the
// initialization order of other globals.
const QList<RevealCase>& revealCases() {
    // A token's range holds its start but not its end. In the Bold row the token takes up units 2
    // to 6, so a caret at 6 reveals it and one at 7 does not. Only the token with the caret
    // changes: in CodeInline a caret at 9 shows the double backticks while the first span stays
    // bare. Rows with equal text and hidden pin down input that must lose nothing.
    static const QList<RevealCase> cases{
        // The reveal range takes in the line's terminator, so a caret at the
        // end of the title reveals it.
        {"Heading",
         "# Title\nbody",
         "Title\nbody",
         {{0, "# Title\nbody"}, {7, "# Title\nbody"}, {8, "Title\nbody"}}},
        {"HeadingRunOnly", "#", "#", {}},
        {"HeadingLevelThree",
         "### Three\nbody",
         "Three\nbody",
         {{5, "### Three\nbody"}, {10, "Three\nbody"}}},
        {"Bold", "a **b** c", "a b c", {{2, "a **b** c"}, {6, "a **b** c"}, {7, "a b c"}}},
        {"BoldWithoutContent", "a **** b", "a **** b", {}},
        {"Italic", "a *i* c", "a i c", {{2, "a *i* c"}, {5, "a i c"}}},
        {"BoldItalic", "***bi***", "bi", {{0, "***bi***"}}},
        {"StrikeThrough", "~~s~~", "s", {{1, "~~s~~"}}},
        {"CodeInline", "`c` and ``a`b``", "c and a`b", {{0, "`c` and a`b"}, {9, "c and ``a`b``"}}},
        {"Link", "[text](http://x.org)", "text", {{0, "[text](http://x.org)"}, {20, "text"}}},
        {"LinkThatDoesNotParse", "[t](my file.md)", "t", {{3, "[t](my file.md)"}}},
        {"WikiLink", "[[Note]]", "Note", {{7, "[[Note]]"}, {8, "Note"}}},
        {"AngleAutoLink", "<https://a.org>", "https://a.org", {{1, "<https://a.org>"}}},
        {"BareAutoLink", "https://a.org", "https://a.org", {}},
        {"Subscript", "H<sub>2</sub>O", "H2O", {{1, "H<sub>2</sub>O"}, {13, "H2O"}}},
        {"Superscript", "x<sup>2</sup>", "x2", {{7, "x<sup>2</sup>"}}},
        {"CodeBlock",
         "```swift\nlet x\n```",
         "\nlet x\n",
         {{18, "\nlet x\n"}, {17, "```swift\nlet x\n```"}}},
        {"UnclosedCodeBlock", "```py\nx\n", "\nx\n", {{0, "```py\nx\n"}}},
        {"BlankCodeBlock", "```\n  \n```", "```\n  \n```", {}},
        {"Checkbox", "- [ ] task", " task", {{0, "- [ ] task"}, {4, "- [ ] task"}, {7, " task"}}},
        {"CheckedCheckbox", "- [x] done", " done", {{2, "- [x] done"}}},
        {"Image", "![cap](a.png)", "", {{0, "![cap](a.png)"}}},
        {"Separator", "---", "", {{1, "---"}}},
        {"Table", "| a | b |\n|---|---|\n| 1 | 2 |", "", {{12, "| a | b |\n|---|---|\n| 1 | 2 |"}}},
        {"SecondaryKindsHideNothing",
         "> quote\n1. item\n[r]: http://r.org\n<b>x</b>",
         "> quote\n1. item\n[r]: http://r.org\n<b>x</b>",
         {}},
    };
    return cases;
}

class MarkupReveal : public AttributePassTest, public ::testing::WithParamInterface<RevealCase> {};

} // namespace

TEST_P(MarkupReveal, HidesMarkupUnlessASelectionStartsInTheToken) {
    const RevealCase& row = GetParam();
    style(row.text);
    EXPECT_EQ(visibleText(), row.hidden) << "without a selection";
    for (const auto& [caret, visible] : row.withCaret) {
        // A caret is a selection of length zero, so an overlap test that needs a non-empty
        // intersection would miss it.
        style(row.text, {.selections = QList<Range>{Range(caret, 0)}});
        EXPECT_EQ(visibleText(), visible) << "caret at " << caret;
    }
}

TEST_P(MarkupReveal, RevealAllShowsEveryMarkup) {
    const RevealCase& row = GetParam();
    style(row.text, {.revealAll = true});
    EXPECT_EQ(visibleText(), row.text);
}

INSTANTIATE_TEST_SUITE_P(TokenKinds, MarkupReveal, ::testing::ValuesIn(revealCases()),
                         [](const auto& info) { return std::string(info.param.name); });

class SelectionReveal : public AttributePassTest {};

TEST_F(SelectionReveal, OnlyTheSelectionLocationCounts) {
    const QString text = "see [link](http://x.org) here";
    // The link takes up units 4 to 23. The first selection starts at 0 and merely runs over it,
    // while the second starts at 6, inside the label.
    style(text, {.selections = QList<Range>{Range(0, text.size())}});
    EXPECT_EQ(visibleText(), "see link here") << "a selection covering the link";
    style(text, {.selections = QList<Range>{Range(6, 10)}});
    EXPECT_EQ(visibleText(), text) << "a selection starting inside the link";
}

TEST_F(SelectionReveal, AnyOfSeveralSelectionsReveals) {
    // The tokens start at 0 and 6, so the carets at 0 and 8 fall in one each. The second pass
    // drops the first caret to show that each token is judged by itself.
    style("**a** **b**", {.selections = QList<Range>{Range(0, 0), Range(8, 0)}});
    EXPECT_EQ(visibleText(), "**a** **b**");
    style("**a** **b**", {.selections = QList<Range>{Range(8, 0)}});
    EXPECT_EQ(visibleText(), "a **b**");
}

TEST_F(SelectionReveal, WithoutSelectionsTheViewsCaretsReveal) {
    view.carets = {Range(1, 0)};
    // An absent list is not an empty one: nullopt makes the pass fall back on the view's carets,
    // here the one at 1 in the first token.
    style("**a** **b**", {.selections = std::nullopt});
    EXPECT_EQ(visibleText(), "**a** b");
}

TEST_F(SelectionReveal, HiddenSpaceAfterHeadingRunTakesNoRoom) {
    style("## Title");
    EXPECT_TRUE(isHidden(0));
    EXPECT_TRUE(isHidden(1));
    // The space keeps a font of normal width, unlike the two signs before it, so it has to be made
    // invisible by colour and its room taken back by kerning.
    const Attributes space = at(2);
    EXPECT_EQ(space.color(AttributeName::ForegroundColor)->alpha(), 0);
    EXPECT_FALSE(isZeroWidthFont(*space.font()));
    // The negative kern cancels the advance of a space measured in the title's own font: a space 6
    // wide would get -6, leaving the title at the line's start.
    EXPECT_DOUBLE_EQ(space.number(AttributeName::Kern),
                     -QFontMetricsF(fontAt(3)).horizontalAdvance(u' '));
}
