/*
 * Tests the Markdown and Privacy pages, each of which writes a preference as soon as its control
 * is used. The tests work the control, read the raw key from UserDefaults, and then build a second
 * page or reload the first to check the way back from storage to screen.
 */
#include "SettingsTestEnvironment.h"
#include "platform/core/UserDefaults.h"
#include "settings/SettingMarkdownViewController.h"
#include "settings/SettingPrivacyViewController.h"
#include "storage/Notifications.h"
#include "theme/UrlOpener.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

namespace quillmar {
namespace {

class MarkdownPageTests : public test::SettingsTest {};

TEST_F(MarkdownPageTests, ShowsAndStoresTheCheckedItemsPlacement) {
    SettingMarkdownViewController page;
    page.view();
    QComboBox* popup = page.checkedItemsPlacementPopupButton();
    // No value is stored yet, and the page shows the first entry.
    EXPECT_EQ(popup->currentText(), "Top");
    popup->setCurrentIndex(2);
    emit popup->activated(2);
    EXPECT_EQ(UserDefaults::standard()->stringForKey("markdown_checklist_checked_placement"),
              "doNotMove");

    // A new page has only the stored value to go by, so it shows that "doNotMove" is read back as
    // well as written.
    SettingMarkdownViewController reopened;
    reopened.view();
    EXPECT_EQ(reopened.checkedItemsPlacementPopupButton()->currentText(), "Do Not Move");
    // Unlike the General page, this choice posts no settingsChanged.
    EXPECT_EQ(posted(notifications::settingsChanged), 0);
}

TEST_F(MarkdownPageTests, UnknownStoredValueShowsTopAndStaysUntilTheUserPicks) {
    static_cast<void>(UserDefaults::standard()->setObject("markdown_checklist_checked_placement",
                                                          QStringLiteral("sideways")));
    SettingMarkdownViewController page;
    page.view();
    // An unknown value is shown as the first entry but not corrected in storage; only a pick by
    // the user replaces it.
    EXPECT_EQ(page.checkedItemsPlacementPopupButton()->currentIndex(), 0);
    EXPECT_EQ(UserDefaults::standard()->stringForKey("markdown_checklist_checked_placement"),
              "sideways");
    // An index of -1 means no entry and must store nothing.
    emit page.checkedItemsPlacementPopupButton()->activated(-1);
    EXPECT_EQ(UserDefaults::standard()->stringForKey("markdown_checklist_checked_placement"),
              "sideways");
    emit page.checkedItemsPlacementPopupButton()->activated(1);
    EXPECT_EQ(UserDefaults::standard()->stringForKey("markdown_checklist_checked_placement"),
              "bottom");
}

class PrivacyPageTests : public test::SettingsTest {};

TEST_F(PrivacyPageTests, SwitchStoresTheInvertedCrashReportFlag) {
    SettingPrivacyViewController page;
    page.view();
    QCheckBox* share = page.shareCrashreportSwitch();
    // The flag is absent and reads as false, so sharing is on; switching it off stores true.
    EXPECT_TRUE(share->isChecked());
    share->click();
    EXPECT_EQ(UserDefaults::standard()->boolForKey("crash_report"), true);
    share->click();
    EXPECT_EQ(UserDefaults::standard()->boolForKey("crash_report"), false);

    static_cast<void>(UserDefaults::standard()->setObject("crash_report", true));
    page.reloadPage();
    EXPECT_FALSE(share->isChecked());
}

TEST_F(PrivacyPageTests, PolicyButtonOpensThePrivacyPageOverHttps) {
    QList<QUrl> opened;
    // The opener is shared by the whole program, so a copy is put back right after the click. This
    // comes before the ASSERT, which would leave the test early on failure, and before the
    // captured list goes out of scope.
    const UrlOpener previous = UrlOpener::shared();
    UrlOpener::shared() =
        UrlOpener([&](const QUrl& url) { opened.append(url); }, [](const QUrl&) { return false; });
    SettingPrivacyViewController page;
    page.view();
    page.privacyPolicyButton()->click();
    UrlOpener::shared() = previous;
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].scheme(), "https");
    EXPECT_EQ(opened[0].path(), "/privacy");
}

} // namespace
} // namespace quillmar
