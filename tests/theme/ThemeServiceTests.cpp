/*
 * Checks how the theme service lists themes, picks the one in effect, resolves its colours and
 * stores the user's choices. Each test builds a service on its own defaults file and a fixed or
 * portal-driven desktop appearance, then changes it and looks at three things: the answers of the
 * service, the stored values and the number of update notifications. A few tests also look at the
 * application's palette and style, or call the service from another thread.
 */
#include "FakePortal.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "storage/Notifications.h"
#include "support/TestSupport.h"
#include "theme/NativeFieldFillStyle.h"
#include "theme/SystemAppearance.h"
#include "theme/ThemeService.h"

#include <QApplication>
#include <QPalette>
#include <QThread>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

// The theme that Auto resolves to on a dark desktop while no other default is stored.
const QString silverDark = QStringLiteral("builtin:silver-dark");

class ThemeServiceTests : public testing::Test {
protected:
    // The observer is registered before a test can create its service, so updates posted while a
    // service is built or started are counted too.
    ThemeServiceTests() {
        NotificationCenter::defaultCenter().addObserver(
            &observer_, notifications::systemThemeUpdated,
            [this](const Notification&) { ++themeUpdates_; });
    }

    // A desktop appearance fixed to "light" or "dark".
    static SystemAppearance* forcedAppearance(const char* name) {
        // The variable is set just while the object is constructed. Left in place, it would also
        // reach the appearances that later tests create to follow the portal.
        qputenv("QUILLMAR_COLOR_SCHEME", name);
        auto* appearance = new SystemAppearance;
        qunsetenv("QUILLMAR_COLOR_SCHEME");
        return appearance;
    }

    // Services made in one test share the same defaults, so what one stores the next can load. The
    // default bundle is the root of the Qt resources; a test with its own theme files passes a
    // folder instead.
    std::unique_ptr<ThemeService> makeService(SystemAppearance* appearance,
                                              const QString& bundle = QStringLiteral(":/")) {
        return std::make_unique<ThemeService>(defaults_, bundle, appearance);
    }

    QVariantMap storedOverrides() const {
        // A missing dictionary and an empty one both read as an empty map here. Tests that must
        // tell them apart ask for the stored object itself.
        return defaults_->dictionaryForKey(ThemeService::colorOverridesKey).value_or(QVariantMap{});
    }

    static const InstalledTheme& themeWithID(const ThemeService& service, const QString& id) {
        for (const InstalledTheme& theme : service.themes()) {
            if (theme.id == id) {
                return theme;
            }
        }
        // The result is a reference, so there is no neutral value to return for an unknown id; the
        // exception fails the test instead.
        throw std::logic_error("no such theme");
    }

    // Declared before the defaults, whose initializer takes the file path from it; the folder is
    // also destroyed after them for the same reason.
    test::TemporaryFolder folder_;
    std::shared_ptr<UserDefaults> defaults_ =
        std::make_shared<UserDefaults>(folder_.filePath("defaults.json"));
    QObject observer_;
    int themeUpdates_ = 0;
};

TEST_F(ThemeServiceTests, ListsBuiltInAndShippedThemesInOrder) {
    const auto service = makeService(forcedAppearance("light"));
    QStringList ids;
    QStringList names;
    for (const InstalledTheme& theme : service->themes()) {
        ids << theme.id;
        names << theme.name;
    }
    // The order matters beyond this test: other tests take Auto as the first entry and reach the
    // shipped themes by index, from Silver Dark at 3 to Sunset Light at 7.
    EXPECT_EQ(ids, QStringList({"builtin:auto", "builtin:light", "builtin:dark", silverDark,
                                "builtin:jade-dark", "builtin:polaris-dark", "builtin:sunset-dark",
                                "builtin:sunset-light"}));
    EXPECT_EQ(names, QStringList({"Auto", "Light", "Dark", "Silver Dark", "Jade Dark",
                                  "Polaris Dark", "Sunset Dark", "Sunset Light"}));
    EXPECT_EQ(service->themes().last().base, "light");
}

TEST_F(ThemeServiceTests, AutoFollowsTheDesktopAppearanceWithoutStoredChoices) {
    const auto dark = makeService(forcedAppearance("dark"));
    EXPECT_EQ(dark->selectedTheme().id, "builtin:auto");
    // The selection stays on Auto while the effective theme is a concrete one. On a dark desktop
    // that is Silver Dark, not the plain "Dark" theme.
    EXPECT_EQ(dark->effectiveTheme().id, silverDark);
    const auto light = makeService(forcedAppearance("light"));
    EXPECT_EQ(light->effectiveTheme().id, "builtin:light");
    EXPECT_EQ(light->systemAppearance(), "light");
}

TEST_F(ThemeServiceTests, ResolvesOverrideThenThemeFileThenBasePalette) {
    const auto service = makeService(forcedAppearance("dark"));
    // Silver Dark defines its text colour in its file, but not the checkbox colours.
    EXPECT_EQ(service->color(ThemeColorKey::textColor), QColor(0xE4, 0xE5, 0xE8));
    EXPECT_TRUE(service->definesColor(ThemeColorKey::textColor));
    EXPECT_FALSE(service->definesColor(ThemeColorKey::checkboxBackground));
    EXPECT_EQ(service->color(ThemeColorKey::checkboxBackground),
              ThemeService::basePaletteColor(ThemeColorKey::checkboxBackground, u"dark"));

    // The surrounding white space is dropped, and the last of the four pairs is the alpha: 11, 22,
    // 33 are the colour and 80 its opacity. Qt's own eight-digit form puts the alpha first.
    service->setColorOverride(" #11223380\n", ThemeColorKey::textColor);
    EXPECT_EQ(service->color(ThemeColorKey::textColor), QColor(0x11, 0x22, 0x33, 0x80));
    EXPECT_TRUE(service->hasColorOverride(ThemeColorKey::textColor));

    // An explicitly given theme skips the effective one.
    const InstalledTheme& light = themeWithID(*service, "builtin:light");
    // The override above was stored for Silver Dark, the effective theme, so Light still answers
    // with its base palette.
    EXPECT_EQ(service->color(ThemeColorKey::textColor, light),
              SystemColors::of(Appearance::light).label);
}

TEST_F(ThemeServiceTests, BasePaletteIsDarkOnlyForDarkBase) {
    EXPECT_EQ(ThemeService::basePaletteColor(ThemeColorKey::controlColor, u"dark"),
              QColor(50, 50, 50));
    // Only the exact text "dark" selects the dark palette. Another case, "auto" and the empty text
    // all end up with the light one.
    for (const char16_t* base : {u"light", u"auto", u"Dark", u""}) {
        EXPECT_EQ(ThemeService::basePaletteColor(ThemeColorKey::controlColor, base),
                  QColor(242, 242, 242));
    }
    // System colours come from the base's own appearance whatever is shown.
    EXPECT_EQ(ThemeService::basePaletteColor(ThemeColorKey::textColor, u"dark"),
              SystemColors::of(Appearance::dark).label);
}

TEST_F(ThemeServiceTests, OverridesUnderAutoBelongToTheDefaultThemeOfTheAppearance) {
    const auto service = makeService(forcedAppearance("dark"));
    // The 0x form is accepted as input but stored as "#ABCDEF", with upper-case digits. The entry
    // goes under the effective theme's id, never under "builtin:auto".
    service->setColorOverride("0xabcdef", ThemeColorKey::accentColor);
    const QVariantMap stored = storedOverrides();
    EXPECT_EQ(stored.keys(), QStringList{silverDark});
    EXPECT_EQ(stored.value(silverDark).toMap().value("accentColor"), "#ABCDEF");
    EXPECT_EQ(themeUpdates_, 1);

    // The same colour again, an invalid one, or removing a missing one: no change.
    service->setColorOverride("#ABCDEF", ThemeColorKey::accentColor);
    // Five digits are no colour, and such input leaves the existing override in place. The blank
    // text in the next call means removal, but that key has no override to remove.
    service->setColorOverride("#12345", ThemeColorKey::accentColor);
    service->setColorOverride("  ", ThemeColorKey::codeText);
    EXPECT_EQ(themeUpdates_, 1);

    // This removes the theme's last override, so its entry goes as well; an empty map left under
    // the id would make the stored dictionary non-empty.
    service->setColorOverride("", ThemeColorKey::accentColor);
    EXPECT_TRUE(storedOverrides().isEmpty());
    EXPECT_FALSE(service->hasColorOverride(ThemeColorKey::accentColor));
    EXPECT_EQ(themeUpdates_, 2);
}

TEST_F(ThemeServiceTests, RemovingAMissingOverrideWritesNothing) {
    const auto service = makeService(forcedAppearance("light"));
    service->setColorOverride("", ThemeColorKey::textColor);
    service->resetColorOverrides();
    // Checked on the stored object, because writing an empty dictionary would count as a change
    // here too.
    EXPECT_FALSE(defaults_->objectForKey(ThemeService::colorOverridesKey).isValid());
    EXPECT_EQ(themeUpdates_, 0);
}

TEST_F(ThemeServiceTests, ResetRemovesOnlyTheEffectiveThemesOverrides) {
    const auto service = makeService(forcedAppearance("light"));
    // Auto is still selected on a light desktop, so this one is stored for Light. The next
    // override comes after Dark was selected and belongs to Dark, and that is the entry the reset
    // removes.
    service->setColorOverride("#010203", ThemeColorKey::codeText);
    service->selectTheme(themeWithID(*service, "builtin:dark"));
    service->setColorOverride("#040506", ThemeColorKey::codeText);
    service->resetColorOverrides();
    EXPECT_EQ(storedOverrides().keys(), QStringList{"builtin:light"});
    EXPECT_EQ(service->color(ThemeColorKey::codeText), QColor(171, 178, 191));
}

TEST_F(ThemeServiceTests, StoredOverridesAreCleanedWhenLoaded) {
    // Entries are dropped one by one: the id of Auto, an id that isn't installed, an unknown key
    // and values that are no colour. Light is left with no valid entry and disappears entirely.
    // What remains is Dark's text colour, trimmed and rewritten as "#ABCDEF".
    defaults_->setObject(
        ThemeService::colorOverridesKey,
        QVariantMap{
            {"builtin:auto", QVariantMap{{"textColor", "#FFFFFF"}}},
            {"builtin:gone", QVariantMap{{"textColor", "#FFFFFF"}}},
            {"builtin:dark",
             QVariantMap{{"textColor", " #abcdef"}, {"bogus", "#FFFFFF"}, {"codeText", "zz"}}},
            {"builtin:light", QVariantMap{{"codeText", "nope"}}},
        });
    const auto service = makeService(forcedAppearance("light"));
    service->selectTheme(themeWithID(*service, "builtin:dark"));
    EXPECT_EQ(service->color(ThemeColorKey::textColor), QColor(0xAB, 0xCD, 0xEF));
    EXPECT_FALSE(service->hasColorOverride(ThemeColorKey::codeText));
    // The cleaned dictionary replaces the stored one at the next change.
    service->setColorOverride("#000000", ThemeColorKey::codeType);
    EXPECT_EQ(storedOverrides(),
              (QVariantMap{{"builtin:dark",
                            QVariantMap{{"textColor", "#ABCDEF"}, {"codeType", "#000000"}}}}));
}

TEST_F(ThemeServiceTests, StoredOverridesOfAnotherFormAreIgnored) {
    // A value that isn't text, here the number 3, discards the whole dictionary, including the
    // valid entry for Dark. An unreadable colour text costs no more than its own entry.
    defaults_->setObject(ThemeService::colorOverridesKey,
                         QVariantMap{{"builtin:dark", QVariantMap{{"textColor", "#ABCDEF"}}},
                                     {"builtin:light", QVariantMap{{"textColor", 3}}}});
    const auto service = makeService(forcedAppearance("light"));
    service->selectTheme(themeWithID(*service, "builtin:dark"));
    EXPECT_FALSE(service->hasColorOverride(ThemeColorKey::textColor));
}

TEST_F(ThemeServiceTests, SelectingChangesOnlyWhenTheThemeDiffers) {
    // An id that isn't installed loads as Auto but stays in the defaults. Selecting Auto is then
    // no change, so the stored id isn't overwritten either.
    defaults_->setObject(ThemeService::selectedIDKey, "builtin:removed");
    const auto service = makeService(forcedAppearance("light"));
    EXPECT_EQ(service->selectedTheme().id, "builtin:auto");
    service->selectTheme(service->themes().first());
    EXPECT_EQ(defaults_->stringForKey(ThemeService::selectedIDKey), "builtin:removed");
    // The id is installed, but under the name "Jade Dark". The whole theme has to match, so this
    // call posts no update.
    service->selectTheme({"builtin:jade-dark", "Renamed", "dark"}); // not installed as such
    EXPECT_EQ(themeUpdates_, 0);

    service->selectTheme(themeWithID(*service, "builtin:jade-dark"));
    service->selectTheme(themeWithID(*service, "builtin:jade-dark"));
    EXPECT_EQ(themeUpdates_, 1);
    EXPECT_EQ(service->effectiveTheme().id, "builtin:jade-dark");
}

TEST_F(ThemeServiceTests, DefaultThemesForAuto) {
    const auto service = makeService(forcedAppearance("dark"));
    // Auto has no appearance of its own to be the default for, so neither of the two keys may be
    // written.
    service->setDefaultTheme(service->themes().first()); // "Auto" cannot be a default
    EXPECT_FALSE(defaults_->objectForKey(ThemeService::defaultDarkIDKey).isValid());
    EXPECT_FALSE(defaults_->objectForKey(ThemeService::defaultLightIDKey).isValid());

    // The theme's base decides which of the two defaults is set. Auto is selected on a dark
    // desktop, so the new dark default takes effect at once and posts one update.
    service->setDefaultTheme(themeWithID(*service, "builtin:polaris-dark"));
    EXPECT_EQ(defaults_->stringForKey(ThemeService::defaultDarkIDKey), "builtin:polaris-dark");
    EXPECT_EQ(service->effectiveTheme().id, "builtin:polaris-dark");
    EXPECT_EQ(themeUpdates_, 1);

    // A stored default of the wrong base falls back.
    defaults_->setObject(ThemeService::defaultLightIDKey, "builtin:jade-dark");
    EXPECT_EQ(service->defaultTheme("light").id, "builtin:light");
}

TEST_F(ThemeServiceTests, BrokenOrMismatchedThemeFilesFallBackToTheirRow) {
    test::TemporaryFolder bundle;
    // Each file shows a different case: text that isn't JSON, a base that contradicts the theme's
    // row, a blank name, and a valid file. Sunset Light has no file in this bundle at all.
    bundle.write("Themes/silver-dark.json", "{ not json");
    bundle.write("Resources/Themes/jade-dark.json",
                 R"({"name": "Jade", "base": "light", "colors": {"textColor": "#FF0000"}})");
    bundle.write("polaris-dark.json", R"({"name": "  \n", "base": "dark", "colors": {}})");
    bundle.write("Resources/Themes/sunset-dark.json",
                 R"({"name": " Dusk ", "base": "dark", "colors": {"textColor": "#FF0000"}})");
    const auto service = makeService(forcedAppearance("dark"), bundle.path());
    const auto& themes = service->themes();
    EXPECT_EQ(themes.at(3).name, "Silver Dark");
    EXPECT_EQ(themes.at(4).name, "Jade Dark");
    EXPECT_EQ(themes.at(5).name, "Polaris Dark");
    // A name is rejected when it is blank, but a usable one is kept as written, with its outer
    // spaces.
    EXPECT_EQ(themes.at(6).name, " Dusk ");
    EXPECT_EQ(themes.at(7).name, "Sunset Light");
    // The file with the wrong base loses its colours along with its name: the answer is the dark
    // base palette's, not the file's red.
    EXPECT_EQ(service->color(ThemeColorKey::textColor, themes.at(4)),
              SystemColors::of(Appearance::dark).label);
    EXPECT_EQ(service->color(ThemeColorKey::textColor, themes.at(6)), QColor(255, 0, 0));
}

TEST_F(ThemeServiceTests, StartAppliesThePaletteAndStyleToTheApplication) {
    const auto service = makeService(forcedAppearance("dark"));
    service->start();
    // A second start must have no effect; the single update counted below comes from the first.
    service->start();
    EXPECT_EQ(themeUpdates_, 1);
    EXPECT_NE(qobject_cast<NativeFieldFillStyle*>(QApplication::style()), nullptr);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              service->color(ThemeColorKey::windowBackground));
    EXPECT_EQ(QApplication::palette().color(QPalette::Text),
              service->color(ThemeColorKey::textColor));
}

TEST_F(ThemeServiceTests, AutoFollowsThePortalOncePerChangeAndAFixedThemeIgnoresIt) {
    // Scheme 2 stands for light and 1 for dark, as the effective themes below show.
    test::FakePortal portal(2);
    const auto service = makeService(new SystemAppearance);
    service->start();
    ASSERT_EQ(service->effectiveTheme().id, "builtin:light");
    ASSERT_EQ(themeUpdates_, 1);

    portal.setColorScheme(1);
    ASSERT_TRUE(test::waitUntil([&] { return service->effectiveTheme().id == silverDark; }));
    // The theme and the notification are awaited separately, as the one may be visible before the
    // other arrives.
    ASSERT_TRUE(test::waitUntil([&] { return themeUpdates_ == 2; }));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              service->color(ThemeColorKey::windowBackground));

    service->selectTheme(themeWithID(*service, "builtin:sunset-light"));
    EXPECT_EQ(themeUpdates_, 3);
    // A second appearance on the same portal tells when the change has arrived. Without it, an
    // unchanged count could merely mean that the signal was still on its way. Handling the pending
    // events afterwards gives the service its chance to react as well.
    SystemAppearance follower;
    portal.setColorScheme(2);
    ASSERT_TRUE(test::waitUntil([&] { return follower.appearance() == Appearance::light; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(themeUpdates_, 3);
    EXPECT_EQ(service->effectiveTheme().id, "builtin:sunset-light");
}

TEST_F(ThemeServiceTests, ChangesFromOtherThreadsRunOnTheMainThread) {
    const auto service = makeService(forcedAppearance("light"));
    // A copy, so that the worker doesn't hold a reference into the service's list.
    const InstalledTheme jade = themeWithID(*service, "builtin:jade-dark");
    QThread* worker = QThread::create([&] { service->selectTheme(jade); });
    worker->start();
    // Waiting here blocks the main thread without running its event loop. The queued change
    // therefore can't have run when the count is checked, and it is carried out during the wait
    // that follows.
    worker->wait();
    delete worker;
    EXPECT_EQ(themeUpdates_, 0); // queued, not run on the worker
    ASSERT_TRUE(test::waitUntil([&] { return themeUpdates_ == 1; }));
    EXPECT_EQ(service->selectedTheme().id, "builtin:jade-dark");
}

} // namespace
} // namespace quillmar
