/*
 * Checks that the caret view of a folded heading is made once, stays in front of the editor's
 * other widgets and paints in the colour it is given. Each test starts with a null pointer that
 * ensure() fills in. The first calls ensure() again after the view was taken out and expects the
 * same object back in its place.
 */
#include "editor/CollapsedHeaderInsertionCaretView.h"
#include "platform/text/TextView.h"
#include "support/TestSupport.h"
#include "theme/ThemeService.h"

#include <QAbstractAnimation>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

TEST(CollapsedHeaderInsertionCaretView, IsMadeOnceInFrontOfTheEditorsWidgetsAndBlinks) {
    TextView editor;
    auto* other = new QWidget;
    editor.addSubview(other, QRectF(0, 0, 10, 10));
    CollapsedHeaderInsertionCaretView* stored = nullptr;

    auto* caret = CollapsedHeaderInsertionCaretView::ensure(stored, editor, QColor());
    ASSERT_EQ(stored, caret);
    EXPECT_EQ(caret->parentWidget(), editor.viewport());
    EXPECT_EQ(editor.viewport()->children().last(), caret);
    // The invalid QColor passed above stands for no colour of its own, so the theme's accent
    // colour is used.
    EXPECT_EQ(caret->color(), ThemeService::shared().color(ThemeColorKey::accentColor));
    EXPECT_TRUE(caret->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(editor.subviewFrame(caret), QRectF());
    EXPECT_EQ(caret->blink()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(caret->blink()->loopCount(), -1);
    EXPECT_EQ(caret->blink()->duration(),
              2 * CollapsedHeaderInsertionCaretView::BlinkPhaseMilliseconds);
    EXPECT_TRUE(test::waitUntil([&] { return caret->opacity() < 0.9; }));

    // Taken out of the editor, it goes back in front on the next use.
    editor.removeSubview(caret);
    // Raising the other widget makes it the last child, so the check below shows that ensure()
    // restacks the caret.
    other->raise();
    EXPECT_EQ(CollapsedHeaderInsertionCaretView::ensure(stored, editor, Qt::red), caret);
    EXPECT_EQ(caret->parentWidget(), editor.viewport());
    EXPECT_EQ(editor.viewport()->children().last(), caret);
}

TEST(CollapsedHeaderInsertionCaretView, TakesTheEditorsInsertionPointColour) {
    TextView editor;
    CollapsedHeaderInsertionCaretView* stored = nullptr;
    auto* caret = CollapsedHeaderInsertionCaretView::ensure(stored, editor, Qt::red);
    caret->setGeometry(0, 0, 1, 17);
    // Full opacity keeps the running blink from mixing the red with the transparent image.
    caret->setOpacity(1);
    QImage image(1, 17, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    caret->render(&image);
    EXPECT_EQ(image.pixelColor(0, 8), QColor(Qt::red));
}

} // namespace
} // namespace quillmar
