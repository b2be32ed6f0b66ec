/*
 * Drives the whole panel with simulated keys and clicks in a shown window, then reads back the
 * controller, its widgets, the delegate and the stored recents. The fixture first gives an editor
 * the focus, so a test can tell whether closing the panel gave it back. Files made with work.write
 * exist on disk only, while makeRecents also opens them, which puts them in the list shown for
 * empty text. Typed text swaps that list for suggestions. A choice leaves the panel through
 * RecordingDelegate, a reveal through the callback that fills revealed.
 */
#include "ShellFixture.h"
#include "app/shell/OpenAnythingController.h"
#include "app/shell/OpenAnythingDelegate.h"
#include "app/shell/OpenAnythingGlassCard.h"
#include "app/shell/OpenAnythingOverlayView.h"
#include "storage/FileModel.h"
#include "support/TestSupport.h"
#include "theme/NoFocusRingTextField.h"
#include "theme/ThemeService.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

// Keeps the URLs it is given and opens nothing, so a test can check which file was chosen and that
// it was chosen just once.
class RecordingDelegate : public OpenAnythingDelegate {
public:
    void openAnythingDidChoose(const std::shared_ptr<FileModel>& file) override {
        chosen.append(file->url());
    }
    QList<QUrl> chosen;
};

// A main window whose central area holds an editor that has the focus, and
// the panel ready to show over it.
class OpenAnythingPanelTest : public test::ShellFixture {
protected:
    void SetUp() override {
        test::ShellFixture::SetUp();
        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        editor = new QLineEdit;
        layout->addWidget(editor);
        window.setCentralWidget(central);
        window.resize(1000, 700);
        window.show();
        window.activateWindow();
        // Activation arrives later from the platform, and until then QApplication::focusWidget()
        // does not report the editor. Without the wait the focus checks would depend on timing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::hangGuardMs));
        editor->setFocus();
        controller.setDelegate(&delegate);
        controller.setFileRevealer([this](const QUrl& url) { revealed.append(url); });
    }

    // Opens the files in order, so the last is the newest recent item.
    QStringList makeRecents(const QStringList& names) {
        // The paths keep the order of names, the reverse of the rows: for c, b, a the list reads
        // a, b, c, so row 0 is paths.at(2).
        QStringList paths;
        for (const QString& name : names) {
            paths.append(work.write(name, ""));
        }
        open(paths);
        return paths;
    }

    // A key pressed where the keyboard focus is, which must be the search field.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focused = QApplication::focusWidget();
        // A failed ASSERT returns from this helper alone; the calling test goes on with the
        // failure recorded.
        ASSERT_EQ(focused, controller.searchField());
        QTest::keyClick(focused, key, modifiers);
    }
    void type(const QString& text) {
        ASSERT_EQ(QApplication::focusWidget(), controller.searchField());
        QTest::keyClicks(controller.searchField(), text);
    }

    QStringList rowNames() const {
        QStringList names;
        for (const auto& item : controller.source()) {
            names.append(item.name);
        }
        return names;
    }

    QMainWindow window;
    QLineEdit* editor = nullptr;
    RecordingDelegate delegate;
    QList<QUrl> revealed;
    // Declared last, so it is destroyed first, while the window, the delegate and the list its
    // callback writes to still exist.
    OpenAnythingController controller;
};

TEST_F(OpenAnythingPanelTest, ListsRecentItemsThenSuggestionsAsTheUserTypes) {
    makeRecents({"Older.md", "Project Plan.md"});
    // Written but not opened, so it can turn up only as a suggestion.
    work.write("plans.llm", "");
    controller.show(&window);
    ASSERT_TRUE(controller.isShowing());
    EXPECT_EQ(controller.overlay()->geometry(), window.rect());
    EXPECT_EQ(controller.sectionLabel()->text(), "Recent notes");
    EXPECT_EQ(rowNames(), (QStringList{"Project Plan", "Older"}));
    EXPECT_EQ(controller.selectedRow(), 0);
    // The selected first row is drawn as an accent-tinted pill in the list.
    const QImage shot = controller.resultTable()->viewport()->grab().toImage();
    // Rows are at least 58 high, so y = 30 lies in the first one; x = 8 falls on the pill and x =
    // 2 on the strip left of it.
    const QColor pill = shot.pixelColor(8, 30);
    const QColor accent = ThemeService::shared().color(ThemeColorKey::accentColor);
    EXPECT_NE(pill, shot.pixelColor(2, 30));
    EXPECT_NEAR(pill.hueF(), accent.hueF(), 0.05);

    type("plan");
    EXPECT_EQ(controller.sectionLabel()->text(), "Suggestions");
    EXPECT_EQ(rowNames(), (QStringList{"plans", "Project Plan"}));
    EXPECT_FALSE(controller.isShowingRecents());

    // With everything selected, the typed blanks replace the old text. Blanks alone count as
    // empty, so the recents come back.
    controller.searchField()->selectAll();
    type("   ");
    EXPECT_EQ(controller.sectionLabel()->text(), "Recent notes");
    EXPECT_EQ(rowNames(), (QStringList{"Project Plan", "Older"}));
}

TEST_F(OpenAnythingPanelTest, EmptyListsSayWhy) {
    controller.show(&window);
    EXPECT_EQ(controller.emptyLabel()->text(), "Your recently opened notes will appear here.");
    // isVisibleTo also looks at the parents up to the window, so a label inside a hidden card
    // would count as hidden.
    EXPECT_TRUE(controller.emptyLabel()->isVisibleTo(&window));
    EXPECT_FALSE(controller.resultTable()->isVisibleTo(&window));
    EXPECT_FALSE(controller.keyboardHint()->isVisibleTo(&window));
    type("zzz");
    EXPECT_EQ(controller.emptyLabel()->text(), "No matching notes");
    EXPECT_EQ(controller.selectedRow(), -1);
    // Return with nothing to open only beeps.
    press(Qt::Key_Return);
    EXPECT_TRUE(controller.isShowing());
    EXPECT_TRUE(delegate.chosen.isEmpty());
}

TEST_F(OpenAnythingPanelTest, ArrowKeysMoveTheSelectionWithinTheList) {
    makeRecents({"c.md", "b.md", "a.md"});
    controller.show(&window);
    // Each end is pressed once more than the list allows: three rows stop at 2 and at 0, without
    // wrapping round.
    const struct {
        Qt::Key key;
        int selected;
    } steps[] = {{Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 2},
                 {Qt::Key_Up, 1},   {Qt::Key_Up, 0},   {Qt::Key_Up, 0}};
    for (const auto& step : steps) {
        press(step.key);
        EXPECT_EQ(controller.selectedRow(), step.selected);
    }
}

TEST_F(OpenAnythingPanelTest, ReturnOpensTheSelectedItemWithoutRestoringFocus) {
    const QStringList paths = makeRecents({"c.md", "b.md", "a.md"});
    controller.show(&window);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_FALSE(controller.isShowing());
    EXPECT_EQ(delegate.chosen, (QList<QUrl>{QUrl::fromLocalFile(paths.at(1))}));
    EXPECT_NE(QApplication::focusWidget(), editor);
}

TEST_F(OpenAnythingPanelTest, DoubleClickOpensTheClickedRow) {
    const QStringList paths = makeRecents({"b.md", "a.md"});
    controller.show(&window);
    QListView* table = controller.resultTable();
    // visualRect answers in viewport coordinates, so the clicks go to the viewport and not to the
    // table. Row 1 is b.md, the older file and so paths.at(0).
    const QPoint second = table->visualRect(table->model()->index(1, 0)).center();
    // A double click: press and release, then the second press and release.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, second);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, second);
    EXPECT_FALSE(controller.isShowing());
    EXPECT_EQ(delegate.chosen, (QList<QUrl>{QUrl::fromLocalFile(paths.at(0))}));
}

TEST_F(OpenAnythingPanelTest, EscapeGivesTheFocusBackOnlyToAVisibleWidget) {
    int windowEscapes = 0;
    // The window has an Escape shortcut of its own. Were it to fire while the panel is open, one
    // press would act twice, so the counter has to stay 0.
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++windowEscapes; });
    controller.show(&window);
    press(Qt::Key_Escape);
    EXPECT_FALSE(controller.isShowing());
    EXPECT_EQ(QApplication::focusWidget(), editor);
    EXPECT_EQ(windowEscapes, 0);

    controller.show(&window);
    // The editor had the focus at show() but is hidden by the time the panel closes, so the focus
    // must not go back to it.
    editor->hide();
    press(Qt::Key_Escape);
    EXPECT_FALSE(controller.isShowing());
    EXPECT_NE(QApplication::focusWidget(), editor);
}

TEST_F(OpenAnythingPanelTest, TabCompletesTheSelectedNameAndKeepsTheList) {
    work.write("Plan A.md", "");
    work.write("Plan B.md", "");
    controller.show(&window);
    type("pl");
    ASSERT_EQ(rowNames(), (QStringList{"Plan A", "Plan B"}));
    press(Qt::Key_Down);
    press(Qt::Key_Tab);
    EXPECT_EQ(controller.searchField()->text(), "Plan B");
    // The cursor stands after the six characters of the name, so the x typed below gives Plan Bx,
    // which matches nothing.
    EXPECT_EQ(controller.searchField()->cursorPosition(), 6);
    // Were the list rebuilt for the completed text, only Plan B would match and row 1 would be
    // gone.
    EXPECT_EQ(rowNames(), (QStringList{"Plan A", "Plan B"}));
    EXPECT_EQ(controller.selectedRow(), 1);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), controller.searchField());
    // The next keystroke rebuilds the list from the completed text.
    type("x");
    EXPECT_TRUE(rowNames().isEmpty());
}

TEST_F(OpenAnythingPanelTest, RemovingARecentItemKeepsThePositionSelected) {
    const QStringList paths = makeRecents({"c.md", "b.md", "a.md"});
    controller.show(&window);
    press(Qt::Key_Down);
    // No row is given, so the menu is built for the selected one, row 1 with b.
    controller.menuNeedsUpdate(std::nullopt);
    QStringList titles;
    for (const QAction* action : controller.resultMenu()->actions()) {
        titles.append(action->isSeparator() ? "-" : action->text());
    }
    EXPECT_EQ(titles, (QStringList{"Open", "Show in File Manager", "-", "Remove from Recents"}));
    controller.resultMenu()->actions().last()->trigger();

    EXPECT_EQ(rowNames(), (QStringList{"a", "c"}));
    // The index stays and the rows below move up: row 1 was b and is now c.
    EXPECT_EQ(controller.selectedRow(), 1);
    EXPECT_EQ(storedRecents(), (QStringList{paths.at(2), paths.at(0)}));
}

TEST_F(OpenAnythingPanelTest, ResultMenuOfSuggestionsOpensAndReveals) {
    const QString path = work.write("Plan.md", "");
    controller.show(&window);
    type("plan");
    controller.menuNeedsUpdate(0);
    const QList<QAction*> actions = controller.resultMenu()->actions();
    // A suggestion has no recents entry to remove, so the menu holds just Open at 0 and Show in
    // File Manager at 1. Revealing is tried first because it leaves the panel open, while opening
    // closes it.
    ASSERT_EQ(actions.size(), 2);
    actions.at(1)->trigger();
    EXPECT_EQ(revealed, (QList<QUrl>{QUrl::fromLocalFile(path)}));
    EXPECT_TRUE(controller.isShowing());
    actions.at(0)->trigger();
    EXPECT_EQ(delegate.chosen, (QList<QUrl>{QUrl::fromLocalFile(path)}));
    EXPECT_FALSE(controller.isShowing());

    controller.show(&window);
    type("nothing");
    // Without matches no row is selected, so the menu is empty and contextItem has no value.
    controller.menuNeedsUpdate(std::nullopt);
    EXPECT_TRUE(controller.resultMenu()->isEmpty());
    EXPECT_EQ(controller.contextItem(), std::nullopt);
}

TEST_F(OpenAnythingPanelTest, ClicksOnTheDimmedAreaCloseAndClicksOnACardDoNot) {
    controller.show(&window);
    QTest::mouseClick(controller.searchCard()->content(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(controller.isShowing());
    // The cards start at x = 190 in this window, so (5, 690) hits bare overlay. Closing this way
    // gives the focus back, as Escape does.
    QTest::mouseClick(controller.overlay(), Qt::LeftButton, {}, QPoint(5, 690));
    EXPECT_FALSE(controller.isShowing());
    EXPECT_EQ(QApplication::focusWidget(), editor);
}

TEST_F(OpenAnythingPanelTest, CardsFollowTheWindowAndTheInterfaceFontSize) {
    makeRecents({"a.md"});
    controller.show(&window);
    EXPECT_EQ(controller.searchCard()->width(), 620);
    EXPECT_EQ(controller.searchCard()->x(), 190);
    // QRect::bottom() is y + height - 1, so the 11 here stands for the layout's gap of 10.
    EXPECT_EQ(controller.resultsCard()->y(), controller.searchCard()->geometry().bottom() + 11);
    // Light theme: the window is dimmed at 8 %.
    EXPECT_EQ(controller.overlay()->dimColor(), QColor::fromRgbF(0, 0, 0, 0.08));

    window.resize(340, 700);
    EXPECT_EQ(controller.searchCard()->width(), 316);

    const qreal rowHeight = controller.resultRowHeight();
    const qreal iconSide = controller.searchIconSide();
    Settings::setInterfaceBaseFontSize(24);
    // The new font size is waited for and not expected at once; a larger icon is the sign that the
    // panel has taken it up.
    ASSERT_TRUE(test::waitUntil([&] { return controller.searchIconSide() > iconSide; }));
    EXPECT_GT(controller.resultRowHeight(), rowHeight);
    EXPECT_EQ(controller.selectedRow(), 0);
}

TEST_F(OpenAnythingPanelTest, DimmingFollowsTheThemeBase) {
    controller.show(&window);
    // Returns whether the theme is selected afterwards, so an id that is not installed fails the
    // ASSERT at the call instead of leaving the old theme to be measured.
    const auto select = [](const QString& id) {
        ThemeService& themes = ThemeService::shared();
        for (const InstalledTheme& theme : themes.themes()) {
            if (theme.id == id) {
                themes.selectTheme(theme);
            }
        }
        return themes.selectedTheme().id == id;
    };
    ASSERT_TRUE(select("builtin:sunset-dark"));
    EXPECT_EQ(controller.overlay()->dimColor(), QColor::fromRgbF(0, 0, 0, 0.18));
    // "Auto" follows the desktop, light in these tests.
    ASSERT_TRUE(select("builtin:auto"));
    EXPECT_EQ(controller.overlay()->dimColor(), QColor::fromRgbF(0, 0, 0, 0.08));
}

} // namespace
} // namespace quillmar
