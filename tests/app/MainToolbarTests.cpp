/*
 * Checks which items the main window's toolbar holds, in what order, and how they follow the hub
 * setting, the panes, the document and a ready update. Most tests build a bare toolbar, change a
 * plain field or hide a pane, then call the update method that should notice it. The last one
 * launches the whole application and reaches the same items through notifications and menu
 * actions. The update status is shared by the whole process, so tests that mark an update ready
 * clear it again.
 */
#include "ApplicationFixture.h"
#include "app/HubToolbar.h"
#include "app/MainMenu.h"
#include "app/MainToolbar.h"
#include "app/SectionSwitcher.h"
#include "app/shell/AppUpdateStatus.h"
#include "platform/core/NotificationCenter.h"
#include "storage/Notifications.h"
#include "storage/Settings.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QSplitter>
#include <QToolButton>
#include <QWidgetAction>

namespace quillmar::test {
namespace {

using T = MainToolbar;

// A toolbar of its own over a split view of three panes, with the state its
// items follow in plain fields.
class MainToolbarTest : public testing::Test {
protected:
    // The callbacks read the fields each time they are called, so a test can flip a field after
    // construction. The flip alone changes no item: the matching update method has to be called.
    MainToolbarTest() {
        for (int pane = 0; pane < 3; ++pane) {
            split.addWidget(new QWidget);
        }
        window.setCentralWidget(&split);
        toolbar = new MainToolbar(menu, split,
                                  {.isHubHidden = [this] { return hubHidden; },
                                   .supportsMarkdownInsertion = [this] { return insertion; },
                                   .isSecretContent = [this] { return secret; },
                                   .findItem = {}},
                                  &window);
        window.addToolBar(toolbar);
    }

    QMainWindow window;
    // On the heap because the window owns it once it is the central widget. The reference needs no
    // delete.
    QSplitter& split = *new QSplitter;
    MainMenu menu{window.menuBar()};
    MainToolbar* toolbar = nullptr;
    // Hidden by default, so a test that wants the section switch must set this to false first.
    bool hubHidden = true;
    bool insertion = true;
    bool secret = false;
};

// A new toolbar holds just the two toggles and the flexible space. setUp() puts the other items at
// their places between them and must be repeatable without adding duplicates.
TEST_F(MainToolbarTest, SetUpAddsTheShellsItemsAroundTheWindowsOwn) {
    EXPECT_EQ(toolbar->itemIdentifiers(),
              (QStringList{T::leftSidebarToggle, T::flexibleSpace, T::rightSidebarToggle}));
    hubHidden = false;
    toolbar->setUp();
    EXPECT_EQ(toolbar->itemIdentifiers(),
              (QStringList{T::leftSidebarToggle, T::section, T::sidebarSeparator, T::back,
                           T::forward, T::space, T::flexibleSpace, T::secretContent, T::noteInsert,
                           T::noteZoomOut, T::noteZoomIn, T::rightSidebarToggle}));
    // A second set-up finds everything in place.
    const QStringList before = toolbar->itemIdentifiers();
    toolbar->setUp();
    EXPECT_EQ(toolbar->itemIdentifiers(), before);
}

// The index is the place just after an identifier that is present. Without Back the answer is 3,
// capped at the item count: 2 once one of the three items is removed. With the left toggle found
// at 0 it is 1.
TEST_F(MainToolbarTest, InsertionIndexFallsBackToThreeOrTheEnd) {
    EXPECT_EQ(toolbar->insertionIndex({T::back}), 3);
    toolbar->removeItem(T::rightSidebarToggle);
    EXPECT_EQ(toolbar->insertionIndex({T::back}), 2);
    EXPECT_EQ(toolbar->insertionIndex({T::back, T::leftSidebarToggle}), 1);
}

TEST_F(MainToolbarTest, SectionSwitchFollowsWhetherTheHubIsHidden) {
    toolbar->setUp();
    EXPECT_FALSE(toolbar->contains(T::section));
    hubHidden = false;
    toolbar->updateSectionItem();
    EXPECT_EQ(toolbar->indexOf(T::section), 1);
    hubHidden = true;
    toolbar->updateSectionItem();
    EXPECT_FALSE(toolbar->contains(T::section));
}

// Covers the insert item's update, which is put off to the event loop so that several requests end
// in one change.
TEST_F(MainToolbarTest, InsertItemLeavesWithTheDocumentAndComesBackBeforeZoomOut) {
    toolbar->setUp();
    int updates = 0;
    toolbar->onInsertItemUpdated = [&] { ++updates; };
    insertion = false;
    // Two requests before the loop runs must count as one update, which is why the counter is 1
    // below.
    toolbar->scheduleInsertMarkdownItemUpdate();
    toolbar->scheduleInsertMarkdownItemUpdate();
    EXPECT_TRUE(toolbar->contains(T::noteInsert)) << "the update waits for the event loop";
    ASSERT_TRUE(waitUntil([&] { return !toolbar->contains(T::noteInsert); }));
    EXPECT_EQ(updates, 1);
    insertion = true;
    toolbar->scheduleInsertMarkdownItemUpdate();
    ASSERT_TRUE(waitUntil([&] { return toolbar->contains(T::noteInsert); }));
    // The position is checked against its neighbour, so the item must return to its old place and
    // not to the end.
    EXPECT_EQ(toolbar->indexOf(T::noteInsert) + 1, toolbar->indexOf(T::noteZoomOut));
}

// The item just before Back is a sidebar separator while the left pane shows and a plain space
// while it is hidden. The update must replace one with the other, so the item count stays the same
// however often it runs.
TEST_F(MainToolbarTest, FillerBeforeBackTracksTheLeftPaneWithoutEverDoubling) {
    toolbar->setUp();
    const auto fillerBeforeBack = [&] {
        // Needs Back present and not first, since at() takes no negative index.
        return toolbar->itemIdentifiers().at(toolbar->indexOf(T::back) - 1);
    };
    const auto count = [&] { return toolbar->itemIdentifiers().size(); };
    const auto items = count();
    split.widget(0)->hide();
    toolbar->updateBackButtonSeparator();
    EXPECT_EQ(fillerBeforeBack(), T::space);
    // A repeat with nothing changed must not put a second space beside the first.
    toolbar->updateBackButtonSeparator();
    EXPECT_EQ(count(), items);
    split.widget(0)->show();
    toolbar->updateBackButtonSeparator();
    EXPECT_EQ(fillerBeforeBack(), T::sidebarSeparator);
    EXPECT_EQ(count(), items);
    // The space after Forward is not taken for the filler.
    EXPECT_EQ(toolbar->itemIdentifiers().at(toolbar->indexOf(T::forward) + 1), T::space);
}

TEST_F(MainToolbarTest, SecretContentItemShowsTheLockState) {
    toolbar->setUp();
    EXPECT_EQ(menu.toggleSecretContent->toolTip(), "Lock Secret Content");
    secret = true;
    toolbar->updateSecretContentItem();
    EXPECT_EQ(menu.toggleSecretContent->toolTip(), "Unlock Secret Content");
}

// The install item goes after the section switch if there is one, else after the left toggle:
// index 1 with the hub hidden, index 2 with the switch at 1. The hub's own toolbar also places it
// after its switch.
TEST_F(MainToolbarTest, InstallUpdateItemComesAfterTheSectionSwitchOrTheToggle) {
    int installs = 0;
    // Looks the button up afresh at each call and gives null when the item is absent or holds
    // another kind of widget.
    const auto button = [&] {
        auto* action = qobject_cast<QWidgetAction*>(toolbar->item(T::installUpdate));
        return action ? qobject_cast<QToolButton*>(action->defaultWidget()) : nullptr;
    };
    toolbar->setUp();
    toolbar->updateAppUpdateItem(std::nullopt);
    EXPECT_FALSE(toolbar->contains(T::installUpdate));

    // The callback refers to a local counter, so the status must be cleared before this test
    // returns.
    AppUpdateStatus::shared().markReady("2.1", [&] { ++installs; });
    toolbar->updateAppUpdateItem(QStringLiteral("2.1"));
    // The same version again must leave a single item.
    toolbar->updateAppUpdateItem(QStringLiteral("2.1"));
    EXPECT_EQ(toolbar->indexOf(T::installUpdate), 1);
    EXPECT_EQ(toolbar->itemIdentifiers().count(T::installUpdate), 1);
    ASSERT_NE(button(), nullptr);
    EXPECT_EQ(button()->toolTip(), "Install Quillmar 2.1 and relaunch");
    button()->click();
    EXPECT_EQ(installs, 1);
    AppUpdateStatus::shared().clear();

    toolbar->updateAppUpdateItem(std::nullopt);
    hubHidden = false;
    toolbar->updateSectionItem();
    toolbar->updateAppUpdateItem(QStringLiteral("2.2"));
    EXPECT_EQ(toolbar->indexOf(T::installUpdate), toolbar->indexOf(T::section) + 1);

    HubToolbar hub(menu.toggleSidebarLeft, {});
    EXPECT_EQ(hub.itemIdentifiers(),
              (QStringList{HubToolbar::hubSidebar, T::section, T::flexibleSpace}));
    hub.updateAppUpdateItem(QStringLiteral("2.2"));
    EXPECT_EQ(hub.indexOf(T::installUpdate), 2);
}

// The dot needs both unseen messages and the notes section. With messages unseen it shows at index
// 0 (notes) but not at index 1 (hub), where the tooltip also goes back to plain "Hub".
TEST_F(MainToolbarTest, SectionSwitchShowsTheDotOnlyInTheNotesSection) {
    hubHidden = false;
    toolbar->setUp();
    SectionSwitcher* switcher = toolbar->sectionSwitcher();
    ASSERT_NE(switcher, nullptr);
    bool chosen = false;
    QObject::connect(toolbar, &ItemToolbar::sectionChosen, [&](bool isHub) { chosen = isHub; });
    // A click on the hub half reports the choice through the toolbar's signal, with true for the
    // hub.
    switcher->hubButton()->click();
    EXPECT_TRUE(chosen);

    struct Case {
        bool isHub;
        bool unseen;
        int index;
        bool dot;
        const char* hubTip;
    };
    for (const Case& c : {Case{false, true, 0, true, "New messages available"},
                          Case{true, true, 1, false, "Hub"}, Case{false, false, 0, false, "Hub"}}) {
        toolbar->updateSectionSwitcher(c.isHub, c.unseen);
        EXPECT_EQ(switcher->selectedIndex(), c.index);
        EXPECT_EQ(switcher->showsDot(), c.dot);
        EXPECT_EQ(switcher->hubButton()->toolTip(), c.hubTip);
    }
}

using MainWindowToolbarTest = ApplicationFixture;

// Runs the wiring that the tests above replace with direct calls: the application itself must pass
// setting, update and pane changes on to its toolbar.
TEST_F(MainWindowToolbarTest, LaunchSetsUpTheToolbarAndFollowsHubAndUpdateChanges) {
    launch();
    MainToolbar& toolbar = app().toolbar();
    EXPECT_EQ(app().currentToolbar(), &toolbar);
    EXPECT_TRUE(toolbar.contains(T::back));
    EXPECT_FALSE(toolbar.contains(T::section));
    EXPECT_FALSE(toolbar.contains(T::installUpdate));

    (void)defaults()->setObject(QString(Settings::Key::hideHub), false);
    // Storing the value is followed by the notification that names the changed setting. The check
    // comes straight after with no wait, so the toolbar must react during the post.
    NotificationCenter::defaultCenter().post(
        QString(notifications::settingsChanged), {},
        settingsChangedUserInfo(QString(Settings::ChangedSetting::hideHub)));
    EXPECT_EQ(toolbar.indexOf(T::section), 1);

    AppUpdateStatus::shared().markReady("2.1", [] {});
    // The left toggle is at 0 and the section switch at 1, so the update item lands at 2.
    EXPECT_EQ(toolbar.indexOf(T::installUpdate), 2);
    AppUpdateStatus::shared().clear();
    EXPECT_FALSE(toolbar.contains(T::installUpdate));

    // Hiding the left pane from the menu swaps the filler before Back.
    app().mainMenu().toggleSidebarLeft->trigger();
    EXPECT_EQ(toolbar.itemIdentifiers().at(toolbar.indexOf(T::back) - 1), T::space);
    app().mainMenu().toggleSidebarLeft->trigger();
    EXPECT_EQ(toolbar.itemIdentifiers().at(toolbar.indexOf(T::back) - 1), T::sidebarSeparator);
}

} // namespace
} // namespace quillmar::test
