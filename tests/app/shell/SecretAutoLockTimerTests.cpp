/*
 * Checks when a timer asks for unlocked secret content to be locked again after the application
 * goes inactive, and how the application's active state is followed. The fixture wires a real
 * timer to an activity switch, a hand-set clock and a lock flag, and counts the notifications that
 * come back. A test changes one of these, then runs the event loop until the clock has been read
 * or a request arrives, so no test waits out the threshold.
 */
#include "app/shell/ApplicationActivity.h"
#include "app/shell/SecretAutoLockTimer.h"
#include "platform/core/NotificationCenter.h"
#include "storage/Notifications.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace quillmar::test {

namespace {

using namespace std::chrono_literals;

// A clock the test moves by hand, a check every few milliseconds and the real
// five-minute threshold: the test decides how much time has passed, the timer
// only decides when to look.
class SecretAutoLockTimerTest : public testing::Test {
protected:
    SecretAutoLockTimerTest() {
        NotificationCenter::defaultCenter().addObserver(
            &observer, notifications::secretContentAutoLockRequested,
            [this](const Notification& notification) {
                ++requests;
                requestObject = notification.object.value<QObject*>();
            });
    }

    SecretAutoLockTimer::Options options() {
        // The lambda reads the member at each call, so moving now takes effect at the timer's next
        // look.
        return {.checkInterval = 2ms, .inactivityThreshold = 300s, .now = [this] {
                    ++clockReads;
                    return now;
                }};
    }

    // Lets the timer run until it has read the clock count more times.
    void letTimerCheck(int count = 3) {
        // The target counts from the reads so far, so checks made before the test moved the clock
        // do not satisfy the wait.
        const int target = clockReads + count;
        ASSERT_TRUE(waitUntil([&] { return clockReads >= target; }));
    }

    QDateTime now = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    int clockReads = 0;
    int requests = 0;
    QObject* requestObject = nullptr;
    bool unlocked = true;
    QObject observer;
    QObject delegate;
    ApplicationActivity activity{true};
    // Declared last because it uses the members above, and so destroyed before them.
    SecretAutoLockTimer timer{&delegate, activity, [this] { return unlocked; }, options()};
};

TEST_F(SecretAutoLockTimerTest, RequestsLockOnceInactiveForFiveMinutesAndRepeatsWhileUnlocked) {
    timer.start();
    activity.setActive(false);
    ASSERT_EQ(timer.appInactiveSince(), now);

    now = now.addSecs(299);
    letTimerCheck();
    EXPECT_EQ(requests, 0);

    // 299 + 1 reaches exactly 300 seconds, which already counts. The clock then stands still, so
    // the repeats come from further checks, not from more time passing.
    now = now.addSecs(1);
    ASSERT_TRUE(waitUntil([&] { return requests >= 3; }));
    EXPECT_EQ(requestObject, &delegate);
}

TEST_F(SecretAutoLockTimerTest, PostsNothingWhileContentIsLockedOrNotSecret) {
    timer.start();
    unlocked = false;
    activity.setActive(false);
    now = now.addSecs(3600);
    letTimerCheck();
    EXPECT_EQ(requests, 0);
}

TEST_F(SecretAutoLockTimerTest, BecomingActiveClearsTheStartAndResignationCountsAnew) {
    timer.start();
    activity.setActive(false);
    now = now.addSecs(200);
    activity.setActive(true);
    EXPECT_FALSE(timer.appInactiveSince());

    // A start kept from the first resignation would make this 200 + 200 + 299 = 699 seconds, and
    // adding up only the inactive spells 499; both would post a request here.
    now = now.addSecs(200);
    activity.setActive(false);
    now = now.addSecs(299);
    letTimerCheck();
    EXPECT_EQ(requests, 0);

    now = now.addSecs(1);
    ASSERT_TRUE(waitUntil([&] { return requests >= 1; }));
}

TEST_F(SecretAutoLockTimerTest, ChecksNothingWhileActiveOrStopped) {
    timer.start();
    now = now.addSecs(3600);
    // Active: no check gets as far as reading the clock. Resigning reads it
    // once, so the stopped timer below must not read it again.
    int ticks = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { ++ticks; });
    probe.start(2ms);
    ASSERT_TRUE(waitUntil([&] { return ticks >= 5; }));
    EXPECT_EQ(clockReads, 0);

    timer.stop();
    activity.setActive(false);
    now = now.addSecs(3600);
    ticks = 0;
    ASSERT_TRUE(waitUntil([&] { return ticks >= 5; }));
    EXPECT_EQ(clockReads, 1);
    EXPECT_EQ(requests, 0);

    // No new resignation is needed: the start noted while the timer was stopped still holds, 3600
    // seconds back.
    timer.start();
    ASSERT_TRUE(waitUntil([&] { return requests >= 1; }));
}

TEST(ApplicationActivityTest, FollowsTheGuiApplicationState) {
    const auto activity = ApplicationActivity::followingGuiApplication();
    std::vector<bool> changes;
    QObject::connect(activity.get(), &ApplicationActivity::activeChanged,
                     [&](bool active) { changes.push_back(active); });
    const bool initial = activity->isActive();
    // Sends the opposite of the initial state, whichever that is, and sends it twice: only the
    // first may be reported as a change.
    emit qGuiApp->applicationStateChanged(initial ? Qt::ApplicationInactive
                                                  : Qt::ApplicationActive);
    emit qGuiApp->applicationStateChanged(initial ? Qt::ApplicationInactive
                                                  : Qt::ApplicationActive);
    EXPECT_EQ(changes, std::vector<bool>{!initial});
    EXPECT_EQ(activity->isActive(), !initial);
}

} // namespace

} // namespace quillmar::test
