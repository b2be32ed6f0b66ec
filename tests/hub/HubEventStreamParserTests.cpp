/*
 * Feeds byte chunks to the event stream parser and checks the events that come out. Bytes without
 * a line end wait in the parser for the next chunk, finished lines add to the current block, and
 * an empty line turns the block into an event. State therefore carries over between append calls
 * until reset drops it. Too much of it is reported as overflow.
 */
#include "hub/HubEventStreamParser.h"

#include <QList>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

using Events = std::vector<HubEventStreamParser::Event>;

// One parser sees all chunks in order, so a line or block may be cut between them.
Events parseAll(const QList<QByteArray>& chunks) {
    HubEventStreamParser parser;
    Events events;
    for (const QByteArray& chunk : chunks) {
        auto result = parser.append(chunk);
        EXPECT_FALSE(result.overflow);
        events.insert(events.end(), result.events.begin(), result.events.end());
    }
    return events;
}

TEST(HubEventStreamParser, ReadsNamedBlocks) {
    struct Case {
        const char* name;
        QByteArray stream;
        QString event;
        QByteArray data;
    };
    // The event name loses the blanks around it, but data keeps the space after its colon. Each
    // data line gets a newline of its own, so two lines give "{\"a\":\n1}\n". A byte that is not
    // UTF-8 becomes the three bytes of U+FFFD.
    const Case cases[] = {
        {"plain", "event: hub_changed\ndata: {\"message_id\":42}\n\n", "hub_changed",
         " {\"message_id\":42}\n"},
        {"crlf", "event: ready\r\ndata:x\r\n\r\n", "ready", "x\n"},
        {"no space, tabs", "event:\t  ready \t\ndata:x\n\n", "ready", "x\n"},
        {"two data lines", "event: e\ndata:{\"a\":\ndata:1}\n\n", "e", "{\"a\":\n1}\n"},
        {"lone CR stays", "event: a\rb\ndata:x\ry\n\n", "a\rb", "x\ry\n"},
        {"comments and fields ignored", ": hi\nid: 3\nretry: 10\nevent: e\nfoo: 1\n\n", "e", ""},
        {"data before event", "data:x\n\n", "", "x\n"},
        {"invalid UTF-8", "event: e\ndata:\xff\n\n", "e", "\xef\xbf\xbd\n"},
    };
    for (const Case& c : cases) {
        const Events events = parseAll({c.stream});
        ASSERT_EQ(events.size(), 1u) << c.name;
        EXPECT_EQ(events[0].name, c.event) << c.name;
        EXPECT_EQ(events[0].data, c.data) << c.name;
    }
}

TEST(HubEventStreamParser, SplitAnywhereGivesTheSameEvents) {
    const QByteArray stream =
        "event: hub_changed\r\ndata: {\"category_id\":\"caf\xc3\xa9\"}\r\n\r\nevent: ready\n\n";
    const Events whole = parseAll({stream});
    ASSERT_EQ(whole.size(), 2u);
    // The cuts include the one between CR and LF and the one inside the two-byte "é". Neither may
    // add a line end or a replacement character.
    for (qsizetype split = 1; split < stream.size(); ++split) {
        const Events events = parseAll({stream.first(split), stream.sliced(split)});
        ASSERT_EQ(events.size(), 2u) << split;
        EXPECT_EQ(events[0].data, whole[0].data) << split;
        EXPECT_EQ(events[1].name, "ready") << split;
    }
}

TEST(HubEventStreamParser, KeepsTheUnterminatedTailAndClearsBlocks) {
    HubEventStreamParser parser;
    EXPECT_TRUE(parser.append("event: a\ndata: 1\n\nevent: b\ndata").events.size() == 1);
    const auto result = parser.append(": 2\n\n");
    ASSERT_EQ(result.events.size(), 1u);
    EXPECT_EQ(result.events[0].name, "b");
    EXPECT_EQ(result.events[0].data, " 2\n");
    parser.append("event: c\ndata: partial\n");
    parser.reset();
    // After the reset this newline ends an empty block, which still gives an event, but without
    // the name and data of block c.
    const auto afterReset = parser.append("\n");
    ASSERT_EQ(afterReset.events.size(), 1u);
    EXPECT_EQ(afterReset.events[0].name, "");
    EXPECT_EQ(afterReset.events[0].data, "");
}

TEST(HubEventStreamParser, BoundsUnconsumedBytesAndBlockData) {
    const qsizetype limit = HubEventStreamParser::maximumBufferBytes;
    {
        HubEventStreamParser parser;
        // Together with the newline this is exactly the limit, which is still allowed. The next
        // case is one byte longer.
        const QByteArray lines = QByteArray(limit - 1, ':') + '\n';
        EXPECT_FALSE(parser.append(lines).overflow);
    }
    {
        // Complete lines do not help: the limit applies before parsing.
        HubEventStreamParser parser;
        EXPECT_TRUE(parser.append(QByteArray(limit, ':') + '\n').overflow);
    }
    {
        HubEventStreamParser parser;
        const QByteArray line = "data:" + QByteArray(1000, 'x') + '\n';
        bool overflow = false;
        // Each line is consumed whole and leaves nothing waiting, so only the block's data grows,
        // by 1001 bytes a line. With no empty line to end the block, it has to overflow within 70
        // lines.
        for (int i = 0; i < 70 && !overflow; ++i)
            overflow = parser.append(line).overflow;
        EXPECT_TRUE(overflow);
    }
}

} // namespace
} // namespace quillmar
