/*
 * Tests how hidden Markdown markup is shown again under the selection, how headings are cut into
 * blocks with bodies, and that an attachment does not keep its controller alive. The reveal cases
 * tokenize a text, take the first token of the wanted kind and compare its reveal range, while
 * isRevealed is tested apart from that with hand-made ranges. The header cases pass whole token
 * lists to makeHeaderBlocks, whose callback decides which blocks are collapsed. Ranges are a start
 * and a length throughout, so expected values must be recounted whenever a sample text changes.
 */
#include "TokenDescription.h"
#include "markdown/MarkdownHelper.h"
#include "markdown/MarkupReveal.h"
#include "markdown/MessageAttachment.h"

#include <gtest/gtest.h>

using namespace quillmar;
using namespace Qt::StringLiterals;

namespace {

// A missing kind records a non-fatal failure and hands back a default token, since the fatal
// ASSERT macros cannot be used in a function that returns a value. The calling test therefore runs
// on and may report a second mismatch.
MDToken firstToken(const QString& text, MDTokenKind kind) {
    for (const MDToken& token : test::tokenize(text)) {
        if (token.kind() == kind) {
            return token;
        }
    }
    ADD_FAILURE() << "no token of kind " << rawValue(kind).data();
    return {};
}

std::optional<Range> reveal(const QString& text, MDTokenKind kind) {
    return revealRange(firstToken(text, kind), text);
}

} // namespace

TEST(MarkupReveal, RevealRangesFollowTheTokenKind) {
    struct Case {
        const char* name;
        QString text;
        MDTokenKind kind;
        std::optional<Range> expected;
    };
    // The heading "# Title" has 7 characters and its line break makes 8, while at the text end
    // there is no break to add. In "a **bc** d" the bold token starts at 2 and its 6 characters
    // include all four asterisks.
    const Case cases[] = {
        {"heading covers line and terminator", u"# Title\nx"_s, MDTokenKind::h, Range(0, 8)},
        {"heading at text end", u"# Title"_s, MDTokenKind::h, Range(0, 7)},
        {"heading of its run only", u"##\nx"_s, MDTokenKind::h, std::nullopt},
        {"heading with one space", u"# \nx"_s, MDTokenKind::h, Range(0, 3)},
        {"bold", u"a **bc** d"_s, MDTokenKind::bold, Range(2, 6)},
        {"link", u"[a](u)"_s, MDTokenKind::link, Range(0, 6)},
        {"image with empty url", u"![a]()"_s, MDTokenKind::image, Range(0, 6)},
        {"angle autolink", u"<http://a.b>"_s, MDTokenKind::autoLink, Range(0, 12)},
        {"bare autolink", u"http://a.b"_s, MDTokenKind::autoLink, std::nullopt},
        {"list hides nothing", u"- a"_s, MDTokenKind::list, std::nullopt},
        {"code span", u"``a``"_s, MDTokenKind::codeInline, Range(0, 5)},
        {"checkbox marker only", u"- [ ] task"_s, MDTokenKind::checkbox, Range(0, 5)},
        {"wiki link", u"[[x]]"_s, MDTokenKind::file, Range(0, 5)},
        {"unclosed code block", u"```\ncode"_s, MDTokenKind::codeBlock, Range(0, 8)},
        {"blank code block", u"```\n  \n```"_s, MDTokenKind::codeBlock, std::nullopt},
        {"table", u"a|b\n---|---\n1|2"_s, MDTokenKind::table, Range(0, 15)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reveal(c.text, c.kind), c.expected) << c.name;
    }
}

TEST(MarkupReveal, OnlyASelectionStartInsideRevealsTheToken) {
    // Covers offsets 2 to 7, so a caret at 2 is inside and one at 8 is already outside.
    const Range range(2, 6);
    EXPECT_TRUE(isRevealed(range, {Range(2, 0)}, false));
    EXPECT_FALSE(isRevealed(range, {Range(8, 0)}, false)) << "caret right after the span";
    EXPECT_FALSE(isRevealed(range, {Range(0, 10)}, false)) << "selection covering it";
    // One matching selection is enough: the first starts at 0, outside, but the second starts at
    // 5.
    EXPECT_TRUE(isRevealed(range, {Range(0, 0), Range(5, 3)}, false));
    EXPECT_FALSE(isRevealed(range, {Range(3, 0)}, true)) << "reveal-all shows markup as text";
    EXPECT_FALSE(isRevealed(std::nullopt, {Range(3, 0)}, false));
}

TEST(HeaderBlocks, BodiesRunToTheNextHeadingOfTheSameOrHigherRank) {
    // Line starts are 0, 4, 9, 14, 19 and 21, and the text is 24 long. A's body runs from 4 to 21,
    // which gives the length 17.
    const QString text = u"# A\ntext\n## B\n## C\nx\n# D"_s;
    QList<MDToken> tokens = test::tokenize(text);
    std::ranges::reverse(tokens); // input order does not matter
    QStringList asked;
    const QList<MDHeaderBlock> blocks =
        MarkdownHelper::makeHeaderBlocks(tokens, text, [&](const QString& id, const MDToken&) {
            asked.append(id);
            return id == u"9:2";
        });
    ASSERT_EQ(blocks.size(), 4);
    // An id is the heading's start and its level, so B at offset 9 with two marks is "9:2". The
    // callback is asked in text order although the tokens came in reversed.
    EXPECT_EQ(asked, (QStringList{u"0:1"_s, u"9:2"_s, u"14:2"_s, u"21:1"_s}));
    EXPECT_EQ(blocks[0].bodyRange, Range(4, 17)) << "A runs to the # of D";
    EXPECT_EQ(blocks[1].bodyRange, Range(14, 0)) << "B is followed at once by C";
    EXPECT_TRUE(blocks[1].isCollapsed);
    EXPECT_EQ(blocks[2].bodyRange, Range(19, 2)) << "C ends at D";
    EXPECT_EQ(blocks[3].lineRange, Range(21, 3));
    EXPECT_EQ(blocks[3].bodyRange, Range(24, 0)) << "last line without terminator";
    EXPECT_EQ(blocks[1].level, 2);
    EXPECT_EQ(blocks[1].markerRange, Range(9, 2));
}

TEST(HeaderBlocks, DeeperHeadingsDoNotEndABody) {
    const QString text = u"### X\n# Y\n### Z\nend"_s;
    const QList<MDHeaderBlock> blocks = MarkdownHelper::makeHeaderBlocks(
        test::tokenize(text), text, [](const QString&, const MDToken&) { return false; });
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(blocks[0].bodyRange, Range(6, 0));
    // Y's line ends at 10 and the text at 19, so the body is 9 long and takes in the whole Z
    // section.
    EXPECT_EQ(blocks[1].bodyRange, Range(10, 9)) << "Y runs over the deeper Z";
    EXPECT_EQ(blocks[1].id, u"6:1"_s);
}

TEST(MessageAttachment, ControllerIsHeldWeakly) {
    auto controller = std::make_unique<QObject>();
    const auto attachment = std::make_shared<MessageAttachment>(
        Range(0, 3), MessageAttachmentType::checkbox, MDToken(), std::nullopt, controller.get());
    EXPECT_EQ(attachment->controller(), controller.get());
    // Destroying the controller must turn the attachment's pointer to null, not leave it dangling,
    // and the range must stay readable afterwards.
    controller.reset();
    EXPECT_EQ(attachment->controller(), nullptr);
    EXPECT_EQ(attachment->range(), Range(0, 3));
}
