// Fonts, colours, paragraph styles and links that each token kind gets.

#include "AttributePassFixture.h"
#include "markdown/MDFileLinkResolver.h"
#include "markdown/MessageAttachment.h"
#include "storage/Settings.h"
#include "storage/StringHelper.h"
#include "theme/InterfaceFonts.h"

#include <QFontInfo>
#include <QUrl>

using namespace quillmar;
using namespace quillmar::test;

namespace {

class TokenStyling : public AttributePassTest {
protected:
    // The tests need the first match: "span" occurs twice in the monospace test, and only the
    // first one is not bold. A part that is not in the text makes value() throw, so a mistyped
    // part cannot pass unnoticed.
    std::int64_t indexOf(const QString& part) { return rangeOf(part).value().location; }
};

// A row names only the part under test, so the colours of the remaining text, such as the words
// after a quote sign, are left unchecked.
struct ColorCase {
    const char* name;
    QString text;
    QString part; // every unit of it has the colour
    ThemeColorKey color;
};

class TokenColors : public AttributePassTest, public ::testing::WithParamInterface<ColorCase> {};

} // namespace

TEST_P(TokenColors, ColoursTheTokenFromTheTheme) {
    const ColorCase& row = GetParam();
    style(row.text);
    const Range part = rangeOf(row.part).value();
    // Checking unit by unit catches a colour that covers only some of the part, for example the
    // ">" but not the space after it.
    for (std::int64_t index = part.location; index < part.end(); ++index) {
        EXPECT_EQ(colorAt(index), themeColor(row.color)) << "at " << index;
    }
}

// Some rows work as pairs. The two Swift rows share one text to tell a keyword from plain code,
// and the two item rows differ in the checkbox alone, which decides whether the task text is
// dimmed.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TokenColors,
    ::testing::Values(
        ColorCase{"PlainText", "just words", "just words", ThemeColorKey::textColor},
        ColorCase{"Heading", "## Head", "Head", ThemeColorKey::textColor},
        ColorCase{"Blockquote", "> quote", "> ", ThemeColorKey::secondaryTextColor},
        ColorCase{"List", "- item", "- ", ThemeColorKey::secondaryTextColor},
        ColorCase{"ReferenceDefinition", "[r]: http://r.org", "[r]: http://r.org",
                  ThemeColorKey::secondaryTextColor},
        ColorCase{"Html", "a <b>x</b>", "<b>", ThemeColorKey::secondaryTextColor},
        ColorCase{"Link", "[text](http://x.org)", "text", ThemeColorKey::accentColor},
        ColorCase{"BareAutoLink", "https://a.org", "https://a.org", ThemeColorKey::accentColor},
        ColorCase{"WikiLink", "[[Note]]", "Note", ThemeColorKey::accentColor},
        ColorCase{"CodeInline", "`code`", "code", ThemeColorKey::codeString},
        ColorCase{"CodeBlockWithoutLanguage", "```\nplain 12\n```", "plain 12",
                  ThemeColorKey::codeText},
        ColorCase{"CodeBlockKeyword", "```swift\nlet x\n```", "let", ThemeColorKey::codeKeyword},
        ColorCase{"CodeBlockPlainPart", "```swift\nlet x\n```", "x", ThemeColorKey::codeText},
        ColorCase{"UncheckedItem", "- [ ] task", "task", ThemeColorKey::textColor},
        ColorCase{"CheckedItem", "- [x] done", "done", ThemeColorKey::secondaryTextColor}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TokenStyling, HeadingsGrowWithTheirRankInTheInterfaceFont) {
    style("# One\n###### Six\nbody");
    const QFont one = fontAt(indexOf("One"));
    const QFont six = fontAt(indexOf("Six"));
    // The expected fonts are built from the current setting, so the test holds whichever interface
    // font is chosen. Only the sizes are fixed: 23 for the first level and 13 for the sixth.
    const auto option = Settings::interfaceFontOption();
    EXPECT_EQ(one, interfaceFont(option, 13 + 10, QFont::Normal));
    EXPECT_EQ(six, interfaceFont(option, 13, QFont::Normal));
    EXPECT_EQ(fontAt(indexOf("body")), baseFont);
}

TEST_F(TokenStyling, EmphasisConvertsTheFontUnderIt) {
    // The order matters to the lookups: "b" and "i" must first occur in their own tokens, at 2 and
    // 7, before "bi" at 13 contains both letters.
    style("**b** *i* ***bi*** ~~s~~ x");
    const QFont bold = fontAt(indexOf("b"));
    EXPECT_TRUE(bold.bold());
    EXPECT_FALSE(bold.italic());
    const QFont italic = fontAt(indexOf("i"));
    EXPECT_TRUE(italic.italic());
    EXPECT_FALSE(italic.bold());
    const QFont boldItalic = fontAt(indexOf("bi"));
    EXPECT_TRUE(boldItalic.bold());
    EXPECT_TRUE(boldItalic.italic());
    // Striking out adds an attribute and leaves the font alone, and the check on "x" shows that
    // the attribute ends with its token.
    EXPECT_EQ(fontAt(indexOf("s")), baseFont);
    EXPECT_EQ(at(indexOf("s")).number(AttributeName::StrikethroughStyle), 1);
    EXPECT_FALSE(at(indexOf("x")).contains(AttributeName::StrikethroughStyle));
}

TEST_F(TokenStyling, NestedEmphasisBuildsOnTheEnclosingToken) {
    style("> **bold ~~struck~~**");
    const std::int64_t struck = indexOf("struck");
    // The inner token must add to what the outer one set: a strike-through that started again from
    // the base font would lose the bold.
    EXPECT_TRUE(fontAt(struck).bold());
    EXPECT_EQ(colorAt(struck), themeColor(ThemeColorKey::textColor));
    EXPECT_EQ(at(struck).number(AttributeName::StrikethroughStyle), 1);
}

TEST_F(TokenStyling, CodeIsMonospaced) {
    style("`span` and **`bold span`**\n```\nblock\n```");
    EXPECT_TRUE(StringHelper::isMonospaced(fontAt(indexOf("span"))));
    // Together with the bold span below, this shows that the monospaced font takes its weight from
    // the enclosing token.
    EXPECT_FALSE(fontAt(indexOf("span")).bold());
    EXPECT_TRUE(StringHelper::isMonospaced(fontAt(indexOf("bold span"))));
    EXPECT_TRUE(fontAt(indexOf("bold span")).bold());
    EXPECT_TRUE(StringHelper::isMonospaced(fontAt(indexOf("block"))));
}

TEST_F(TokenStyling, CodeBlocksAreIndentedOnBothSides) {
    style("```\nblock\n```\nafter");
    const ParagraphStyle code = paragraphStyleAt(indexOf("block"));
    // Equal first-line and head indents keep wrapped lines of code flush with the line they
    // continue.
    EXPECT_EQ(code.firstLineHeadIndent, 15);
    EXPECT_EQ(code.headIndent, 15);
    EXPECT_EQ(code.tailIndent, -15);
    EXPECT_EQ(code.lineSpacing, 5) << "built on the view's default style";
    // The line after the closing fence must have exactly the default style, so none of the indents
    // may leak out of the block.
    EXPECT_EQ(paragraphStyleAt(indexOf("after")), *view.defaultStyle);
}

TEST_F(TokenStyling, ScriptsShrinkAndShiftFromTheBaseline) {
    style("H<sub>2</sub>O x<sup>3</sup>");
    const Attributes sub = at(indexOf("2"));
    // Sizes and shifts are fractions of the base size of 13: the font becomes 9.75, with an offset
    // of -2.6 for the subscript and 4.55 for the superscript.
    EXPECT_DOUBLE_EQ(sub.font()->pointSizeF(), 13 * 0.75);
    EXPECT_DOUBLE_EQ(sub.number(AttributeName::BaselineOffset), 13 * -0.2);
    const Attributes sup = at(indexOf("3"));
    EXPECT_DOUBLE_EQ(sup.font()->pointSizeF(), 13 * 0.75);
    EXPECT_DOUBLE_EQ(sup.number(AttributeName::BaselineOffset), 13 * 0.35);
    EXPECT_EQ(sup.color(AttributeName::ForegroundColor), themeColor(ThemeColorKey::textColor));
}

TEST_F(TokenStyling, LinksAreClickable) {
    style("[text](http://x.org/a) <https://a.org>");
    const Attributes link = at(indexOf("text"));
    EXPECT_EQ(link.value(AttributeName::Link).toUrl(), QUrl("http://x.org/a"));
    EXPECT_EQ(link.value(AttributeName::Cursor).toInt(), Qt::PointingHandCursor);
    // The underline colour is present but fully transparent, so a link shows no line under its
    // text.
    EXPECT_EQ(link.color(AttributeName::UnderlineColor)->alpha(), 0);
    EXPECT_EQ(*link.font(), baseFont);
    // "https" cannot match inside the first link, whose address begins with "http:", so this
    // lookup lands in the angle brackets.
    EXPECT_EQ(at(indexOf("https")).value(AttributeName::Link).toUrl(), QUrl("https://a.org"));
}

TEST_F(TokenStyling, WikiLinksOpenTheNamedNote) {
    style("see [[My Note]]");
    // The expected address comes from the resolver itself, so the test does not depend on how note
    // links are spelled.
    EXPECT_EQ(at(indexOf("My Note")).value(AttributeName::Link).toUrl(),
              MDFileLinkResolver::link("My Note"));
    EXPECT_FALSE(at(indexOf("see")).contains(AttributeName::Link));
}

TEST_F(TokenStyling, DestinationThatDoesNotParseGetsNoLink) {
    // The space in the destination keeps it from parsing. The label then stays ordinary text,
    // without the link attribute or the accent colour.
    style("[t](my file.md)");
    EXPECT_FALSE(at(indexOf("t")).contains(AttributeName::Link));
    EXPECT_EQ(colorAt(indexOf("t")), themeColor(ThemeColorKey::textColor));
}

TEST_F(TokenStyling, CheckboxLinksToItsAttachment) {
    style("- [ ] task");
    // This has to stop the test on failure, since front() on an empty list below would be
    // undefined behaviour.
    ASSERT_EQ(view.attachmentList.size(), 1);
    const Attributes marker = at(0);
    const auto linked = marker.value(AttributeName::Link).value<MessageAttachmentPointer>();
    EXPECT_EQ(linked, view.attachmentList.front());
    EXPECT_EQ(marker.value(AttributeName::Cursor).toInt(), Qt::PointingHandCursor);
    // Unit 5 is the space after the closing bracket. Its kern of 19.5 widens the gap between the
    // checkbox and the task.
    EXPECT_DOUBLE_EQ(at(5).number(AttributeName::Kern), 1.5 * 13);
    EXPECT_FALSE(at(indexOf("task")).contains(AttributeName::Link));
}

TEST_F(TokenStyling, ImageLineIsTallEnoughForItsMedia) {
    // No size known: the placeholder of 200 x 120 fits in 600 - 2 x 10 - 2 x 5.
    style("![cap](pics/a.png)\n\n![b](b.png)");
    EXPECT_EQ(paragraphStyleAt(0).minimumLineHeight, 120 + 8);
    EXPECT_TRUE(at(0).flag(AttributeName::HiddenLine));
    // The view is asked for both images by their destinations as written, in document order.
    EXPECT_EQ(view.askedKeys, QStringList({"pics/a.png", "b.png"}));

    // Live heights are keyed by where the image's markup starts, here 20, so the next pass must
    // style the same text for the key to match.
    view.liveHeights.insert(indexOf("![b]"), 300);
    view.width = 150 + 30;
    style(view.storage.string());
    // A width of 180 less the 30 of margins leaves 150, narrower than the placeholder's 200. The
    // height shrinks in proportion, 120 / 200 = 0.6, giving 90 + 8 = 98.
    EXPECT_EQ(paragraphStyleAt(0).minimumLineHeight, 150 * 0.6 + 8) << "narrow view";
    // A live height is used as it is, without shrinking for the narrow view.
    EXPECT_EQ(paragraphStyleAt(indexOf("![b]")).minimumLineHeight, 300 + 8) << "live height";
}

TEST_F(TokenStyling, TableKeepsRoomAboveItsFirstLineInEditableViews) {
    const QString table = "| a | b |\n|---|---|\n| 1 | 2 |";
    style(table);
    EXPECT_EQ(paragraphStyleAt(0).paragraphSpacingBefore, 20);
    // Only the first line gets the spacing. On every row it would add up and stretch the table's
    // source lines apart.
    EXPECT_EQ(paragraphStyleAt(indexOf("| 1")).paragraphSpacingBefore, 0);
    // The table's text is hidden by transparency alone and keeps its base font, so its lines still
    // take up their normal room.
    EXPECT_EQ(colorAt(indexOf("1")).alpha(), 0);
    EXPECT_EQ(fontAt(indexOf("1")), baseFont);

    view.editable = false;
    style(table);
    EXPECT_EQ(paragraphStyleAt(0).paragraphSpacingBefore, 0);
}
