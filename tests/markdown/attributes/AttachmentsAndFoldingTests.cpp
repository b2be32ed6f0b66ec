// The inline widgets the pass collects, folded heading bodies, restyling of
// some ranges, clearing, and when the pass leaves the view alone.

#include "AttributePassFixture.h"
#include "markdown/attributes/MarkdownAttributePass.h"

#include <QFontInfo>

using namespace quillmar;
using namespace quillmar::test;

namespace {

// Adds two ways to observe a pass: the widgets as readable type and text pairs, and the number of
// editing batches the storage reports.
class PassAttachments : public AttributePassTest {
protected:
    // Pairs a widget's type with the markup it covers, so expected lists can be written as text
    // instead of offsets.
    struct Placed {
        MessageAttachmentType type;
        QString text;
        friend bool operator==(const Placed&, const Placed&) = default;
        friend void PrintTo(const Placed& placed, std::ostream* stream) {
            *stream << static_cast<int>(placed.type) << ':' << placed.text.toStdString();
        }
    };

    // Keeps the order of the view's list, so comparing the result also checks how the widgets are
    // sorted. The text is cut out with each attachment's own range, which makes a wrong range show
    // up as wrong text.
    QList<Placed> placed() const {
        QList<Placed> result;
        for (const MessageAttachmentPointer& attachment : view.attachmentList) {
            const Range range = attachment->range();
            result.append(
                {attachment->type(), view.storage.string().mid(range.location, range.length)});
        }
        return result;
    }

    // Counts the processed edits of the view's storage.
    int batches = 0;
    // Counting starts at this call, so edits made before it are left out. Call it once per test,
    // as a second connection would count every batch twice.
    void countBatches() {
        QObject::connect(&view.storage, &TextStorage::didProcessEditing, [this] { ++batches; });
    }
};

// Holds one of each construct that can get a widget. "## Empty" is followed directly by another
// heading, which leaves it without a body to fold.
const QString note = "# Top\n"
                     "- [ ] task\n"
                     "---\n"
                     "```sh\necho hi\n```\n"
                     "| a | b |\n|---|---|\n| 1 | 2 |\n"
                     "![pic](p.png)\n"
                     "## Empty\n"
                     "## Last\n"
                     "tail";

} // namespace

TEST_F(PassAttachments, CollectsOneWidgetPerConstructInTokenOrder) {
    style(note);
    using enum MessageAttachmentType;
    EXPECT_EQ(placed(), (QList<Placed>{{header, "# Top"},
                                       {checkbox, "- [ ] "},
                                       {separator, "---"},
                                       {codeBlock, "```sh\necho hi\n```"},
                                       {table, "| a | b |\n|---|---|\n| 1 | 2 |"},
                                       {media, "![pic](p.png)"},
                                       {header, "## Last"}}))
        << "no toggle for a heading with an empty body";
    const MessageAttachmentPointer& top = view.attachmentList.front();
    ASSERT_TRUE(top->headerBlock());
    // The id is the location and length of the heading's marker: the single "#" at 0 gives "0:1".
    EXPECT_EQ(top->headerBlock()->id, "0:1");
    EXPECT_EQ(top->token(), tokens.front());
    EXPECT_EQ(top->controller(), nullptr);
    // All widgets reach the view in one replaceAttachments() call.
    EXPECT_EQ(view.attachmentStores, 1);
}

TEST_F(PassAttachments, RevealAllKeepsOnlyCodeBlockWidgets) {
    style(note, {.revealAll = true});
    EXPECT_EQ(placed(), (QList<Placed>{{MessageAttachmentType::codeBlock, "```sh\necho hi\n```"}}));
}

TEST_F(PassAttachments, RevealedTokensGetNoWidgetButCodeBlocksKeepTheirs) {
    // rangeOf() searches the storage, so the text has to be loaded before the caret positions can
    // be worked out. value() throws if the markup is not found.
    load(note);
    const std::int64_t tableStart = rangeOf("| a").value().location;
    const std::int64_t codeStart = rangeOf("```sh").value().location;
    // The three carets stand in the table's first row, in the opening fence and at the start of
    // the first heading. The table and the heading lose their widgets, while the code block keeps
    // its own.
    style(note, {.selections =
                     QList<Range>{Range(tableStart + 3, 0), Range(codeStart + 1, 0), Range(0, 0)}});
    using enum MessageAttachmentType;
    EXPECT_EQ(placed(), (QList<Placed>{{checkbox, "- [ ] "},
                                       {separator, "---"},
                                       {codeBlock, "```sh\necho hi\n```"},
                                       {media, "![pic](p.png)"},
                                       {header, "## Last"}}));
}

TEST_F(PassAttachments, FoldedBodiesCollapseAndGetNoStyling) {
    const QString text = "# A\nbody **bold**\n## B\ninner\n# C\nafter **x**";
    style(text, {.folded = {"0:1", "18:2"}});
    const Range body = headerBlocks.front().bodyRange;
    // The body runs past the deeper heading up to the next one of the same level, and takes in the
    // line end before it.
    ASSERT_EQ(view.storage.string().mid(body.location, body.length),
              "body **bold**\n## B\ninner\n");
    for (std::int64_t index = body.location; index < body.end(); ++index) {
        const QFont font = fontAt(index);
        // Folded text stays in the storage and is collapsed by a tiny font, a clear colour and a
        // tiny line height. The bold word must not get its usual font, which would undo the
        // collapse.
        EXPECT_DOUBLE_EQ(font.pointSizeF(), 0.1) << "at " << index;
        EXPECT_FALSE(font.bold()) << "at " << index;
        EXPECT_EQ(colorAt(index).alpha(), 0) << "at " << index;
        EXPECT_DOUBLE_EQ(paragraphStyleAt(index).maximumLineHeight, 0.1) << "at " << index;
        EXPECT_EQ(paragraphStyleAt(index).lineSpacing, 0) << "at " << index;
    }
    using enum MessageAttachmentType;
    EXPECT_EQ(placed(), QList<Placed>({{header, "# A"}, {header, "# C"}}))
        << "the folded heading inside the body gets no toggle";
    EXPECT_TRUE(fontAt(rangeOf("x").value().location).bold()) << "after the fold";
    EXPECT_EQ(visibleText(), "A\nC\nafter x");
}

TEST_F(PassAttachments, RestylingRangesKeepsWidgetsOutsideThem) {
    const QString text = "---\n**a**\n- [ ] b\n---\n";
    style(text);
    // Holding the old pointers lets the checks below tell a kept widget from a new one of the same
    // type.
    const QList<MessageAttachmentPointer> before = view.attachmentList.entries();
    ASSERT_EQ(before.size(), 3);

    // A caret in the check box marker; only the item's line is restyled.
    const Range item = rangeOf("- [ ] b").value();
    QList<MDToken> itemTokens;
    for (const MDToken& token : tokens) {
        // Passes on just the tokens that lie within the item, to match the range that is restyled.
        if (item.contains(token.range())) {
            itemTokens.append(token);
        }
    }
    MarkdownAttributePass::applyAttributes(itemTokens, view, baseFont, hiddenFont,
                                           QList<Range>{Range(item.location + 1, 0)}, false, {}, {},
                                           QList<Range>{Range(item.location, item.length)});
    // The caret reveals the marker, so the old checkbox is removed and no new one is made; the two
    // separators stay.
    ASSERT_EQ(view.attachmentList.size(), 2);
    EXPECT_EQ(view.attachmentList[0], before[0]) << "same objects outside the range";
    EXPECT_EQ(view.attachmentList[1], before[2]);
    EXPECT_EQ(visibleText(), "\na\n- [ ] b\n\n") << "only the item is revealed";

    // Restyled back, the new checkbox takes its place in text order.
    MarkdownAttributePass::applyAttributes(itemTokens, view, baseFont, hiddenFont, QList<Range>{},
                                           false, {}, {},
                                           QList<Range>{Range(item.location, item.length)});
    ASSERT_EQ(view.attachmentList.size(), 3);
    EXPECT_EQ(view.attachmentList[1]->type(), MessageAttachmentType::checkbox);
    // The widget is a new object, not the one from the first pass, so pointers to widgets inside a
    // restyled range go stale.
    EXPECT_NE(view.attachmentList[1], before[1]);
    EXPECT_EQ(view.attachmentList[2], before[2]);
}

TEST_F(PassAttachments, RestyledListComesOutSortedByLocation) {
    style("---\n- [ ] a\n---\n- [ ] b\n");
    const QList<MessageAttachmentPointer> ordered = view.attachmentList.entries();
    ASSERT_EQ(ordered.size(), 4);
    // Puts the list out of order on purpose. The pass below makes no widget and drops the one in
    // the first line, so the sorted result can come only from the replacement itself.
    view.attachmentList.reset({ordered[3], ordered[1], ordered[2], ordered[0]});
    tokens.clear();
    restyle({.ranges = QList<Range>{Range(0, 4)}});
    EXPECT_EQ(view.attachmentList.entries(),
              (QList<MessageAttachmentPointer>{ordered[1], ordered[2], ordered[3]}));
}

TEST_F(PassAttachments, RestylingResetsOnlyTheGivenRanges) {
    style("**a**\n**b**");
    // With no tokens the pass can only reset text, which shows exactly how far the reset reaches.
    tokens.clear();
    // The first line and its line end take 6 units, so this range is the whole second line. Its
    // markup becomes visible again while the first line stays styled.
    restyle({.ranges = QList<Range>{Range(6, 5)}});
    EXPECT_EQ(visibleText(), "a\n**b**");
    EXPECT_TRUE(fontAt(2).bold());
    EXPECT_FALSE(fontAt(8).bold());
}

TEST_F(PassAttachments, RangesAreClampedToTheText) {
    style("**a** b");
    tokens.clear();
    // The first range is cut to units 0 and 1, since -4 + 6 = 2, and the second to the last letter
    // at 6. The opening stars therefore show again, while the closing stars at 3 and 4 stay
    // hidden.
    restyle({.ranges = QList<Range>{Range(-4, 6), Range(6, 100)}});
    EXPECT_EQ(visibleText(), "**a b");
    EXPECT_FALSE(fontAt(0).bold());
    EXPECT_TRUE(fontAt(2).bold()) << "outside both ranges";
}

TEST_F(PassAttachments, FoldingWhileRestylingRangesCollapsesOnlyInsideThem) {
    style("# A\nbody\n# B\nnext");
    tokens.clear();
    // The body starts at 4, so the range of units 3 to 5 straddles its edge: the line end at 3 is
    // just reset, and 4 and 5 collapse. Unit 6 is in the body but outside the range, and keeps the
    // font of the first pass.
    restyle({.folded = {"0:1"}, .ranges = QList<Range>{Range(3, 3), Range(13, 4)}});
    EXPECT_EQ(fontAt(3), baseFont) << "restyled, before the body";
    EXPECT_DOUBLE_EQ(fontAt(4).pointSizeF(), 0.1) << "restyled, in the body";
    EXPECT_DOUBLE_EQ(fontAt(5).pointSizeF(), 0.1) << "restyled, in the body";
    EXPECT_EQ(at(4).value(AttributeName::HiddenLine), QVariant(true))
        << "folded lines are marked for the typesetter to lay out at no height";
    EXPECT_EQ(fontAt(6), baseFont) << "in the body, not restyled";
    EXPECT_FALSE(at(3).contains(AttributeName::HiddenLine)) << "before the body";
}

TEST_F(PassAttachments, ClearingLeavesPlainTextAndKeepsFoldsFolded) {
    const QString text = "# A\n**body**\n# B\n- [ ] c";
    style(text, {.folded = {"0:1"}});
    // Makes sure there is something to clear, as the check after the pass would otherwise prove
    // nothing.
    ASSERT_FALSE(view.attachmentList.isEmpty());
    // Clearing is a pass over the whole text without tokens or heading blocks. The collapsed
    // ranges are still handed in, because without them the reset would unfold the body.
    MarkdownAttributePass::applyAttributes({}, view, baseFont, hiddenFont, QList<Range>{}, false,
                                           {}, collapsedRanges,
                                           QList<Range>{Range(0, text.size())});
    EXPECT_TRUE(view.attachmentList.isEmpty());
    const Range body = collapsedRanges.front();
    for (std::int64_t index = 0; index < text.size(); ++index) {
        if (body.containsLocation(index)) {
            EXPECT_DOUBLE_EQ(fontAt(index).pointSizeF(), 0.1) << "at " << index;
            continue;
        }
        EXPECT_EQ(fontAt(index), baseFont) << "at " << index;
        EXPECT_EQ(colorAt(index), themeColor(ThemeColorKey::textColor)) << "at " << index;
        EXPECT_EQ(paragraphStyleAt(index), *view.defaultStyle) << "at " << index;
        EXPECT_FALSE(at(index).contains(AttributeName::Link)) << "at " << index;
    }
}

TEST_F(PassAttachments, ChangesArriveAsOneEditingBatch) {
    countBatches();
    style("# A\n**b** [l](http://x.org) `c`\n- [ ] d");
    // load() is the first batch, so the pass has to bundle all its attribute changes into one
    // more.
    EXPECT_EQ(batches, 2) << "the text, then the styling";
}

TEST_F(PassAttachments, ReadOnlyViewIsStyledLikeAnEditableOne) {
    const QString text = "# Title\n**b** *i* `c` [l](http://x.org)\n- [x] done\n> q";
    style(text);
    // The attributes are copied out because the second style() call replaces the storage's
    // contents.
    std::vector<Attributes> editable;
    for (std::int64_t index = 0; index < text.size(); ++index) {
        editable.push_back(at(index));
    }
    view.editable = false;
    countBatches();
    style(text);
    for (std::int64_t index = 0; index < text.size(); ++index) {
        // A check box links to its own attachment, made anew by each pass.
        EXPECT_EQ(at(index).without(AttributeName::Link),
                  editable[static_cast<size_t>(index)].without(AttributeName::Link))
            << "at " << index;
    }
    EXPECT_EQ(batches, 2) << "the text, then the copied runs";
}

TEST_F(PassAttachments, ViewWithoutStorageOrDefaultStyleIsLeftAlone) {
    load("**a**");
    tokens = tokenize("**a**");
    // textStorage() now returns null, so the pass has to stop before it hands over any widgets.
    // The fixture's own helpers still reach the storage directly.
    view.hasStorage = false;
    restyle({});
    EXPECT_EQ(view.attachmentStores, 0);

    view.hasStorage = true;
    view.defaultStyle.reset();
    restyle({});
    EXPECT_EQ(view.attachmentStores, 0);
    // load() sets no attributes, so a missing font shows that the pass did not touch the text.
    EXPECT_FALSE(at(0).font());
}

TEST_F(PassAttachments, EmptyRangesLeaveTheViewAlone) {
    load("**a**");
    tokens = tokenize("**a**");
    countBatches();
    // One range has no length and the other starts beyond the five units of text, so clamping
    // leaves nothing to style.
    restyle({.ranges = QList<Range>{Range(2, 0), Range(9, 3)}});
    // An empty list means no ranges at all, which differs from an unset option, where the whole
    // text is styled.
    restyle({.ranges = QList<Range>{}});
    EXPECT_EQ(batches, 0);
    EXPECT_EQ(view.attachmentStores, 0);
}

// Tokens of a longer text (a caller behind an edit) style only what exists.
TEST_F(PassAttachments, StaleTokensStyleOnlyInsideTheText) {
    const QString full = note + "\n[l](http://x.org) **b** `c` [[n]] <https://a.org>";
    const QList<MDToken> fullTokens = tokenize(full);
    // Cuts the text at every seventh unit, starting with an empty text, so that the ends fall at
    // varied places inside the markup.
    for (qsizetype length = 0; length <= full.size(); length += 7) {
        load(full.left(length));
        // Set after load() to outlive the shortened text. restyle() still builds the heading
        // blocks from the stored text, so only the tokens are out of step.
        tokens = fullTokens;
        restyle({});
        ASSERT_EQ(view.storage.length(), length);
        for (std::int64_t index = 0; index < length; ++index) {
            ASSERT_TRUE(at(index).font()) << "length " << length << ", at " << index;
        }
    }
}
