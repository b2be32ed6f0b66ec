/*
 * Checks the interface font menu on its own and then the General settings page built on top of it.
 * The plain tests work on InterfaceFontMenu and fontSizeFromText alone, while the fixture tests
 * drive the page's controls and compare three things: what the control shows, what Settings or
 * UserDefaults holds, and how many notifications were posted. Qt sends its user-action signals
 * only for real input, so the tests emit them by hand after setting a control's value.
 */
#include "SettingsTestEnvironment.h"
#include "platform/core/UserDefaults.h"
#include "settings/InterfaceFontMenu.h"
#include "settings/SettingGeneralViewController.h"
#include "settings/SettingsStepper.h"
#include "storage/Notifications.h"
#include "theme/InterfaceFonts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace quillmar {
namespace {

using Option = Settings::InterfaceFontOption;

TEST(InterfaceFontMenuTests, PutsSeparatorsBetweenGroupsOnlyWhenBothFamilyListsHaveEntries) {
    // The seven entries are the two system choices, a separator at 2, Georgia at 3, a separator at
    // 4, then Alpha and Beta at 5 and 6. Separators and an index past the end, such as 7, both
    // give no option.
    const InterfaceFontMenu both({"Georgia"}, {"Alpha", "Beta"});
    ASSERT_EQ(both.entries().size(), 7);
    EXPECT_EQ(both.optionAt(0), Option::systemDefault());
    EXPECT_EQ(both.optionAt(1), Option::systemMonospaced());
    EXPECT_FALSE(both.optionAt(2));
    EXPECT_EQ(both.optionAt(3), Option::family("Georgia"));
    EXPECT_FALSE(both.optionAt(4));
    EXPECT_EQ(both.optionAt(6), Option::family("Beta"));
    EXPECT_FALSE(both.optionAt(7));

    // With no first group its separator goes too, so the five entries are two system choices, one
    // separator and two families.
    const InterfaceFontMenu noFeatured({}, {"Alpha", "Beta"});
    ASSERT_EQ(noFeatured.entries().size(), 5);
    EXPECT_FALSE(noFeatured.optionAt(2));
    EXPECT_EQ(noFeatured.optionAt(3), Option::family("Alpha"));
}

TEST(InterfaceFontMenuTests, FindsChoicesByExactNameAndFallsBackToSystemDefault) {
    const InterfaceFontMenu menu({"Georgia"}, {"Alpha"});
    // Positions count separators: 0 and 1 are the system choices, 2 a separator, 3 Georgia, 4 a
    // separator, 5 Alpha.
    EXPECT_EQ(menu.indexOf(Option::family("Alpha")), 5);
    EXPECT_EQ(menu.indexOf(Option::systemMonospaced()), 1);
    // A name differing only in case is a different family, so it falls back to index 0 like one
    // that is not installed.
    EXPECT_EQ(menu.indexOf(Option::family("alpha")), 0);
    EXPECT_EQ(menu.indexOf(Option::family("Not Installed")), 0);
}

TEST(InterfaceFontMenuTests, ReadsTypedSizesAndTreatsOtherTextAsZero) {
    // Surrounding spaces are accepted, but the whole text must be a number: "12pt" gives 0, not
    // 12.
    const std::vector<std::pair<QString, double>> cases{
        {"30", 30}, {" 13.5 ", 13.5}, {"abc", 0}, {"", 0}, {"12pt", 0}};
    for (const auto& [text, expected] : cases) {
        EXPECT_DOUBLE_EQ(fontSizeFromText(text), expected) << text.toStdString();
    }
}

class GeneralPageTests : public test::SettingsTest {
protected:
    // The base constructor has already cleared the preferences, so the page is built from default
    // values.
    GeneralPageTests() { page.view(); }

    void typeSize(const QString& text) {
        page.fontSizeField()->setText(text);
        // setText() does not emit editingFinished, which stands for the user leaving the field.
        emit page.fontSizeField()->editingFinished();
    }

    SettingGeneralViewController page;
};

TEST_F(GeneralPageTests, TypedSizesAreClampedStoredAndShownInBothControls) {
    // Sizes are held between 10 and 24, so 30 becomes 24 and 9 below becomes 10, and the field is
    // rewritten to the stored value.
    typeSize("30");
    EXPECT_EQ(Settings::interfaceBaseFontSize(), 24);
    EXPECT_EQ(page.fontSizeField()->text(), "24");
    EXPECT_EQ(page.fontSizeStepper()->value(), 24);
    typeSize("9");
    EXPECT_EQ(Settings::interfaceBaseFontSize(), 10);
    EXPECT_EQ(page.fontSizeField()->text(), "10");
    typeSize("not a size");
    EXPECT_EQ(Settings::interfaceBaseFontSize(), 10);
    typeSize("13.5");
    EXPECT_EQ(Settings::interfaceBaseFontSize(), 13.5);
    // A step adds 1 and keeps the fraction: 13.5 becomes 14.5.
    page.fontSizeStepper()->stepUp();
    EXPECT_EQ(Settings::interfaceBaseFontSize(), 14.5);
    EXPECT_EQ(page.fontSizeField()->text(), "14.5");
}

TEST_F(GeneralPageTests, UnchangedSizesPostNothingAndTheStepperDoesNotWrap) {
    // 13 is the size in effect when none is stored, so typing it changes nothing.
    typeSize("13");
    EXPECT_EQ(posted(notifications::settingsChanged), 0);
    typeSize("24");
    EXPECT_EQ(posted(notifications::settingsChanged), 1);
    // At the upper limit a step stays at 24 instead of jumping to the lowest size, and posts no
    // second notification.
    page.fontSizeStepper()->stepUp();
    EXPECT_EQ(Settings::interfaceBaseFontSize(), 24);
    EXPECT_EQ(page.fontSizeStepper()->value(), 24);
    EXPECT_EQ(posted(notifications::settingsChanged), 1);
}

TEST_F(GeneralPageTests, HubSwitchStartsOffForNewUsersAndStoresTheInvertedFlag) {
    // With hide_hub absent the switch is off, meaning hidden; switching it on stores false.
    EXPECT_FALSE(page.showHubSwitch()->isChecked());
    page.showHubSwitch()->click();
    EXPECT_EQ(UserDefaults::standard()->boolForKey("hide_hub"), false);
    EXPECT_EQ(posted(notifications::settingsChanged), 1);
    page.showHubSwitch()->click();
    EXPECT_EQ(UserDefaults::standard()->boolForKey("hide_hub"), true);
}

TEST_F(GeneralPageTests, FontMenuStoresChoicesAndIgnoresSeparators) {
    QComboBox* popup = page.fontFamilyPopupButton();
    EXPECT_EQ(popup->itemText(0), interfaceFontOptionTitle(Option::systemDefault()));
    EXPECT_EQ(popup->itemText(1), interfaceFontOptionTitle(Option::systemMonospaced()));
    popup->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated, so the user's pick is signalled separately.
    emit popup->activated(1);
    EXPECT_EQ(Settings::interfaceFontOption(), Option::systemMonospaced());
    EXPECT_EQ(posted(notifications::settingsChanged), 1);

    popup->setCurrentIndex(2); // the separator
    emit popup->activated(2);
    // The popup returns to the stored choice at index 1, and the count of notifications stays at
    // one.
    EXPECT_EQ(popup->currentIndex(), 1);
    EXPECT_EQ(Settings::interfaceFontOption(), Option::systemMonospaced());
    EXPECT_EQ(posted(notifications::settingsChanged), 1);
}

TEST_F(GeneralPageTests, ReloadShowsValuesChangedElsewhereAndKeepsMissingFamiliesStored) {
    Settings::setInterfaceFontOption(Option::family("No Such Family 42"));
    Settings::setInterfaceBaseFontSize(18);
    Settings::setHideHub(false);
    // The values were written through Settings and not through the controls. Showing a missing
    // family as index 0 must not overwrite the stored name, or the choice would be lost when the
    // font is installed again.
    page.reloadPage();
    EXPECT_EQ(page.fontFamilyPopupButton()->currentIndex(), 0);
    EXPECT_EQ(Settings::interfaceFontOption(), Option::family("No Such Family 42"));
    EXPECT_EQ(page.fontSizeField()->text(), "18");
    EXPECT_TRUE(page.showHubSwitch()->isChecked());
}

} // namespace
} // namespace quillmar
