/*
 * Tests the settings window as a whole: its page order, delayed page switching, saved size,
 * refresh on activation and sidebar color, plus the builders for cards and rows. Most tests create
 * their own Preferencer with a short delay, then read the state of its window controller. A
 * request for a page shows the window first and switches after the delay, so those tests wait for
 * the completion before checking the page. One test goes through the installed opener and so uses
 * the shared Preferencer.
 */
#include "SettingsTestEnvironment.h"
#include "platform/core/UserDefaults.h"
#include "settings/Preferenceable.h"
#include "settings/Preferencer.h"
#include "settings/PreferencesWindowController.h"
#include "settings/SettingMarkdownViewController.h"
#include "settings/SettingsBuilders.h"
#include "settings/SettingsCardView.h"
#include "storage/SettingsWindowOpener.h"
#include "support/TestSupport.h"
#include "theme/ThemeService.h"
#include "theme/ViewController.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>

namespace quillmar {
namespace {

using Tab = Preferencer::Tab;

class WindowTests : public test::SettingsTest {
protected:
    // Dereferences the selected index without a check, so the controller must already have a page
    // selected.
    static Tab shownTab(PreferencesWindowController& controller) {
        return controller.preferenceable(*controller.selectedIndex())->tab();
    }
};

TEST_F(WindowTests, ListsTheSixPagesInSidebarOrder) {
    Preferencer preferencer(std::chrono::milliseconds(1));
    PreferencesWindowController& controller = preferencer.preferencesWindowController();
    QStringList titles;
    for (qsizetype index = 0; index < controller.pageCount(); ++index) {
        titles.append(controller.preferenceable(index)->pageTitle());
    }
    // Other tests address pages by these positions, such as 2 for Markdown, 4 for Source and 5 for
    // Privacy, so a new order here affects them too.
    EXPECT_EQ(titles, (QStringList{"General", "Theme & Colors", "Markdown", "Vendor", "Source",
                                   "Privacy"}));
    EXPECT_EQ(controller.sidebar()->count(), 6);
    EXPECT_EQ(controller.window()->objectName(), "settings-window");
    EXPECT_EQ(controller.window()->windowTitle(), "Settings");
}

TEST_F(WindowTests, OpensOnGeneralAndSwitchesToTheRequestedPageBeforeTheCompletion) {
    // The delay leaves time to see the General page before the switch happens.
    Preferencer preferencer(std::chrono::milliseconds(20));
    std::optional<Tab> shownAtCompletion;
    preferencer.showSettings(Tab::source, [&] {
        // The page is recorded inside the completion, which proves that the switch came first.
        // Checking after the wait could not tell the two orders apart.
        shownAtCompletion = shownTab(preferencer.preferencesWindowController());
    });
    PreferencesWindowController& controller = preferencer.preferencesWindowController();
    EXPECT_TRUE(controller.window()->isVisible());
    EXPECT_EQ(shownTab(controller), Tab::general);
    ASSERT_TRUE(test::waitUntil([&] { return shownAtCompletion.has_value(); }));
    EXPECT_EQ(*shownAtCompletion, Tab::source);
    EXPECT_EQ(controller.pageHeading()->text(), "Source");
    EXPECT_EQ(controller.sidebar()->currentRow(), 4);
}

TEST_F(WindowTests, TheLaterOfTwoQuickRequestsWinsAndTheShownPageStillCompletes) {
    Preferencer preferencer(std::chrono::milliseconds(5));
    int completions = 0;
    preferencer.showSettings(Tab::privacy, [&] { ++completions; });
    preferencer.showSettings(Tab::markdown, [&] { ++completions; });
    // Both completions run even though the first request's page is replaced, so a caller waiting
    // on an overtaken request is not left hanging.
    ASSERT_TRUE(test::waitUntil([&] { return completions == 2; }));
    EXPECT_EQ(shownTab(preferencer.preferencesWindowController()), Tab::markdown);
    // The page is already showing, so nothing has to change, yet the completion must still run.
    preferencer.showSettings(Tab::markdown, [&] { ++completions; });
    ASSERT_TRUE(test::waitUntil([&] { return completions == 3; }));
    EXPECT_EQ(shownTab(preferencer.preferencesWindowController()), Tab::markdown);
}

TEST_F(WindowTests, SidebarClicksSwitchPagesAndClosingKeepsTheLastPage) {
    Preferencer preferencer(std::chrono::milliseconds(1));
    preferencer.showWindow();
    PreferencesWindowController& controller = preferencer.preferencesWindowController();
    controller.sidebar()->setCurrentRow(5);
    EXPECT_EQ(shownTab(controller), Tab::privacy);
    EXPECT_EQ(controller.pageHeading()->text(), "Privacy");
    preferencer.closeWindow();
    EXPECT_FALSE(controller.window()->isVisible());
    // Closing hides the window and keeps its controller, so the reference stays valid and the page
    // chosen earlier is still selected.
    preferencer.showWindow();
    EXPECT_EQ(shownTab(controller), Tab::privacy);
}

TEST_F(WindowTests, SavedFramesSmallerThanTheMinimumAreEnlarged) {
    // The last two numbers are width and height. 500 by 400 is below the minimum in both
    // directions and grows to 920 by 600, while 1100 by 700 further down exceeds it and is kept.
    // The value is stored before the Preferencer exists, so the new window finds it.
    static_cast<void>(UserDefaults::standard()->setObject(
        PreferencesWindowController::frameAutosaveKey, QStringLiteral("10 20 500 400")));
    Preferencer small(std::chrono::milliseconds(1));
    EXPECT_EQ(small.preferencesWindowController().window()->size(), QSize(920, 600));

    static_cast<void>(UserDefaults::standard()->setObject(
        PreferencesWindowController::frameAutosaveKey, QStringLiteral("10 20 1100 700")));
    Preferencer large(std::chrono::milliseconds(1));
    EXPECT_EQ(large.preferencesWindowController().window()->size(), QSize(1100, 700));
}

TEST_F(WindowTests, BecomingActiveReloadsThePagesThatWereShown) {
    Preferencer preferencer(std::chrono::milliseconds(1));
    PreferencesWindowController& controller = preferencer.preferencesWindowController();
    controller.selectPage(Tab::markdown);
    auto* markdown = dynamic_cast<SettingMarkdownViewController*>(controller.page(2));
    ASSERT_NE(markdown, nullptr);
    // The setting changes behind the page's back, so the popup keeps its old index until the
    // window is activated.
    Settings::setChecklistCheckedPlacement(Settings::ChecklistCheckedPlacement::bottom);
    EXPECT_EQ(markdown->checkedItemsPlacementPopupButton()->currentIndex(), 0);
    QEvent activate(QEvent::WindowActivate);
    // sendEvent delivers the event before it returns, so the reload can be checked at once.
    QApplication::sendEvent(controller.window(), &activate);
    EXPECT_EQ(markdown->checkedItemsPlacementPopupButton()->currentIndex(), 1);
    // The Source page was not opened, and the reload must not build its view just to refresh it.
    EXPECT_FALSE(controller.page(4)->isViewLoaded());
}

TEST_F(WindowTests, ThemeSidebarColourReplacesTheMaterial) {
    Preferencer preferencer(std::chrono::milliseconds(1));
    PreferencesWindowController& controller = preferencer.preferencesWindowController();
    EXPECT_FALSE(controller.sidebarMaterial()->isHidden());
    ThemeService::shared().setColorOverride("#123456", ThemeColorKey::sidebarBackground);
    EXPECT_TRUE(controller.sidebarMaterial()->isHidden());
    // The list paints its background on the viewport, so the color is read from the viewport's
    // palette.
    EXPECT_EQ(controller.sidebar()->viewport()->palette().color(QPalette::Base), QColor("#123456"));
    ThemeService::shared().resetColorOverrides();
    EXPECT_FALSE(controller.sidebarMaterial()->isHidden());
}

TEST_F(WindowTests, InstalledOpenerShowsTheSharedWindowOnThePage) {
    installSettingsWindowOpener();
    bool completed = false;
    InstalledService<SettingsWindowOpener>::get()->showSettings(SettingsWindowOpener::Page::Sources,
                                                                [&] { completed = true; });
    ASSERT_TRUE(test::waitUntil([&] { return completed; }));
    EXPECT_EQ(shownTab(Preferencer::shared().preferencesWindowController()), Tab::source);
    // The shared window outlives this test, so it is closed here to keep it from staying open
    // during later ones.
    Preferencer::shared().closeWindow();
}

TEST(SettingsBuilderTests, CardsSeparateTheirViewsAndRowsNameTheirControls) {
    const auto separators = [](QWidget* card) {
        int count = 0;
        // QLabel derives from QFrame, so the labels are found too, and the shape test keeps them
        // out of the count.
        for (const QFrame* frame : card->findChildren<QFrame*>()) {
            count += frame->frameShape() == QFrame::HLine ? 1 : 0;
        }
        return count;
    };
    std::unique_ptr<QWidget> one(makeSettingsCard({new QLabel("a")}));
    std::unique_ptr<QWidget> three(
        makeSettingsCard({new QLabel("a"), new QLabel("b"), new QLabel("c")}));
    // Separators go between views, not around them: one view needs none and three views need two.
    EXPECT_EQ(separators(one.get()), 0);
    EXPECT_EQ(separators(three.get()), 2);

    auto* control = new QComboBox;
    // An empty caption adds no label at all, so the title is the sole label. The title also
    // becomes the control's accessible name, since a screen reader would not otherwise link the
    // two widgets.
    std::unique_ptr<QWidget> plain(makeSettingsRow("Title", {}, control));
    EXPECT_EQ(plain->findChildren<QLabel*>().size(), 1);
    EXPECT_EQ(control->accessibleName(), "Title");
    std::unique_ptr<QWidget> captioned(makeSettingsRow("Title", "Caption", new QComboBox));
    EXPECT_EQ(captioned->findChildren<QLabel*>().size(), 2);
}

} // namespace
} // namespace quillmar
