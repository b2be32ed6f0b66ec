#include "editor/CollapsedHeaderInsertionCaretView.h"
#include "support/TestSupport.h"
#include "theme/ThemeService.h"

#include <QAbstractAnimation>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

TEST(CollapsedHeaderInsertionCaretView, IsMadeOnceInFrontOfTheEditorsSuperviewAndBlinks) {
    QWidget superview;
    auto* editor = new QWidget(&superview);
    auto* other = new QWidget(&superview);
    CollapsedHeaderInsertionCaretView* stored = nullptr;

    auto* caret = CollapsedHeaderInsertionCaretView::ensure(stored, *editor, QColor());
    ASSERT_EQ(stored, caret);
    EXPECT_EQ(caret->parentWidget(), &superview);
    EXPECT_EQ(superview.children().last(), caret);
    EXPECT_TRUE(superview.children().contains(other));
    EXPECT_EQ(caret->color(), ThemeService::shared().color(ThemeColorKey::accentColor));
    EXPECT_TRUE(caret->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(caret->geometry(), QRect());
    EXPECT_EQ(caret->blink()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(caret->blink()->loopCount(), -1);
    EXPECT_EQ(caret->blink()->duration(),
              2 * CollapsedHeaderInsertionCaretView::BlinkPhaseMilliseconds);
    EXPECT_TRUE(test::waitUntil([&] { return caret->opacity() < 0.9; }));

    // Taken out of the superview, it goes back in front on the next use.
    caret->setParent(nullptr);
    EXPECT_EQ(CollapsedHeaderInsertionCaretView::ensure(stored, *editor, Qt::red), caret);
    EXPECT_EQ(caret->parentWidget(), &superview);
    EXPECT_EQ(superview.children().last(), caret);
}

TEST(CollapsedHeaderInsertionCaretView, TakesTheEditorsInsertionPointColour) {
    QWidget superview;
    auto* editor = new QWidget(&superview);
    CollapsedHeaderInsertionCaretView* stored = nullptr;
    auto* caret = CollapsedHeaderInsertionCaretView::ensure(stored, *editor, Qt::red);
    caret->setGeometry(0, 0, 1, 17);
    caret->setOpacity(1);
    QImage image(1, 17, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    caret->render(&image);
    EXPECT_EQ(image.pixelColor(0, 8), QColor(Qt::red));
}

} // namespace
} // namespace quillmar
