#include "platform/core/GapBuffer.h"

#include <QString>
#include <gtest/gtest.h>
#include <random>

using namespace quillmar;
using namespace Qt::StringLiterals;

namespace {

QString joined(const SplitText& text) {
    return text.head().toString() + text.tail().toString();
}

} // namespace

// Edits far apart, next to each other, growing past the gap and deleting,
// with whole reads in between, always read back as a plain string would.
TEST(GapBuffer, ReadsBackLikeAStringThroughRandomEdits) {
    std::mt19937 random(7);
    QString expected = QString(20'000, u'a');
    for (qsizetype index = 0; index < expected.size(); index += 97)
        expected[index] = u'\n';
    GapBuffer buffer(expected);
    for (int step = 0; step < 3000; ++step) {
        const qsizetype location = random() % (expected.size() + 1);
        const qsizetype removed = std::min<qsizetype>(random() % 40, expected.size() - location);
        // Now and then a replacement larger than any gap.
        const qsizetype inserted = step % 500 == 0 ? 9000 : random() % 30;
        const QString replacement(inserted, QChar(u'b' + step % 20));
        expected.replace(location, removed, replacement);
        buffer.replace(Range(location, removed), replacement);
        ASSERT_EQ(buffer.size(), expected.size()) << step;
        if (step % 100 == 0)
            ASSERT_EQ(buffer.string(), expected) << step;
        else
            ASSERT_EQ(joined(buffer.parts()), expected) << step;
    }
}

TEST(GapBuffer, ACopyOfTheWholeTextKeepsItsUnitsThroughLaterEdits) {
    GapBuffer buffer(u"one two three"_s);
    buffer.replace(Range(3, 0), u" and"_s);
    const QString copy = buffer.string();
    buffer.replace(Range(0, 3), u"ONE"_s);
    buffer.replace(Range(buffer.size(), 0), u"!"_s);
    EXPECT_EQ(copy, u"one and two three"_s);
    EXPECT_EQ(buffer.string(), u"ONE and two three!"_s);
}

TEST(GapBuffer, AReplacementMayBeReadFromTheBufferItself) {
    GapBuffer buffer(u"abcdef"_s);
    buffer.replace(Range(6, 0), u"-"_s);
    const QStringView own = buffer.parts().head().first(3);
    buffer.replace(Range(0, 0), own);
    EXPECT_EQ(buffer.string(), u"abcabcdef-"_s);
}

TEST(SplitText, CopiesAcrossTheSplitAndClampsToTheText) {
    const QString head = u"abc"_s;
    const QString tail = u"defg"_s;
    const SplitText text(head, tail);
    EXPECT_EQ(text.size(), 7);
    EXPECT_EQ(text[2], u'c');
    EXPECT_EQ(text[3], u'd');
    EXPECT_EQ(text.copy(Range(1, 4)), u"bcde"_s);
    EXPECT_EQ(text.copy(Range(4, 2)), u"ef"_s);
    EXPECT_EQ(text.copy(Range(5, 10)), u"fg"_s);
    EXPECT_EQ(text.copy(Range(0, 2)), u"ab"_s);
}

// A buffer that shares its text takes its own copy with room when asked, so
// that its first edit happens in place and leaves the sharer's text alone.
TEST(GapBuffer, OpeningRoomLetsTheFirstEditHappenInPlace) {
    const QString shared = u"one two three"_s;
    GapBuffer buffer(shared);
    buffer.openRoom();
    const auto* units = buffer.parts().head().utf16();
    EXPECT_NE(static_cast<const void*>(units), static_cast<const void*>(shared.utf16()));
    buffer.replace(Range(3, 0), u" and"_s);
    EXPECT_EQ(buffer.parts().head().utf16(), units);
    EXPECT_EQ(buffer.string(), u"one and two three"_s);
    EXPECT_EQ(shared, u"one two three"_s);
}
