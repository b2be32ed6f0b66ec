/*
 * Drives the theme settings page through its own widgets and checks what reaches UserDefaults,
 * ThemeService and the labels on the page. The first three tests need no page: they pin down color
 * grouping, hex formatting and swatch painting. The others share a fixture with a page whose views
 * are built before the test body runs. An edit travels from a color row's hex editor or color
 * panel to an override stored under the edited theme's ID, and counting posted theme updates tells
 * a real change from a repeated one. The fixture tests start on builtin:light, so overrides land
 * there until another theme is selected.
 */
#include "SettingsTestEnvironment.h"
#include "platform/core/UserDefaults.h"
#include "settings/BuiltInThemeCellView.h"
#include "settings/Preferencer.h"
#include "settings/PreferencesWindowController.h"
#include "settings/SettingThemeViewController.h"
#include "settings/ThemeColorCellView.h"
#include "settings/ThemeColorGroups.h"
#include "settings/ThemeColorWell.h"
#include "settings/ThemeHexColorViewController.h"
#include "settings/ThemeSwatchView.h"
#include "storage/Notifications.h"
#include "theme/ThemeService.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

namespace quillmar {
namespace {

TEST(ThemeColorGroupTests, GroupsTheKeysByOrdinal) {
    EXPECT_EQ(themeColorKeys(0).size(), 11);
    EXPECT_EQ(
        themeColorKeys(1),
        (QList<ThemeColorKey>{ThemeColorKey::textColor, ThemeColorKey::secondaryTextColor,
                              ThemeColorKey::accentColor, ThemeColorKey::selectionBackground}));
    const QList<ThemeColorKey> code = themeColorKeys(2);
    EXPECT_EQ(code.size(), 11);
    EXPECT_EQ(code.first(), ThemeColorKey::checkboxBackground);
    EXPECT_EQ(code[1], ThemeColorKey::checkboxBorderColor);
    EXPECT_EQ(code.last(), ThemeColorKey::codeProperty);
    // An index outside the groups falls back to group 0 on either side, so a bad index gives a
    // usable list instead of an empty one or a crash.
    EXPECT_EQ(themeColorKeys(7), themeColorKeys(0));
    EXPECT_EQ(themeColorKeys(-1), themeColorKeys(0));
}

TEST(ThemeColorGroupTests, HexStringsUseSixDigitsOrEightWithAlpha) {
    // Alpha is written just when the color is not fully opaque. Half alpha is 0.5 * 255 = 127.5,
    // which rounds to 128 and prints as 80; alpha 254 is one step below opaque and still adds FE.
    // The HSV case shows that the color is converted to RGB first, and an invalid QColor comes out
    // as opaque black.
    const std::vector<std::pair<QColor, QString>> cases{
        {QColor(255, 136, 0), "#FF8800"},
        {QColor::fromRgbF(1, 0, 0, 0.5f), "#FF000080"},
        {QColor::fromRgbF(0.5f, 0.5f, 0.5f), "#808080"},
        {QColor(1, 2, 3, 254), "#010203FE"},
        {QColor::fromHsv(120, 255, 255), "#00FF00"},
        {QColor(), "#000000"},
    };
    for (const auto& [color, expected] : cases) {
        EXPECT_EQ(hexString(color), expected) << expected.toStdString();
    }
}

TEST(ThemeSwatchTests, DrawsTheThemesColoursWithItsOverrides) {
    // An override belongs to a theme, so the theme has to be selected before the override is set.
    test::SettingsTest::selectTheme("builtin:light");
    ThemeService::shared().setColorOverride("#00FF00", ThemeColorKey::commonBackground);
    ThemeSwatchView swatch;
    swatch.setTheme(ThemeService::shared().selectedTheme());
    const QImage image = swatch.grab().toImage();
    // The pixels are already captured, so the override can go before the checks run. This test has
    // no fixture to clean up after it, and a leftover override would change colors in later tests.
    // The sidebar color compared below was not overridden, so the reset does not alter it.
    ThemeService::shared().resetColorOverrides();
    EXPECT_EQ(image.pixelColor(22, 6), QColor("#00FF00"));
    EXPECT_EQ(image.pixelColor(4, 14),
              ThemeService::shared().color(ThemeColorKey::sidebarBackground));
}

class ThemePageTests : public test::SettingsTest {
protected:
    // The base fixture is constructed before the page, so the page loads from the test's settings.
    // Asking for the view here builds the widgets that the tests reach through the accessors.
    ThemePageTests() { page.view(); }

    // Reads the stored dictionary directly, theme ID first and color key second, instead of asking
    // ThemeService. A missing dictionary, theme or key gives nullopt, which keeps "no override"
    // apart from an override stored as an empty string.
    static std::optional<QString> storedOverride(const QString& themeID, const QString& key) {
        const auto all =
            UserDefaults::standard()->dictionaryForKey(ThemeService::colorOverridesKey);
        if (!all || !all->value(themeID).toMap().contains(key)) {
            return std::nullopt;
        }
        return all->value(themeID).toMap().value(key).toString();
    }
    // Relies on the page listing themes in the order ThemeService holds them, so an index there is
    // also a row in the table. An unknown ID gives -1, which QListWidget treats as no row.
    int themeRow(const QString& id) const {
        const auto& themes = ThemeService::shared().themes();
        for (int row = 0; row < themes.size(); ++row) {
            if (themes[row].id == id) {
                return row;
            }
        }
        return -1;
    }
    QStringList popupIDs(QComboBox* popup) const {
        QStringList ids;
        for (int index = 0; index < popup->count(); ++index) {
            ids.append(popup->itemData(index).toString());
        }
        return ids;
    }
    // Goes through the row's value button as a user would, then returns the editor that the click
    // opened. The row counts within the color group now shown.
    ThemeHexColorViewController* openHexEditor(int row) {
        page.colorCell(row)->valueButton()->click();
        return page.colorCell(row)->hexEditor();
    }

    SettingThemeViewController page;
};

TEST_F(ThemePageTests, ListsEveryThemeAndOffersOnlyMatchingBasesAsDefaults) {
    ASSERT_EQ(page.themeTable()->count(), ThemeService::shared().themes().size());
    auto* autoCell = qobject_cast<BuiltInThemeCellView*>(
        page.themeTable()->itemWidget(page.themeTable()->item(themeRow("builtin:auto"))));
    ASSERT_NE(autoCell, nullptr);
    EXPECT_EQ(autoCell->subtitleLabel()->text(), "Follow System");
    EXPECT_EQ(popupIDs(page.lightThemePopup()),
              (QStringList{"builtin:light", "builtin:sunset-light"}));
    // The automatic theme has no fixed light or dark base, so it cannot be a default for either.
    EXPECT_FALSE(popupIDs(page.darkThemePopup()).contains("builtin:auto"));
    EXPECT_TRUE(popupIDs(page.darkThemePopup()).contains("builtin:jade-dark"));
    EXPECT_EQ(page.darkThemePopup()->currentData(), "builtin:silver-dark");
    EXPECT_EQ(page.themeTable()->currentRow(), themeRow("builtin:light"));
}

TEST_F(ThemePageTests, ChoosingAThemeRowAppliesItOnceAndKeepsTheRowSelected) {
    page.themeTable()->setCurrentRow(themeRow("builtin:jade-dark"));
    EXPECT_EQ(ThemeService::shared().selectedTheme().id, "builtin:jade-dark");
    // Applying a theme also makes the page refresh its selection. A count of exactly 1 shows that
    // this refresh does not apply the theme a second time.
    EXPECT_EQ(posted(notifications::systemThemeUpdated), 1);
    EXPECT_EQ(page.themeTable()->currentRow(), themeRow("builtin:jade-dark"));
    EXPECT_EQ(page.editingThemeLabel()->text(),
              "Editing Jade Dark. Color changes are saved for this theme.");
}

TEST_F(ThemePageTests, DefaultThemePopupsStoreOnlyChanges) {
    QComboBox* dark = page.darkThemePopup();
    dark->setCurrentIndex(dark->findData("builtin:jade-dark"));
    // QComboBox emits activated for user choices but not for setCurrentIndex, so the test has to
    // emit it to reach the page's handler.
    emit dark->activated(dark->currentIndex());
    EXPECT_EQ(UserDefaults::standard()->stringForKey(ThemeService::defaultDarkIDKey),
              "builtin:jade-dark");
    const int updates = posted(notifications::systemThemeUpdated);
    // Choosing the stored default again must not write or announce it, so the update count stays
    // where it was.
    emit dark->activated(dark->currentIndex());
    EXPECT_EQ(posted(notifications::systemThemeUpdated), updates);
}

TEST_F(ThemePageTests, AutoEditsTheThemeItResolvesTo) {
    selectTheme("builtin:auto");
    EXPECT_EQ(page.editingThemeLabel()->text(),
              "Editing Light. Color changes are saved for this theme.");
    // With the automatic theme selected, edits go to the theme it stands for, here builtin:light.
    // Storing them under builtin:auto would lose them as soon as the user picked the light theme
    // directly.
    ThemeHexColorViewController* editor = openHexEditor(0);
    ASSERT_NE(editor, nullptr);
    editor->hexField()->setText("123456");
    editor->saveColor();
    EXPECT_EQ(storedOverride("builtin:light", "windowBackground"), "#123456");
    EXPECT_FALSE(storedOverride("builtin:auto", "windowBackground"));
}

TEST_F(ThemePageTests, HexEditorStoresNormalizedValuesAndRefusesOthers) {
    const QString current =
        hexString(ThemeService::shared().color(ThemeColorKey::windowBackground));
    ThemeHexColorViewController* editor = openHexEditor(0);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->hexField()->text(), current.mid(1));
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    // One value is too short, one has digits that are not hexadecimal, and one has ten digits,
    // more than the eight that color and alpha need.
    for (const QString bad : {"abc", "ff88zz", "#ff8800ff00"}) {
        editor->hexField()->setText(bad);
        EXPECT_FALSE(editor->saveButton()->isEnabled()) << bad.toStdString();
        // Return reaches the save path without the button, so disabling the button is not enough:
        // the handler has to check the text as well.
        emit editor->hexField()->returnPressed();
    }
    EXPECT_FALSE(storedOverride("builtin:light", "windowBackground"));
    EXPECT_NE(page.colorCell(0)->hexPopover(), nullptr);

    // Surrounding spaces are dropped and letters become upper case, so "  #ff8800 " is stored as
    // "#FF8800". The value button shows the same digits without the leading sign.
    editor->hexField()->setText("  #ff8800 ");
    emit editor->hexField()->returnPressed();
    EXPECT_EQ(storedOverride("builtin:light", "windowBackground"), "#FF8800");
    EXPECT_EQ(page.colorCell(0)->hexPopover(), nullptr);
    EXPECT_EQ(page.colorCell(0)->valueButton()->text(), "FF8800");
    EXPECT_TRUE(page.colorCell(0)->resetButton()->isEnabled());
    EXPECT_TRUE(page.resetButton()->isEnabled());

    const int updates = posted(notifications::systemThemeUpdated);
    // The save closed the popover, so the editor is fetched again instead of using the old
    // pointer.
    editor = openHexEditor(0);
    EXPECT_EQ(editor->hexField()->text(), "FF8800");
    // A 0x prefix is accepted too. The text normalizes to the color already stored, so saving it
    // posts no further update.
    editor->hexField()->setText("0xFF8800");
    editor->saveColor();
    EXPECT_EQ(posted(notifications::systemThemeUpdated), updates);
}

TEST_F(ThemePageTests, ASaveForAThemeNoLongerEditedWritesNothing) {
    ThemeHexColorViewController* editor = openHexEditor(1);
    ASSERT_NE(editor, nullptr);
    page.themeTable()->setCurrentRow(themeRow("builtin:sunset-light"));
    EXPECT_EQ(page.colorCell(1)->hexPopover(), nullptr);
    // The popover is closed but the editor is still used here, so closing must not destroy the
    // editor at once. Its save is dropped because it was opened for builtin:light, and neither the
    // old theme nor the new one may receive the color.
    editor->hexField()->setText("00ff00");
    editor->saveColor();
    EXPECT_FALSE(storedOverride("builtin:light", "sidebarBackground"));
    EXPECT_FALSE(storedOverride("builtin:sunset-light", "sidebarBackground"));
}

TEST_F(ThemePageTests, ColourPanelChangesAreStoredWithAlpha) {
    ThemeColorCellView* cell = page.colorCell(2);
    cell->colorWell()->activate();
    ASSERT_NE(cell->colorWell()->panel(), nullptr);
    // Setting the dialog's current color emits its change signal, so the override is stored while
    // the panel is open, without the dialog being accepted.
    cell->colorWell()->panel()->setCurrentColor(QColor::fromRgbF(1, 0, 0, 0.5f));
    EXPECT_EQ(storedOverride("builtin:light", "commonBackground"), "#FF000080");
    EXPECT_EQ(page.colorCell(2)->valueButton()->text(), "FF000080");

    page.themeTable()->setCurrentRow(themeRow("builtin:dark"));
    // Changing theme deactivates the well, otherwise the open panel would go on to write into the
    // newly selected theme. The cell pointer from before the change is read here, so the row must
    // survive it.
    EXPECT_FALSE(cell->colorWell()->isActive());
}

TEST_F(ThemePageTests, ResetsRemoveOneOrAllOverridesOfTheEditedTheme) {
    EXPECT_FALSE(page.resetButton()->isEnabled());
    EXPECT_FALSE(page.colorCell(0)->resetButton()->isEnabled());
    // These overrides bypass the page, so its reset buttons become enabled just by following the
    // service's updates.
    ThemeService::shared().setColorOverride("#111111", ThemeColorKey::windowBackground);
    ThemeService::shared().setColorOverride("#222222", ThemeColorKey::sidebarBackground);
    EXPECT_TRUE(page.colorCell(0)->resetButton()->isEnabled());
    page.colorCell(0)->resetButton()->click();
    EXPECT_FALSE(storedOverride("builtin:light", "windowBackground"));
    EXPECT_EQ(storedOverride("builtin:light", "sidebarBackground"), "#222222");
    EXPECT_FALSE(page.colorCell(0)->resetButton()->isEnabled());
    // The page-wide button stays enabled after the single reset because the sidebar override
    // remains.
    EXPECT_TRUE(page.resetButton()->isEnabled());
    page.resetButton()->click();
    EXPECT_FALSE(storedOverride("builtin:light", "sidebarBackground"));
    EXPECT_FALSE(page.resetButton()->isEnabled());
}

TEST_F(ThemePageTests, SwitchingGroupsClosesEditorsAndShowsTheGroupsRows) {
    EXPECT_EQ(page.colorTable()->count(), 11);
    ASSERT_NE(openHexEditor(0), nullptr);
    // QPointer turns null if the widget is deleted, so the check below accepts a popover that is
    // either destroyed or merely hidden.
    QPointer<QWidget> popover = page.colorCell(0)->hexPopover();
    page.groupControl()->button(1)->click();
    EXPECT_TRUE(popover.isNull() || !popover->isVisible());
    EXPECT_EQ(page.currentGroupKeys().size(), 4);
    ASSERT_EQ(page.colorTable()->count(), 4);
    EXPECT_EQ(page.colorCell(0)->titleLabel()->text(), "Text");
}

TEST_F(ThemePageTests, TheThemeListCannotBeLeftWithoutASelection) {
    const int row = page.themeTable()->currentRow();
    // Clearing leaves the current row in place but deselects it, and the page has to select it
    // again. The applied theme must not change on the way.
    page.themeTable()->clearSelection();
    EXPECT_EQ(page.themeTable()->selectedItems().size(), 1);
    EXPECT_EQ(page.themeTable()->currentRow(), row);
    EXPECT_EQ(ThemeService::shared().selectedTheme().id, "builtin:light");
}

TEST_F(ThemePageTests, ClosingTheSettingsWindowClosesOpenColourEditors) {
    Preferencer preferencer(std::chrono::milliseconds(1));
    preferencer.showWindow();
    PreferencesWindowController& controller = preferencer.preferencesWindowController();
    controller.selectPage(Preferencer::Tab::theme);
    // Pages are indexed in sidebar order, where the theme page is second. This is the window's own
    // page, not the fixture's.
    auto* themePage = dynamic_cast<SettingThemeViewController*>(controller.page(1));
    ASSERT_NE(themePage, nullptr);
    themePage->colorCell(0)->valueButton()->click();
    ASSERT_NE(themePage->colorCell(0)->hexPopover(), nullptr);
    // A hex popover on one row and a color panel on another are open together, so closing the
    // window has to deal with both kinds of editor. The page itself outlives the close and is
    // inspected afterwards.
    themePage->colorCell(1)->colorWell()->activate();
    preferencer.closeWindow();
    EXPECT_EQ(themePage->colorCell(0)->hexPopover(), nullptr);
    EXPECT_FALSE(themePage->colorCell(1)->colorWell()->isActive());
}

} // namespace
} // namespace quillmar
