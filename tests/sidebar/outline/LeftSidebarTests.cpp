/*
 * Drives the left sidebar as a user would and checks its layout, the switch between Hub and
 * outline, focus, search and painting. The fixture adds a sidebar controller to the notes folder
 * and section of OutlineTest, and sidebar() builds and shows it, so files a test needs at loading
 * are written first. The hidden-Hub setting and the installed settings opener are shared by the
 * whole program; the fixture clears both after each test. Loading, searching and focus finish
 * later, so those tests wait for a condition.
 */
#include "OutlineFixture.h"
#include "platform/core/UserDefaults.h"
#include "sidebar/outline/LeftSidebarViewController.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "sidebar/views/SidebarSearchControlsView.h"
#include "sidebar/views/SidebarSearchView.h"
#include "storage/SectionModel.h"
#include "storage/Settings.h"
#include "storage/SettingsWindowOpener.h"
#include "theme/ThemeService.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace quillmar::test {
namespace {

// Stands in for the settings window: it notes which pages were asked for and drops the callback
// without calling it.
class RecordingOpener : public SettingsWindowOpener {
public:
    QList<Page> pages;
    void showSettings(Page page, std::function<void()>) override { pages.append(page); }
};

class LeftSidebarTest : public OutlineTest {
protected:
    LeftSidebarTest() {
        // Removes the stored value instead of writing one, so each test begins with the default,
        // under which the Hub is hidden.
        static_cast<void>(UserDefaults::standard()->removeObject(QString(Settings::Key::hideHub)));
    }
    ~LeftSidebarTest() override {
        // The opener is installed globally, so leaving it would hand one test's recorder to the
        // next. The controller still exists while this body runs and is destroyed before the base
        // class gives up the section its callback returns.
        InstalledService<SettingsWindowOpener>::install(nullptr);
        static_cast<void>(UserDefaults::standard()->removeObject(QString(Settings::Key::hideHub)));
    }

    // The geometry expectations below are worked out for the default 316 by 600. A second call
    // replaces the controller and leaves earlier references dangling.
    LeftSidebarViewController& sidebar(QSize size = {316, 600}) {
        controller_ = std::make_unique<LeftSidebarViewController>(
            nullptr, [this] { return QList<std::shared_ptr<SectionModel>>{section_}; });
        QWidget* view = controller_->view();
        view->resize(size);
        // Children report isVisible() as true just while their window is shown, so the visibility
        // checks depend on this.
        view->show();
        return *controller_;
    }

    std::unique_ptr<LeftSidebarViewController> controller_;
};

TEST_F(LeftSidebarTest, TheSearchFieldAndAddButtonFloatOverTheOutlineAndMirrorRightToLeft) {
    auto& pane = sidebar();
    // The row fits the width exactly: margin 16, field 240, gap 8, button 36, margin 16 make 316.
    // Both end 12 above the bottom, while the outline runs on beneath them to 600.
    EXPECT_EQ(pane.searchView()->geometry(), QRect(16, 552, 240, 36));
    EXPECT_EQ(pane.addButton()->parentWidget()->parentWidget()->geometry(),
              QRect(264, 552, 36, 36));
    EXPECT_EQ(pane.fileOutline()->geometry(), QRect(0, 1, 316, 599));
    EXPECT_EQ(pane.hubNavigationViewController()->view()->geometry(), QRect(0, 1, 316, 558));

    // The field narrows while the option toggles show.
    EXPECT_EQ(pane.searchField()->width(), 194);
    // Typing is what brings up the toggles, and the field gives up 98 of its 194 units to them.
    QTest::keyClicks(pane.searchField(), QStringLiteral("x"));
    EXPECT_TRUE(pane.searchControls()->isVisible());
    EXPECT_EQ(pane.searchControls()->geometry().x(), 140);
    EXPECT_EQ(pane.searchField()->geometry(),
              QRect(34, pane.searchField()->y(), 96, pane.searchField()->height()));

    pane.view()->setLayoutDirection(Qt::RightToLeft);
    pane.layoutSidebar();
    // Mirroring measures from the other edge: 316 - 16 - 240 = 60 for the field and 316 - 264 - 36
    // = 16 for the button.
    EXPECT_EQ(pane.searchView()->x(), 60);
    EXPECT_EQ(pane.addButton()->parentWidget()->parentWidget()->x(), 16);
}

TEST_F(LeftSidebarTest, TheHubShowsOnlyWhileTheUserHasNotHiddenIt) {
    auto& pane = sidebar();
    QList<bool> changes;
    // Set before the first selection so that the refused attempt would be recorded if it were
    // reported.
    pane.onSectionChanged = [&](bool isHub) { changes.append(isHub); };
    QWidget* hub = pane.hubNavigationViewController()->view();

    pane.selectSection(true);
    EXPECT_FALSE(pane.isHubSelected()) << "the Hub counts as hidden until the user shows it";
    EXPECT_TRUE(changes.isEmpty());

    Settings::setHideHub(false);
    pane.selectSection(true);
    EXPECT_TRUE(pane.isHubSelected());
    EXPECT_TRUE(hub->isVisible());
    EXPECT_FALSE(pane.fileOutline()->isVisible());
    EXPECT_FALSE(pane.searchView()->isVisible());

    // Hiding the Hub while it is selected must return to the outline at once; nothing here selects
    // a section or waits.
    Settings::setHideHub(true);
    EXPECT_FALSE(pane.isHubSelected());
    EXPECT_FALSE(hub->isVisible());
    EXPECT_TRUE(pane.fileOutline()->isVisible());
    // One entry for each real change: shown, then hidden. The refused selection at the start adds
    // none.
    EXPECT_EQ(changes, (QList<bool>{true, false}));
}

TEST_F(LeftSidebarTest, FocusGoesToTheSearchFieldAndAddSourceOpensTheSourcesPage) {
    auto opener = std::make_shared<RecordingOpener>();
    InstalledService<SettingsWindowOpener>::install(opener);
    auto& pane = sidebar();
    // Keyboard focus needs an active window, and activation may arrive through later events, hence
    // the wait after focusSearch().
    pane.view()->activateWindow();
    pane.focusSearch();
    EXPECT_TRUE(waitUntil([&] { return pane.searchField()->hasFocus(); }));

    pane.addNoteSource();
    EXPECT_EQ(opener->pages,
              QList<SettingsWindowOpener::Page>{SettingsWindowOpener::Page::Sources});
}

TEST_F(LeftSidebarTest, TheOutlineShowsTheSourcesAndSearchesWhatIsTyped) {
    write(QStringLiteral("a.md"), "findme");
    auto& pane = sidebar();
    SpaceOutline* outline = pane.fileOutline();
    // The source is read in the background, so the test waits for the file's row before it types.
    ASSERT_TRUE(waitUntil([&] {
        return outline->outlineModel()->rowCount(
                   outline->outlineModel()->sectionIndex(QStringLiteral("notes"))) == 1;
    }));
    // The word is in the content of a.md and not in its name, so the result must come from
    // searching the text.
    QTest::keyClicks(pane.searchField(), QStringLiteral("findme"));
    EXPECT_TRUE(waitUntil([&] { return outline->searchSummary() == "1 result in 1 item"; }));
}

// Rows fade out under the floating search field: a selected row is drawn in
// full above the fade and not at all in the bottom strip.
TEST_F(LeftSidebarTest, RowsFadeOutUnderTheSearchField) {
    // Writes n10.md to n49.md, the 40 rows awaited below, so that the list is long enough to reach
    // the strip under the field.
    for (int i = 10; i < 50; ++i) {
        write(QStringLiteral("n%1.md").arg(i));
    }
    auto& pane = sidebar();
    SpaceOutline* outline = pane.fileOutline();
    ASSERT_TRUE(waitUntil([&] {
        return outline->outlineModel()->rowCount(
                   outline->outlineModel()->sectionIndex(QStringLiteral("notes"))) == 40;
    }));
    QWidget* viewport = outline->viewport();
    const int bottom = viewport->height() - 3;
    const QModelIndex low = outline->indexAt(QPoint(100, bottom));
    const QModelIndex high = outline->indexAt(QPoint(100, 100));
    ASSERT_TRUE(low.isValid() && high.isValid());
    // Both rows go into one selection because ClearAndSelect drops what was selected before; two
    // separate calls would leave just the second row selected.
    QItemSelection rows;
    rows.select(low, low);
    rows.select(high, high);
    outline->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);

    const QImage image = viewport->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QColor background = ThemeService::shared().color(ThemeColorKey::sidebarBackground);
    // The image is in device pixels while the rows are in logical ones: at a ratio of 2, y = 100
    // is read at 200. The x of 100 is the one used to pick the rows.
    const auto at = [&](int y) { return image.pixelColor(QPoint(100, y) * ratio); };
    // Allows a difference of up to 5 in each channel, so that rounding in the blend does not count
    // as a visible row.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) < 6 && std::abs(a.green() - b.green()) < 6 &&
               std::abs(a.blue() - b.blue()) < 6;
    };
    // The row here is selected as well, so finding plain background shows that the fade covers it.
    // The check on the higher row proves that a selection is drawn at all.
    EXPECT_TRUE(near(at(bottom), background)) << at(bottom).name().toStdString();
    const QRect highRect = outline->visualRect(high);
    EXPECT_FALSE(near(at(highRect.center().y()), background)) << "the selection shows above";
}

} // namespace
} // namespace quillmar::test
