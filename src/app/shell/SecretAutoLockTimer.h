#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

namespace quillmar {

class ApplicationActivity;

// Asks for unlocked secret content to lock again once the application has not
// been active for a while. It only measures inactivity and posts
// "SecretContentAutoLockRequested" (object: the delegate given at
// construction); the centre pane observes it and does the locking.
//
// A check runs every checkInterval while started: when the application is
// inactive, has been so for at least inactivityThreshold and the shown content
// is secret and unlocked, the request is posted. So it comes between the
// threshold and threshold + interval after resignation, and again on every
// later check while the content stays unlocked.
class SecretAutoLockTimer : public QObject {
public:
    struct Options {
        std::chrono::milliseconds checkInterval{std::chrono::seconds(30)};
        std::chrono::milliseconds inactivityThreshold{std::chrono::minutes(5)};
        // Wall-clock time, so that time spent suspended counts as inactive.
        std::function<QDateTime()> now = &QDateTime::currentDateTimeUtc;
    };

    // activity must outlive this object; isSecretContentUnlocked tells whether
    // the shown document is secret and unlocked.
    SecretAutoLockTimer(QObject* delegate, ApplicationActivity& activity,
                        std::function<bool()> isSecretContentUnlocked);
    SecretAutoLockTimer(QObject* delegate, ApplicationActivity& activity,
                        std::function<bool()> isSecretContentUnlocked, Options options);

    // (Re)starts the repeating check; stop() ends it (at termination).
    void start();
    void stop();
    bool isRunning() const { return timer_.isActive(); }

    // When the application last resigned active; none while it is active.
    std::optional<QDateTime> appInactiveSince() const { return appInactiveSince_; }

private:
    void activeChanged(bool active);
    void check();

    QPointer<QObject> delegate_;
    ApplicationActivity& activity_;
    std::function<bool()> isSecretContentUnlocked_;
    Options options_;
    std::optional<QDateTime> appInactiveSince_;
    QTimer timer_;
};

} // namespace quillmar
