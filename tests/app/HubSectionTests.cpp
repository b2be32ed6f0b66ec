#include "ApplicationFixture.h"
#include "app/HubToolbar.h"
#include "app/MainMenu.h"
#include "app/MainToolbar.h"
#include "app/SectionSwitcher.h"
#include "sidebar/outline/LeftSidebarViewController.h"
#include "storage/Settings.h"

#include <QAction>
#include <QToolButton>

namespace quillmar::test {
namespace {

using HubSectionTest = ApplicationFixture;

bool showsHub(AppDelegate& app) {
    return app.leftSidebarViewController().isHubSelected() && app.hubContentView()->isVisible() &&
           !MainWindow::installedView(app.window().mainView())->isVisible() &&
           app.currentToolbar()->objectName() == HubToolbar::identifier;
}

bool showsNotes(AppDelegate& app) {
    return !app.leftSidebarViewController().isHubSelected() && !app.hubContentView()->isVisible() &&
           MainWindow::installedView(app.window().mainView())->isVisible() &&
           app.currentToolbar() == &app.toolbar();
}

TEST_F(HubSectionTest, TheSectionOfTheLastRunComesBackOnlyWhileTheHubIsShown) {
    (void)defaults()->setObject(QString(Settings::Key::hideHub), false);
    (void)defaults()->setObject(QString(Settings::Key::recentSidebarSection), "hub");
    launch();
    EXPECT_TRUE(showsHub(app()));
    EXPECT_TRUE(window().rightView()->isHidden());
    EXPECT_FALSE(app().mainMenu().toggleSidebarRight->isEnabled());
    EXPECT_FALSE(app().mainMenu().navigateBack->isEnabled());

    // The switch in the Hub's toolbar goes back to the notes.
    SectionSwitcher* switcher = app().currentToolbar()->sectionSwitcher();
    ASSERT_NE(switcher, nullptr);
    EXPECT_EQ(switcher->selectedIndex(), 1);
    switcher->notesButton()->click();
    EXPECT_TRUE(showsNotes(app()));
    EXPECT_FALSE(window().rightView()->isHidden());
    EXPECT_EQ(app().toolbar().sectionSwitcher()->selectedIndex(), 0);
    EXPECT_EQ(defaults()->stringForKey(QString(Settings::Key::recentSidebarSection)), "notes");

    // A right pane the user hid stays hidden across a visit to the Hub.
    app().mainMenu().toggleSidebarRight->trigger();
    app().toolbar().sectionSwitcher()->hubButton()->click();
    EXPECT_TRUE(showsHub(app()));
    app().currentToolbar()->sectionSwitcher()->notesButton()->click();
    EXPECT_TRUE(showsNotes(app()));
    EXPECT_TRUE(window().rightView()->isHidden());

    // With the Hub hidden (the default) the stored section is ignored.
    app().toolbar().sectionSwitcher()->hubButton()->click();
    (void)defaults()->removeObject(QString(Settings::Key::hideHub));
    relaunch();
    EXPECT_TRUE(showsNotes(app()));
    EXPECT_FALSE(app().toolbar().contains(MainToolbar::section));
}

} // namespace
} // namespace quillmar::test
