#include "platform/text/LayoutManager.h"
#include "platform/text/TextContainer.h"
#include "textkit/QMTextStorage.h"

#include <gtest/gtest.h>

using namespace quillmar;

TEST(QMTextStorageLayout, LayoutReadsFixParagraphStylesLazily) {
    auto storage = std::make_shared<QMTextStorage>();
    storage->setAttributedString(AttributedString(QStringLiteral("first line\nsecond line"), {}));
    LayoutManager manager;
    TextContainer container(QSizeF(300, TextContainer::UnlimitedHeight));
    manager.addTextContainer(&container);
    manager.setTextStorage(storage);
    manager.setAllowsNonContiguousLayout(true);
    const double natural = manager.lineFragmentRectForGlyphAtIndex(0).height();

    // A style on the middle of the second paragraph only: the paragraph takes
    // the style of its start (none) once layout reads it.
    ParagraphStyle tall;
    tall.minimumLineHeight = 50;
    (void)storage->addAttribute(AttributeName::ParagraphStyle, QVariant::fromValue(tall),
                                Range(15, 3));
    ASSERT_FALSE(storage->unfixedIndexes().isEmpty());
    EXPECT_DOUBLE_EQ(manager.lineFragmentRectForGlyphAtIndex(15).height(), natural);
    EXPECT_FALSE(storage->attributesAtIndex(16)->paragraphStyle().has_value());

    // On the paragraph's start it spreads to the whole paragraph.
    (void)storage->addAttribute(AttributeName::ParagraphStyle, QVariant::fromValue(tall),
                                Range(11, 1));
    EXPECT_DOUBLE_EQ(manager.lineFragmentRectForGlyphAtIndex(15).height(), 50);
    EXPECT_EQ(storage->attributesAtIndex(20)->paragraphStyle(), tall);
}
