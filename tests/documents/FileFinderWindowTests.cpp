/*
 * Tests the popup list of files that opens beside a caret while the person goes on typing in an
 * editor. Keys and clicks are sent to the editor or its neighbour, not to the popup, so the popup
 * has to pick them up on their way. The tests then read its selection, its geometry and the
 * callbacks it made.
 */
#include "documents/FileFinderWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

QList<LinkedFileAutocompleteAction> actions(int count) {
    QList<LinkedFileAutocompleteAction> list;
    for (int index = 0; index < count; ++index) {
        list.append(MDLinkedFileMatch{QUrl::fromLocalFile(QStringLiteral("/n/%1.md").arg(index)),
                                      QUrl::fromLocalFile("/n"), QString::number(index),
                                      QStringLiteral("%1.md").arg(index)});
    }
    return list;
}

class FileFinderWindowTests : public testing::Test {
protected:
    void SetUp() override {
        window.resize(600, 400);
        // The layout hands both line edits to the window, which deletes them; the pointers below
        // must not outlive it.
        auto* layout = new QVBoxLayout(&window);
        editor = new QLineEdit;
        other = new QLineEdit;
        layout->addWidget(editor);
        layout->addWidget(other);
        window.show();
        // Focus only takes effect in an active window, so this comes before setFocus.
        QApplication::setActiveWindow(&window);
        editor->setFocus();
    }

    QWidget window;
    QLineEdit* editor = nullptr;
    QLineEdit* other = nullptr;
};

TEST_F(FileFinderWindowTests, SizeFollowsTheRows) {
    EXPECT_EQ(FileFinderWindow(actions(3), &window).size(), QSize(340, 108));
    // With no matches the popup keeps a height of its own instead of shrinking to nothing.
    EXPECT_EQ(FileFinderWindow(actions(0), &window).size(), QSize(340, 44));
}

TEST_F(FileFinderWindowTests, KeysMoveAndChooseWhileTypingGoesOn) {
    FileFinderWindow finder(actions(3), &window);
    QList<QString> chosen;
    int dismissals = 0;
    finder.onSelect = [&](const LinkedFileAutocompleteAction& action) {
        chosen.append(FileFinderWindow::title(action));
    };
    finder.onDismiss = [&] { ++dismissals; };
    finder.show(QRect(10, 10, 1, 16));

    QTest::keyClick(editor, Qt::Key_Up);
    EXPECT_EQ(finder.selectedIndex(), 0);
    // Five presses on three rows stop at the last one, index 2; like Up on the first row, Down
    // does not wrap around.
    for (int press = 0; press < 5; ++press) {
        QTest::keyClick(editor, Qt::Key_Down);
    }
    EXPECT_EQ(finder.selectedIndex(), 2);
    QTest::keyClicks(editor, "ab");
    EXPECT_EQ(editor->text(), "ab");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(chosen, QList<QString>{"2"});
    // Choosing calls onSelect but leaves the popup open; closing it is up to the caller.
    EXPECT_TRUE(finder.isShowed());

    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(finder.isShowed());
    // The popup is already closed by Escape, so this call must not report a second dismissal.
    finder.dismiss();
    EXPECT_EQ(dismissals, 1);
}

TEST_F(FileFinderWindowTests, ClickOutsideClosesAndStillReachesItsTarget) {
    FileFinderWindow finder(actions(2), &window);
    int dismissals = 0;
    finder.onDismiss = [&] { ++dismissals; };
    finder.show(QRect(10, 10, 1, 16));
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_FALSE(finder.isShowed());
    EXPECT_EQ(dismissals, 1);
    // The click that closes the popup is not eaten: the field under it still takes the focus.
    EXPECT_TRUE(other->hasFocus());
}

TEST_F(FileFinderWindowTests, StaysInsideTheWindow) {
    FileFinderWindow finder(actions(2), &window);
    // Near the bottom right: above the caret, kept off the right edge.
    finder.show(QRect(590, 380, 1, 16));
    EXPECT_EQ(finder.geometry().right(), window.rect().right() - FileFinderWindow::edgeMargin);
    // QRect's bottom is the last row inside it, hence the 1: exactly anchorGap rows stay free
    // between the popup and the caret's top at 380.
    EXPECT_EQ(finder.geometry().bottom(), 380 - FileFinderWindow::anchorGap - 1);
}

} // namespace
} // namespace quillmar
