/*
 * Launches the whole application and checks its main window: panes, menus, toolbar, first notes
 * folder, and what a second launch restores. Tests act through menu actions, key presses, splitter
 * sizes and notifications, then read the widgets. Results that arrive through the event loop are
 * awaited with waitUntil, the others are checked at once.
 */
#include "ApplicationFixture.h"
#include "app/MainMenu.h"
#include "app/MainToolbar.h"
#include "platform/core/NotificationCenter.h"
#include "settings/Preferencer.h"
#include "settings/PreferencesWindowController.h"
#include "sidebar/outline/LeftSidebarViewController.h"
#include "sidebar/outline/SpaceOutline.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "storage/Notifications.h"

#include <QCoreApplication>
#include <QDir>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTest>

namespace quillmar::test {
namespace {

using MainWindowTest = ApplicationFixture;

// Drops the ampersands that mark mnemonics, so "&File" is compared as "File".
QStringList menuTitles(const QMenuBar& bar) {
    QStringList titles;
    for (QAction* action : bar.actions()) {
        titles.append(action->text().remove('&'));
    }
    return titles;
}

// Reads the top-level rows only, in model order; children of a section are not listed.
QStringList sectionNames(const SpaceOutline& outline) {
    QStringList names;
    const auto* model = outline.outlineModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        names.append(model->index(row, 0).data().toString());
    }
    return names;
}

TEST_F(MainWindowTest, StartsWithThreePanesMenusAndToolbarAndTheDefaultNotesFolder) {
    launch();

    EXPECT_TRUE(window().isVisible());
    QSplitter* split = window().mainSplitView();
    ASSERT_EQ(split->count(), 3);
    EXPECT_EQ(split->widget(0), window().leftView());
    EXPECT_EQ(split->widget(1), window().mainView());
    EXPECT_EQ(split->widget(2), window().rightView());
    EXPECT_EQ(leftPane(), app().leftSidebarViewController().view());
    EXPECT_TRUE(leftPane()->isAncestorOf(&app().spaceOutline()));
    EXPECT_NE(mainPane(), nullptr);
    EXPECT_NE(rightPane(), nullptr);

    EXPECT_EQ(menuTitles(*window().menuBar()),
              (QStringList{"File", "Edit", "View", "Format", "Go", "Window", "Help"}));
    EXPECT_EQ(app().mainMenu().openSettings->shortcut(), QKeySequence("Ctrl+,"));
    EXPECT_EQ(app().mainMenu().quit->shortcut(), QKeySequence("Ctrl+Q"));
    EXPECT_TRUE(app().toolbar().isVisible());

    // The notes folder is made on first launch and listed as a source.
    EXPECT_TRUE(QFileInfo(notesFolder()).isDir());
    SpaceOutline& outline = app().spaceOutline();
    // The sections may arrive after launch returns, so the test waits for at least two and prints
    // the names it found on failure.
    EXPECT_TRUE(waitUntil([&] { return sectionNames(outline).size() >= 2; }))
        << sectionNames(outline).join(", ").toStdString();
}

// Sizes are read while the three panes show, and the right pane is hidden before the relaunch. Its
// width must therefore be remembered while it is hidden.
TEST_F(MainWindowTest, PaneSizesAndSidebarVisibilityComeBackAtTheNextLaunch) {
    launch();
    QSplitter* split = window().mainSplitView();
    split->setSizes({230, 660, 300});
    // The splitter may adjust the requested sizes to its room and the panes' minimums, so what it
    // settled on is compared, not the request.
    const QList<int> sizes = split->sizes();
    app().mainMenu().toggleSidebarRight->trigger();
    EXPECT_TRUE(window().rightView()->isHidden());

    relaunch();
    EXPECT_FALSE(window().leftView()->isHidden());
    EXPECT_TRUE(window().rightView()->isHidden());
    app().mainMenu().toggleSidebarRight->trigger();
    EXPECT_TRUE(waitUntil([&] { return window().mainSplitView()->sizes() == sizes; }))
        << "the right pane comes back at its own width";
}

// A right pane of 528 shrinks to 250 once, and a stored flag keeps later launches from doing it
// again.
TEST_F(MainWindowTest, AnInflatedRightPaneShrinksOnceInTheApplicationsLife) {
    launch();
    // A split view 1400 wide with 1-pixel dividers and a right pane of 528.
    QSplitter* split = window().mainSplitView();
    // Adds what the window is wider than its split view, so that the split view itself comes to
    // 1400. Activating the layout applies the size before it is asserted.
    window().resize(1400 + window().width() - split->width(), window().height());
    window().layout()->activate();
    ASSERT_EQ(split->width(), 1400);
    // The panes fill the width exactly: 200 + 670 + 528 + 2 dividers = 1400.
    split->setSizes({200, 670, 528});
    ASSERT_EQ(split->sizes().at(2), 528);

    ASSERT_TRUE(waitUntil([&] { return split->sizes().at(2) == 250; }));
    // The divider starts at 1400 - 250 - 1 = 1149.
    EXPECT_EQ(split->widget(2)->x() - split->handleWidth(), 1149) << "the right divider";
    EXPECT_EQ(defaults()->boolForKey("didResetInflatedRightSidebarWidth"), true);

    // Makes the pane wide again with the flag already set, so the relaunch has a width of 528 to
    // restore.
    split->setSizes({200, 670, 528});
    relaunch();
    window().layout()->activate();
    // Gives a queued shrink the chance to run before the width is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(window().mainSplitView()->sizes().at(2), 528) << "never a second time";
}

TEST_F(MainWindowTest, InterfaceFontSizeChangesRescaleTheWindow) {
    launch();
    QWidget* toggle = app().toolbar().widgetForAction(app().mainMenu().toggleSidebarLeft);
    ASSERT_NE(toggle, nullptr);
    const double size = toggle->font().pointSizeF();
    // The new factor travels in the notification itself. The toolbar button's font must be 1.5
    // times its old size as soon as the post returns.
    NotificationCenter::defaultCenter().post(
        QString(notifications::settingsChanged), {},
        settingsChangedUserInfo(QStringLiteral("interfaceBaseFontSize"), 1.5));
    EXPECT_DOUBLE_EQ(toggle->font().pointSizeF(), size * 1.5);
}

TEST_F(MainWindowTest, CtrlCommaOpensTheSettingsWindow) {
    launch();
    // Shortcuts fire only in the active window, so the key press has to wait for activation.
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window(), hangGuardMs));
    QTest::keyClick(&window(), Qt::Key_Comma, Qt::ControlModifier);
    QWidget* settings = Preferencer::shared().preferencesWindowController().window();
    EXPECT_TRUE(waitUntil([&] { return settings->isVisible(); }));
    // The settings window hangs on a shared object, so it is closed here and not left open for the
    // tests that follow.
    Preferencer::shared().closeWindow();
}

} // namespace
} // namespace quillmar::test
