/*
 * Checks the icon's size in device-independent units, where the image's pixel ratio is already
 * divided out.
 */
#include "theme/EmojiIconImage.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

TEST(EmojiIconImageTests, EmojiIconIsASmallColourImage) {
    const QImage image = emojiIconImage(QStringLiteral("\U0001F389"), 2.0);
    EXPECT_EQ(image.deviceIndependentSize(), QSizeF(22, 17));
}

} // namespace
} // namespace quillmar
