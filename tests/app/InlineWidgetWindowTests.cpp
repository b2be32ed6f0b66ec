#include "ApplicationFixture.h"
#include "WindowInput.h"
#include "documents/FileFinderWindow.h"
#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "editor/NoteTextView.h"
#include "platform/text/LayoutManager.h"
#include "platform/text/UndoManager.h"
#include "sidebar/views/ContentFindController.h"
#include "sidebar/views/SidebarSearchView.h"
#include "theme/SystemColors.h"
#include "theme/ThemeService.h"
#include "widgets/MDCheckboxViewController.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>
#include <QWindow>

namespace quillmar::test {
namespace {

using InlineWidgetWindowTest = ApplicationFixture;

// Opens the note handed in at launch and waits until the editor shows it.
NoteTextView* openedNote(MainViewController& pane, const QByteArray& content) {
    if (!waitUntil(
            [&] { return pane.shownNote() && pane.shownNote()->textView()->string() == content; }))
        return nullptr;
    return pane.shownNote()->textView();
}

// A person ticks a task in a note: the file on disk follows after the save,
// and one undo puts the note back.
TEST_F(InlineWidgetWindowTest, ACheckboxClickIsOneUndoableEditOfTheFile) {
    const QByteArray content = "# Tasks\n\n- [ ] buy milk\n- [ ] call mom\n";
    const QUrl note = writeFile("Documents/Quillmar/Tasks.md", content);
    launch({note});
    NoteTextView* text = openedNote(app().mainViewController(), content);
    ASSERT_NE(text, nullptr);
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(300, 5));
    text->setSelectedRange(Range(0, 0));
    ASSERT_TRUE(waitUntil([&] { return text->checkboxViews.size() == 2; }));

    QWidget* box = text->checkboxViews.at(1)->view();
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, box->geometry().center());
    // Ticked items move to the top of their list by default.
    const QByteArray ticked = "# Tasks\n\n- [x] call mom\n- [ ] buy milk\n";
    EXPECT_EQ(text->string(), QString::fromUtf8(ticked));
    EXPECT_TRUE(waitUntil([&] { return readFile(note) == ticked; }));

    QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text->string(), QString::fromUtf8(content));
    EXPECT_TRUE(waitUntil([&] { return readFile(note) == content; }));
}

// Whether a tick, dark on the light page, shows inside the rectangle.
bool drawsTick(const QImage& shot, const QRect& rect) {
    int inked = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            inked += shot.valid(x, y) && shot.pixelColor(x, y).lightness() < 128;
    return inked >= 4;
}

// Opening the find bar's replace row moves the text down to make room; the
// checkboxes move with their markers at once and are drawn there.
TEST_F(InlineWidgetWindowTest, CheckboxesMoveWithTheTextWhenTheReplaceRowOpens) {
    const QByteArray content = "- [x] buy milk\n- [x] call mom\n";
    launch({writeFile("Documents/Quillmar/Tasks.md", content)});
    MainViewController& pane = app().mainViewController();
    NoteTextView* text = openedNote(pane, content);
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(waitUntil([&] { return text->checkboxViews.size() == 2; }));
    // The desktop activates a window that opens.
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window(), hangGuardMs));
    clickText(text, content.indexOf("buy"));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == text; }));
    // Each box covers the marker of its item, in the drawn editor too.
    const auto boxesOnTheirMarkers = [&] {
        const QImage shot = text->viewport()->grab().toImage();
        for (MDCheckboxViewController* box : text->checkboxViews) {
            const QRectF marker = textRect(text, box->attachment()->range());
            const QRect frame = box->view()->geometry();
            if (std::abs(frame.left() - marker.left()) > 1 || frame.center().y() < marker.top() ||
                frame.center().y() > marker.bottom() || !drawsTick(shot, frame))
                return false;
        }
        return true;
    };
    ASSERT_TRUE(waitUntil(boxesOnTheirMarkers));
    const double top = text->textContainerOrigin().y();

    QWindow* window = this->window().windowHandle();
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_H, Qt::ControlModifier);
    ContentFindController* find = pane.findController();
    ASSERT_TRUE(waitUntil([&] { return find->replaceRow() && find->replaceRow()->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return text->textContainerOrigin().y() > top; }));
    EXPECT_TRUE(waitUntil(boxesOnTheirMarkers));
}

FileFinderWindow* shownFinder(QWidget& window) {
    FileFinderWindow* shown = nullptr;
    waitUntil([&] {
        for (FileFinderWindow* finder : window.findChildren<FileFinderWindow*>())
            if (finder->isShowed() && finder->isVisible())
                shown = finder;
        return shown != nullptr;
    });
    return shown;
}

// Typing a wiki link lists at most eight notes just below the caret, inside
// the window; the editor keeps the focus and the typing while the arrows,
// Return and Escape go to the list.
TEST_F(InlineWidgetWindowTest, TheLinkPopupListsNotesUnderTheCaretWhileTheEditorKeepsTyping) {
    for (int index = 0; index < 10; ++index)
        writeFile(QStringLiteral("Documents/Quillmar/Target %1.md").arg(index), "x");
    const QByteArray content = "Links\n";
    const QUrl note = writeFile("Documents/Quillmar/Plan.md", content);
    launch({note});
    NoteTextView* text = openedNote(app().mainViewController(), content);
    ASSERT_NE(text, nullptr);
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(300, 5));
    text->setSelectedRange(Range(text->string().size(), 0));
    QTest::keyClicks(text, "[[Targ");

    FileFinderWindow* finder = shownFinder(window());
    ASSERT_NE(finder, nullptr);
    EXPECT_EQ(finder->actions().size(), 8);
    EXPECT_EQ(finder->parentWidget(), &window());
    EXPECT_TRUE(window().rect().contains(finder->geometry()));
    const QRect caret =
        text->viewport()->rect().translated(text->viewport()->mapTo(&window(), QPoint()));
    EXPECT_TRUE(caret.contains(finder->geometry().topLeft() - QPoint(0, 4)));
    EXPECT_EQ(QApplication::focusWidget(), text);

    QTest::keyClick(text, Qt::Key_Down);
    EXPECT_EQ(finder->selectedIndex(), 1);
    EXPECT_TRUE(text->string().endsWith(QStringLiteral("[[Targ")));
    QTest::keyClicks(text, "et");
    EXPECT_TRUE(text->string().endsWith(QStringLiteral("[[Target")));
    EXPECT_EQ(QApplication::focusWidget(), text);

    FileFinderWindow* current = shownFinder(window());
    ASSERT_NE(current, nullptr);
    QTest::keyClick(text, Qt::Key_Escape);
    EXPECT_FALSE(current->isVisible());
    EXPECT_TRUE(text->string().endsWith(QStringLiteral("[[Target")));
    EXPECT_EQ(QApplication::focusWidget(), text);
}

// Near the bottom right of the window the list goes above the caret and
// keeps a margin from the window's edges.
TEST_F(InlineWidgetWindowTest, TheLinkPopupStaysInsideTheWindowNearItsEdges) {
    writeFile("Documents/Quillmar/Target.md", "x");
    QByteArray content;
    for (int line = 0; line < 200; ++line)
        content += "filler text that is long enough to reach the right side of the editor\n";
    const QUrl note = writeFile("Documents/Quillmar/Plan.md", content);
    launch({note});
    NoteTextView* text = openedNote(app().mainViewController(), content);
    ASSERT_NE(text, nullptr);
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(300, 5));
    // The end of a long last line: the bottom right of the visible text.
    text->setSelectedRange(Range(text->string().size() - 1, 0));
    QTest::keyClicks(text, " padding padding [[Targ");
    text->scrollRangeToVisible(text->selectedRange());

    FileFinderWindow* finder = shownFinder(window());
    ASSERT_NE(finder, nullptr);
    const QRect inside = window().rect().adjusted(8, 8, -8, -8);
    EXPECT_TRUE(inside.contains(finder->geometry()))
        << finder->geometry().x() << "," << finder->geometry().y();
    EXPECT_EQ(QApplication::focusWidget(), text);
}

// In the dark theme the link list is a panel of the dark window colour with
// rounded corners and a hairline outline, and its highlighted row is a
// rounded band of the dark selection colour.
TEST_F(InlineWidgetWindowTest, TheLinkPopupIsDrawnInTheDarkThemesColours) {
    ThemeService& themes = ThemeService::shared();
    const InstalledTheme previous = themes.selectedTheme();
    const auto restore = qScopeGuard([&] { themes.selectTheme(previous); });
    for (const InstalledTheme& theme : themes.themes())
        if (theme.id == "builtin:dark")
            themes.selectTheme(theme);
    ASSERT_TRUE(isDarkThemeActive());
    writeFile("Documents/Quillmar/Target.md", "x");
    writeFile("Documents/Quillmar/Targets.md", "x");
    const QByteArray content = "Links\n";
    launch({writeFile("Documents/Quillmar/Plan.md", content)});
    NoteTextView* text = openedNote(app().mainViewController(), content);
    ASSERT_NE(text, nullptr);
    // The desktop activates a window that opens.
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window(), hangGuardMs));
    clickText(text, content.size());
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == text; }));
    QWindow* window = this->window().windowHandle();
    for (const char key : QByteArray("[[Targ"))
        QTest::keyClick(window, key);
    FileFinderWindow* finder = shownFinder(this->window());
    ASSERT_NE(finder, nullptr);
    ASSERT_EQ(finder->actions().size(), 2);

    // The panel with a margin of two pixels of what lies around it.
    const QImage shot = this->window().grab(finder->geometry().adjusted(-2, -2, 2, 2)).toImage();
    const auto at = [&](QPoint inPanel) { return shot.pixelColor(inPanel + QPoint(2, 2)); };
    const SystemColors& dark = SystemColors::of(Appearance::dark);
    const QColor around = at(QPoint(-2, -2));
    const QSize panel = finder->size();
    EXPECT_EQ(at(QPoint(panel.width() / 2, panel.height() - 3)), dark.windowBackground);
    EXPECT_EQ(at(QPoint(0, 0)), around) << "the corner is rounded off";
    EXPECT_GT(at(QPoint(0, panel.height() / 2)).lightness(), around.lightness())
        << "a light hairline outlines the panel";
    const QRect row = finder->rowLabel(0)->geometry();
    EXPECT_EQ(at(QPoint(row.right() - 6, row.center().y())), dark.selectedTextBackground);
    EXPECT_NE(at(row.topLeft()), dark.selectedTextBackground) << "the row's band is rounded";
    const QRect other = finder->rowLabel(1)->geometry();
    EXPECT_EQ(at(QPoint(other.right() - 6, other.center().y())), dark.windowBackground);
}

} // namespace
} // namespace quillmar::test
