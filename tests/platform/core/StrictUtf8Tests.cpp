/*
 * Pins down a strict UTF-8 decoder whose result tests false for malformed input and otherwise
 * holds the decoded string, with an argument choosing whether a leading byte order mark stays in
 * it.
 */
#include "platform/core/StrictUtf8.h"

#include <QByteArray>
#include <gtest/gtest.h>

using namespace quillmar;

namespace {

struct RefusedCase {
    const char* name;
    QByteArray bytes;
};

} // namespace

TEST(StrictUtf8, DecodesWellFormedText) {
    const QByteArray bytes = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";
    EXPECT_EQ(decodeStrictUtf8(bytes, InitialByteOrderMark::keep), QStringLiteral("aé€😀"));
    EXPECT_EQ(decodeStrictUtf8(QByteArray(), InitialByteOrderMark::drop), QString());
    // The explicit length 3 carries the zero byte into the array; built from the bare literal, it
    // would end after "a".
    EXPECT_EQ(decodeStrictUtf8(QByteArray("a\0b", 3), InitialByteOrderMark::keep),
              QStringView(u"a\0b", 3).toString());
}

TEST(StrictUtf8, KeepsOrDropsALeadingByteOrderMarkOnly) {
    const QByteArray bytes = "\xef\xbb\xbfx\xef\xbb\xbf";
    const auto kept = decodeStrictUtf8(bytes, InitialByteOrderMark::keep);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, QStringLiteral("\ufeffx\ufeff"));
    EXPECT_EQ(kept->toUtf8(), bytes);
    EXPECT_EQ(decodeStrictUtf8(bytes, InitialByteOrderMark::drop), QStringLiteral("x\ufeff"));
}

TEST(StrictUtf8, RefusesMalformedSequences) {
    // Bytes that follow the UTF-8 bit pattern can still be refused: C0 AF would give U+002F in two
    // bytes, ED A0 80 gives U+D800, and F4 90 80 80 gives U+110000.
    const RefusedCase cases[] = {
        {"lone continuation", "a\x80"},
        {"invalid byte", "\xff"},
        {"truncated at the end", "ok\xf0\x9f\x98"},
        {"truncated inside", "\xe2\x82x"},
        {"overlong slash", "\xc0\xaf"},
        {"encoded surrogate", "\xed\xa0\x80"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decodeStrictUtf8(c.bytes, InitialByteOrderMark::keep));
        EXPECT_FALSE(decodeStrictUtf8(c.bytes, InitialByteOrderMark::drop));
    }
}
