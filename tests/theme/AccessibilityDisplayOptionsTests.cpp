#include "FakePortal.h"
#include "support/TestSupport.h"
#include "theme/AccessibilityDisplayOptions.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

// The desktop's contrast preference is read at start and followed; other
// settings and repeats of the same value change nothing.
TEST(AccessibilityDisplayOptionsTests, FollowsTheDesktopsContrastPreference) {
    test::FakePortal portal(0);
    portal.setContrast(1);
    AccessibilityDisplayOptions options(std::chrono::seconds(5));
    QSignalSpy changes(&options, &AccessibilityDisplayOptions::changed);
    EXPECT_FALSE(options.increaseContrast());
    ASSERT_TRUE(test::waitUntil([&] { return options.increaseContrast(); }));

    portal.announceOtherSetting();
    portal.setContrast(1);
    portal.setContrast(0);
    ASSERT_TRUE(test::waitUntil([&] { return !options.increaseContrast(); }));
    EXPECT_EQ(changes.size(), 2);
}

// The portal starts after the application (on demand, or again after it
// stopped): the preference is read then, and followed.
TEST(AccessibilityDisplayOptionsTests, FollowsAPortalThatStartsLater) {
    AccessibilityDisplayOptions options(std::chrono::seconds(5));
    // Its subscription is made on the next turn of the loop, while no portal runs.
    ASSERT_TRUE(test::waitForNextTurn());
    test::FakePortal portal(0);
    portal.setContrast(1);
    ASSERT_TRUE(test::waitUntil([&] { return options.increaseContrast(); }));
    portal.setContrast(0);
    ASSERT_TRUE(test::waitUntil([&] { return !options.increaseContrast(); }));
}

TEST(AccessibilityDisplayOptionsTests, WithoutPortalContrastIsNormal) {
    AccessibilityDisplayOptions options(std::chrono::milliseconds(200));
    EXPECT_FALSE(options.increaseContrast());
}

} // namespace
} // namespace quillmar
