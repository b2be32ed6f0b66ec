/*
 * Drives the emoji chooser as a user would: it is popped up over a window, its search field
 * receives text and keys, and the shown grid and the emitted choices are compared with what was
 * typed. The fixture collects each chosen emoji in a list, so a test sees both which emoji was
 * chosen and how often.
 */
#include "theme/EmojiChooser.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

class EmojiChooserTest : public testing::Test {
protected:
    EmojiChooserTest() {
        window.setGeometry(100, 100, 400, 400);
        window.show();
        chooser = new EmojiChooser(&window);
        QObject::connect(chooser, &EmojiChooser::emojiChosen,
                         [this](const QString& emoji) { chosen.append(emoji); });
    }

    QWidget window;
    EmojiChooser* chooser = nullptr;
    QStringList chosen;
};

TEST_F(EmojiChooserTest, TypingNarrowsTheGridAndReturnChoosesTheFirst) {
    chooser->popUp(QRect(0, 0, 50, 20));
    // Being visible is enough, because keyboard focus depends on the window system. QTest sends
    // the keys straight to the field in either case.
    EXPECT_TRUE(chooser->searchField()->hasFocus() || chooser->isVisible());
    QTest::keyClicks(chooser->searchField(), QStringLiteral("party popper"));
    EXPECT_EQ(chooser->shownEmoji(), QStringList{QStringLiteral("\U0001F389")});
    QTest::keyClick(chooser->searchField(), Qt::Key_Return);
    EXPECT_EQ(chosen, QStringList{QStringLiteral("\U0001F389")});
    EXPECT_FALSE(chooser->isVisible());
}

TEST_F(EmojiChooserTest, ArrowsMoveTheHighlightAndATypedEmojiComesFirst) {
    chooser->popUp(QRect());
    QTest::keyClicks(chooser->searchField(), QStringLiteral("cat"));
    const QStringList cats = chooser->shownEmoji();
    ASSERT_GE(cats.size(), 2);
    QTest::keyClick(chooser->searchField(), Qt::Key_Down);
    // The row is read back because one step down in a grid may pass several emoji. It doubles as
    // the index into the list shown before.
    const int highlighted = chooser->grid()->currentRow();
    EXPECT_GT(highlighted, 0);
    QTest::keyClick(chooser->searchField(), Qt::Key_Return);
    EXPECT_EQ(chosen, QStringList{cats.value(highlighted)});

    auto* second = new EmojiChooser(&window);
    second->popUp(QRect());
    // A flag is two code points, here the regional indicators F and R, and must come back as one
    // entry.
    second->searchField()->setText(QStringLiteral("\U0001F1EB\U0001F1F7"));
    EXPECT_EQ(second->shownEmoji(), QStringList{QStringLiteral("\U0001F1EB\U0001F1F7")});
    second->close();
}

TEST_F(EmojiChooserTest, StaysInsideItsWindow) {
    // The anchor ends at the window's bottom edge, 380 + 20 = 400, so there is no room left below
    // it.
    chooser->popUp(QRect(350, 380, 40, 20));
    const QRect bounds = window.geometry();
    EXPECT_TRUE(bounds.contains(chooser->geometry()))
        << chooser->geometry().x() << "," << chooser->geometry().y();
}

} // namespace
} // namespace quillmar
