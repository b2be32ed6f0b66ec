/*
 * Checks how a byte stream arriving in chunks is cut into lines, and how finished lines are
 * decoded as strict UTF-8. The splitter works on bytes and holds an unfinished tail until a later
 * append completes it, so decoding has to wait for a whole line. A tail that outgrows the peer
 * buffer limit puts the splitter into a lasting overflowed state.
 */
#include "agents/LineSplitter.h"
#include "platform/core/PeerBufferLimit.h"
#include "platform/core/StrictUtf8.h"

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

TEST(LineSplitter, KeepsACharacterSplitAcrossChunksIntact) {
    const QByteArray line = QStringLiteral("a😀b").toUtf8();
    // The emoji is the four bytes f0 9f 98 80, starting at index 1, so the cut is at 3 and the
    // first chunk ends after f0 9f. Decoding that chunk alone would fail.
    const qsizetype cut = line.indexOf('\xf0') + 2;
    LineSplitter splitter;
    EXPECT_TRUE(splitter.append(line.first(cut)).isEmpty());
    const QList<QByteArray> lines = splitter.append(line.sliced(cut) + '\n');
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(decodeStrictUtf8(lines[0], InitialByteOrderMark::drop), QStringLiteral("a😀b"));
}

TEST(LineSplitter, SplitsOnlyAtLineFeedsAndKeepsTheRest) {
    LineSplitter splitter;
    // The carriage return stays part of the line, and two line feeds in a row give an empty line.
    EXPECT_EQ(splitter.append("one\r\ntwo\n\nthr"), (QList<QByteArray>{"one\r", "two", ""}));
    EXPECT_EQ(splitter.append("ee"), QList<QByteArray>{});
    EXPECT_EQ(splitter.append("\nfour"), QList<QByteArray>{"three"});
    EXPECT_EQ(splitter.takeRemainder(), "four");
    // Taking the remainder also clears it, so this line feed ends an empty line, not "four" again.
    EXPECT_EQ(splitter.append("\n"), QList<QByteArray>{""});
}

TEST(LineSplitter, LongLineInSmallChunksStaysLinear) {
    LineSplitter splitter;
    const QByteArray chunk(16, 'x');
    for (int i = 0; i < 200000; ++i) {
        ASSERT_TRUE(splitter.append(chunk).isEmpty());
    }
    const QList<QByteArray> lines = splitter.append("\n");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].size(), 16 * 200000);
}

TEST(LineSplitter, ALineThatNeverEndsOverflowsAtTheBound) {
    const PeerBufferLimit::Override bound(64);
    LineSplitter splitter;
    // A line of exactly 64 bytes is still allowed. The 60 bytes after it are held, and the next
    // five make 65, one past the bound.
    EXPECT_EQ(splitter.append(QByteArray(64, 'x') + "\n" + QByteArray(60, 'y')),
              QList<QByteArray>{QByteArray(64, 'x')});
    EXPECT_FALSE(splitter.overflowed());
    EXPECT_TRUE(splitter.append("yyyyy").isEmpty());
    EXPECT_TRUE(splitter.overflowed());
    // Nothing is kept or split any more.
    EXPECT_TRUE(splitter.append("\nnext\n").isEmpty());
    EXPECT_TRUE(splitter.takeRemainder().isEmpty());
}

TEST(LineSplitter, StrictDecodingRefusesMalformedBytes) {
    EXPECT_EQ(decodeStrictUtf8("plain", InitialByteOrderMark::drop), QStringLiteral("plain"));
    // The first text lacks the last byte of a four-byte character; the byte ff in the second
    // cannot occur in UTF-8 at all.
    EXPECT_FALSE(decodeStrictUtf8("\xf0\x9f\x98", InitialByteOrderMark::drop));
    EXPECT_FALSE(decodeStrictUtf8("\xff", InitialByteOrderMark::drop));
}

} // namespace
