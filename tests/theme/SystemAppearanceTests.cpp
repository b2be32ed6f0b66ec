#include "FakePortal.h"
#include "support/TestSupport.h"
#include "theme/PortalSetting.h"
#include "theme/SystemAppearance.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

using test::FakePortal;

TEST(SystemAppearanceTests, ReadsThePortalPreferenceAtStart) {
    const std::pair<uint, Appearance> cases[] = {
        {0, Appearance::light}, {1, Appearance::dark}, {2, Appearance::light}};
    for (const auto& [scheme, expected] : cases) {
        FakePortal portal(scheme);
        // A busy machine may answer later than the default read time-out.
        SystemAppearance appearance(nullptr, std::chrono::milliseconds(test::hangGuardMs));
        QSignalSpy changes(&appearance, &SystemAppearance::appearanceChanged);
        QSignalSpy answers(appearance.findChild<PortalSetting*>(), &PortalSetting::valueChanged);
        // Light until the answer; the two start-up reads change it once. A
        // third read may come too: while a portal setting of an earlier test
        // lives on (the shared theme service's), the bus tells this process
        // of each fake portal's arrival, and when that news is handled after
        // this setting began to watch for the portal, it reads again. That
        // answer may come in the same turn of the loop as the second, so the
        // wait is for at least two.
        ASSERT_TRUE(test::waitUntil([&] { return answers.size() >= 2; }))
            << "color-scheme " << scheme;
        EXPECT_EQ(appearance.appearance(), expected) << "color-scheme " << scheme;
        EXPECT_EQ(changes.size(), expected == Appearance::dark ? 1 : 0)
            << "color-scheme " << scheme;
    }
}

TEST(SystemAppearanceTests, FallsBackToReadOnOlderPortals) {
    FakePortal portal(1, /*legacy=*/true);
    SystemAppearance appearance;
    EXPECT_TRUE(test::waitUntil([&] { return appearance.appearance() == Appearance::dark; }));
}

// A slow portal never holds up the start: the reads are asynchronous, and
// the answer arrives as a change.
TEST(SystemAppearanceTests, ASlowPortalHoldsNothingUp) {
    FakePortal portal(1);
    portal.pause();
    SystemAppearance appearance(nullptr, std::chrono::minutes(10));
    QSignalSpy changes(&appearance, &SystemAppearance::appearanceChanged);
    EXPECT_EQ(appearance.appearance(), Appearance::light);
    portal.resume();
    ASSERT_TRUE(test::waitUntil([&] { return changes.size() == 1; }));
    EXPECT_EQ(appearance.appearance(), Appearance::dark);
}

TEST(SystemAppearanceTests, WithoutPortalIsLight) {
    SystemAppearance appearance(nullptr, std::chrono::milliseconds(200));
    EXPECT_EQ(appearance.appearance(), Appearance::light);
    EXPECT_EQ(appearance.name(), "light");
}

// The portal starts after the application (on demand, or again after it
// stopped): its preference is read then, and its changes are followed.
TEST(SystemAppearanceTests, FollowsAPortalThatStartsLater) {
    SystemAppearance appearance(nullptr, std::chrono::seconds(5));
    // Its subscription is made on the next turn of the loop, while no portal runs.
    ASSERT_TRUE(test::waitForNextTurn());
    FakePortal portal(1);
    EXPECT_TRUE(test::waitUntil([&] { return appearance.appearance() == Appearance::dark; }));
    portal.setColorScheme(0);
    EXPECT_TRUE(test::waitUntil([&] { return appearance.appearance() == Appearance::light; }));
}

TEST(SystemAppearanceTests, FollowsColorSchemeChangesOncePerChange) {
    FakePortal portal(2);
    SystemAppearance appearance;
    QSignalSpy changes(&appearance, &SystemAppearance::appearanceChanged);

    portal.announceOtherSetting();
    portal.setColorScheme(1);
    ASSERT_TRUE(test::waitUntil([&] { return changes.size() == 1; }));
    EXPECT_EQ(appearance.appearance(), Appearance::dark);

    portal.setColorScheme(1); // same value again: no change
    portal.setColorScheme(0);
    ASSERT_TRUE(test::waitUntil([&] { return changes.size() == 2; }));
    EXPECT_EQ(appearance.appearance(), Appearance::light);
    EXPECT_EQ(changes.at(0).at(0).value<Appearance>(), Appearance::dark);
}

TEST(SystemAppearanceTests, EnvironmentVariableForcesTheAppearance) {
    FakePortal portal(2);
    SystemAppearance follower;
    qputenv("QUILLMAR_COLOR_SCHEME", "dark");
    SystemAppearance forced;
    qunsetenv("QUILLMAR_COLOR_SCHEME");
    QSignalSpy changes(&forced, &SystemAppearance::appearanceChanged);
    EXPECT_EQ(forced.appearance(), Appearance::dark);

    // The follower sees the change; the forced one ignores the portal.
    portal.setColorScheme(1);
    ASSERT_TRUE(test::waitUntil([&] { return follower.appearance() == Appearance::dark; }));
    portal.setColorScheme(2);
    ASSERT_TRUE(test::waitUntil([&] { return follower.appearance() == Appearance::light; }));
    EXPECT_EQ(changes.size(), 0);
    EXPECT_EQ(forced.appearance(), Appearance::dark);
}

} // namespace
} // namespace quillmar
