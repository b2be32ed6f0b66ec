/*
 * Tests how a list of message attachments stays ordered and in place while the text around them
 * changes. The helpers build attachments whose token covers the same range, and the tests keep
 * pointers to them, so they see both what the list still holds and where a shared attachment has
 * moved. A Range is a location and a length: Range(10, 13) is [10, 23).
 */
#include "markdown/AttachmentList.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

MessageAttachmentPointer
attachmentAt(Range range, MessageAttachmentType type = MessageAttachmentType::checkbox) {
    return std::make_shared<MessageAttachment>(
        range, type, MDToken(MDTokenKind::checkbox, range, range, MDTokenParams()));
}

// The marker is the first two units of the line and the id is derived from it, so a line at 30 has
// the marker [30, 32).
MessageAttachmentPointer toggleAt(Range line, Range body) {
    MDHeaderBlock block;
    block.markerRange = Range(line.location, 2);
    block.id = MDHeaderBlock::idOf(block.markerRange);
    block.level = 2;
    block.lineRange = line;
    block.bodyRange = body;
    return std::make_shared<MessageAttachment>(line, MessageAttachmentType::header,
                                               MDToken(MDTokenKind::h, line, line, MDTokenParams()),
                                               block);
}

QList<std::int64_t> locations(const AttachmentList& list) {
    QList<std::int64_t> found;
    for (const MessageAttachmentPointer& attachment : list)
        found.append(attachment->range().location);
    return found;
}

TEST(AttachmentList, AnEditDropsWhatItReparsedAndMovesWhatFollowsWithTokenAndBlock) {
    AttachmentList list;
    const MessageAttachmentPointer before = attachmentAt(Range(0, 5));
    const MessageAttachmentPointer inside = attachmentAt(Range(12, 3));
    const MessageAttachmentPointer toggle = toggleAt(Range(30, 6), Range(37, 20));
    // Passed in reverse order; reset() is expected to sort by location.
    list.reset({toggle, inside, before});
    ASSERT_EQ(locations(list), (QList<std::int64_t>{0, 12, 30}));

    // Three units typed at 14; the re-parsed line was [10, 20) and is [10, 23) now.
    list.applyEdit(Range(10, 13), 3);

    // The edit's range is the line after the change, so the old line was 13 - 3 = 10 units long
    // and held the attachment at 12. The heading at 30 lies beyond it and moves to 33, and its
    // body from 37 to 40.
    EXPECT_EQ(list.entries(), (QList<MessageAttachmentPointer>{before, toggle}));
    EXPECT_EQ(before->range(), Range(0, 5));
    EXPECT_EQ(toggle->range(), Range(33, 6));
    EXPECT_EQ(toggle->token().range(), Range(33, 6));
    ASSERT_TRUE(toggle->headerBlock());
    EXPECT_EQ(toggle->headerBlock()->bodyRange, Range(40, 20));
    EXPECT_EQ(toggle->headerBlock()->id, "33:2") << "the fold's key follows its heading";
    EXPECT_EQ(inside->range(), Range(12, 3)) << "a dropped attachment stays where it was";
}

TEST(AttachmentList, HeldAttachmentsFollowEveryEditPastTheLogLimit) {
    AttachmentList list;
    const MessageAttachmentPointer held = attachmentAt(Range(100, 4));
    list.reset({attachmentAt(Range(0, 2)), held});
    // Typing and deleting on the line at 10 a few thousand times: the
    // log forgets applied edits now and then.
    std::int64_t expected = 100;
    for (int step = 0; step < 3000; ++step) {
        // Three steps add one unit net (+1, +1, -1), so 3000 steps move the held attachment from
        // 100 to 1100.
        const std::int64_t delta = step % 3 == 2 ? -1 : 1;
        // The line grows with the text. It starts at 10 and so ends 70 units before the held
        // attachment, which is therefore moved and not dropped.
        const std::int64_t lineLength = 20 + (expected - 100);
        list.applyEdit(Range(10, lineLength + delta), delta);
        expected += delta;
        if (step % 700 == 0) {
            EXPECT_EQ(held->range().location, expected) << "after step " << step;
        }
    }
    EXPECT_EQ(held->range(), Range(expected, 4));
    EXPECT_EQ(held->token().range(), Range(expected, 4));
    EXPECT_EQ(locations(list), (QList<std::int64_t>{0, expected}));
}

TEST(AttachmentList, ReplacingRangesReachesLongAttachmentsThatStartFarBefore) {
    AttachmentList list;
    const MessageAttachmentPointer code =
        attachmentAt(Range(0, 5000), MessageAttachmentType::codeBlock);
    QList<MessageAttachmentPointer> all{code};
    // Ten checkboxes: all[1] is at 6000, all[2] at 6100 and all[3] at 6200.
    for (std::int64_t location = 6000; location < 7000; location += 100)
        all.append(attachmentAt(Range(location, 3)));
    list.reset(all);

    // The code block starts 4900 units before this range, so a search of nearby starts alone would
    // miss it.
    EXPECT_EQ(list.touching(Range(4900, 50)), QList<MessageAttachmentPointer>{code});
    EXPECT_EQ(list.touching(Range(6103, 0)), QList<MessageAttachmentPointer>{all[2]})
        << "touching an end counts";

    // Restyling [4990, 6150) drops the code block and the checkbox at 6000
    // and 6100; the new ones come after kept ones at the same location.
    const MessageAttachmentPointer made = attachmentAt(Range(6200, 1));
    const MessageAttachmentPointer first = attachmentAt(Range(4990, 1));
    list.replace(QList<Range>{Range(4990, 1160)}, {made, first});
    // first takes index 0, the kept checkbox at 6200 index 1, and made, at the same location,
    // index 2.
    QList<MessageAttachmentPointer> expected{first};
    for (qsizetype index = 3; index < all.size(); ++index) {
        expected.append(all[index]);
        if (index == 3)
            expected.append(made);
    }
    EXPECT_EQ(list.entries(), expected);
    EXPECT_EQ(list.indexOf(6200, MessageAttachmentType::checkbox), 1) << "the kept one first";
    EXPECT_EQ(list.indexOf(6200, MessageAttachmentType::header), -1);
}

} // namespace
} // namespace quillmar
