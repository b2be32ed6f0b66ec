#include "platform/core/TextBoundaries.h"

#include <gtest/gtest.h>

using quillmar::graphemeClusterBoundaries;

TEST(GraphemeClusterBoundaries, EmptyTextHasOneBoundary) {
    EXPECT_EQ(graphemeClusterBoundaries(u""), std::vector<qsizetype>{0});
}

TEST(GraphemeClusterBoundaries, KeepsCrlfFamiliesAndFlagsWhole) {
    // a, CR LF, family (man ZWJ woman ZWJ girl), flag (two regional indicators), e + U+0301
    const QString text = QString::fromUtf16(u"a\r\n\U0001F468\u200D\U0001F469\u200D\U0001F467"
                                            u"\U0001F1E9\U0001F1EA" u"e\u0301");
    EXPECT_EQ(graphemeClusterBoundaries(text), (std::vector<qsizetype>{0, 1, 3, 11, 15, 17}));
}
