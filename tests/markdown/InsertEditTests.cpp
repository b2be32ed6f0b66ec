/*
 * Checks the edit that inserts a Markdown item at a caret or around a selection. Each table row
 * gives an item, a text and a selection, and the expected edit holds the range to replace, the
 * replacement and the selection to set afterwards. One loop passes the rows to
 * MarkdownInsertEdit::make and compares the whole edit, so no row depends on another.
 */
#include "markdown/MarkdownInsertEdit.h"

#include <gtest/gtest.h>

using namespace quillmar;
using namespace Qt::StringLiterals;
using Item = MarkdownInsertItem;

TEST(InsertEdit, ProducesTheReplacementAndSelection) {
    struct Case {
        const char* name;
        Item item;
        QString text;
        Range selection;
        MarkdownInsertEdit expected;
    };
    // Ranges are a start and a length, and the resulting selection counts in the text after the
    // edit. For the checkbox in abcd at 2, seven units of the replacement come before the caret,
    // hence 2 + 7 = 9. Both table rows end at 76: one adds its own line break and lands after it,
    // the other inserts 72 units at 3 and steps over the break already there. A blank selection
    // acts as a caret at its end, so the one from 1 to 4 inserts at 4.
    const Case cases[] = {
        {"heading into an empty text",
         Item::header,
         u""_s,
         Range(0, 0),
         {Range(0, 0), u"# Header"_s, Range(2, 6)}},
        {"checkbox mid-line",
         Item::checkbox,
         u"abcd"_s,
         Range(2, 0),
         {Range(2, 0), u"\n- [ ] \n"_s, Range(9, 0)}},
        {"code block at a line start",
         Item::codeBlock,
         u"x\nabc"_s,
         Range(2, 0),
         {Range(2, 0), u"```\n\n```\n"_s, Range(6, 0)}},
        {"table at the text end",
         Item::table,
         u"abc"_s,
         Range(3, 0),
         {Range(3, 0),
          u"\n| Column 1 | Column 2 |\n| -------- | -------- |\n|          |          |\n"_s,
          Range(76, 0)}},
        {"table before a line break",
         Item::table,
         u"abc\nd"_s,
         Range(3, 0),
         {Range(3, 0),
          u"\n| Column 1 | Column 2 |\n| -------- | -------- |\n|          |          |"_s,
          Range(76, 0)}},
        {"blank selection inserts",
         Item::link,
         u"a   b"_s,
         Range(1, 3),
         {Range(4, 0), u"[Link](url)"_s, Range(5, 4)}},
        {"line breaks only insert",
         Item::header,
         u"a\n\nb"_s,
         Range(1, 2),
         {Range(3, 0), u"# Header\n"_s, Range(5, 6)}},
        {"link trims line breaks",
         Item::link,
         u"word\n\n"_s,
         Range(0, 6),
         {Range(0, 4), u"[word](url)"_s, Range(7, 3)}},
        {"inline code around a backtick",
         Item::inlineCode,
         u"a`b"_s,
         Range(0, 3),
         {Range(0, 3), u"``a`b``"_s, Range(2, 3)}},
        {"inline code starting with a backtick",
         Item::inlineCode,
         u"`a`"_s,
         Range(0, 3),
         {Range(0, 3), u"`` `a` ``"_s, Range(3, 3)}},
        {"checklist lines",
         Item::checkbox,
         u"* item\n  - [x] done\n\nplain"_s,
         Range(0, 26),
         {Range(0, 26), u"* [ ] item\n  - [x] done\n\n- [ ] plain"_s, Range(0, 36)}},
        {"heading lines",
         Item::header,
         u"# one\ntwo"_s,
         Range(0, 9),
         {Range(0, 9), u"# one\n# two"_s, Range(0, 11)}},
        {"code block around one letter",
         Item::codeBlock,
         u"abc"_s,
         Range(1, 1),
         {Range(1, 1), u"\n```\nb\n```\n"_s, Range(6, 1)}},
        {"code block over lines",
         Item::codeBlock,
         u"ab\ncd"_s,
         Range(1, 3),
         {Range(0, 5), u"```\nab\ncd\n```"_s, Range(4, 5)}},
        {"media never wraps",
         Item::media,
         u"abc"_s,
         Range(0, 3),
         {Range(3, 0), u"\n![]()"_s, Range(6, 0)}},
        {"selection clamped",
         Item::inlineCode,
         u"ab"_s,
         Range(-4, 99),
         {Range(0, 2), u"`ab`"_s, Range(1, 2)}},
    };
    for (const Case& c : cases) {
        // The name is printed because the loop goes on after a failure and each row fails at this
        // same line.
        EXPECT_EQ(MarkdownInsertEdit::make(c.item, c.text, c.selection), c.expected) << c.name;
    }
}
