/*
 * Activity changes and a repeating timer meet here: the first keep the moment the application went
 * inactive, the second compares that moment with the clock. The moment is kept whether or not the
 * timer runs, so inactive time before start() counts too. Only check() posts the request.
 */
#include "app/shell/SecretAutoLockTimer.h"

#include "app/shell/ApplicationActivity.h"
#include "platform/core/NotificationCenter.h"
#include "storage/Notifications.h"

namespace quillmar {

SecretAutoLockTimer::SecretAutoLockTimer(QObject* delegate, ApplicationActivity& activity,
                                         std::function<bool()> isSecretContentUnlocked)
    : SecretAutoLockTimer(delegate, activity, std::move(isSecretContentUnlocked), Options{}) {}

SecretAutoLockTimer::SecretAutoLockTimer(QObject* delegate, ApplicationActivity& activity,
                                         std::function<bool()> isSecretContentUnlocked,
                                         Options options)
    : delegate_(delegate)
    , activity_(activity)
    , isSecretContentUnlocked_(std::move(isSecretContentUnlocked))
    , options_(std::move(options)) {
    // A precise timer: a coarse one may drift by 5 %, which at 30 s would
    // stretch the window after the threshold noticeably.
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(options_.checkInterval);
    connect(&timer_, &QTimer::timeout, this, &SecretAutoLockTimer::check);
    connect(&activity_, &ApplicationActivity::activeChanged, this,
            &SecretAutoLockTimer::activeChanged);
    // The signal reports later changes only, so an application that is already inactive is counted
    // from construction.
    if (!activity_.isActive())
        appInactiveSince_ = options_.now();
}

void SecretAutoLockTimer::start() {
    timer_.start();
}

void SecretAutoLockTimer::stop() {
    timer_.stop();
}

void SecretAutoLockTimer::activeChanged(bool active) {
    if (active)
        appInactiveSince_.reset();
    else
        appInactiveSince_ = options_.now();
}

void SecretAutoLockTimer::check() {
    if (activity_.isActive() || !appInactiveSince_)
        return;
    // With the default options, going inactive 10 s after a check gives 290 s at the tenth check
    // after it, still too short, and 320 s at the next, which posts.
    const auto elapsed = std::chrono::milliseconds(appInactiveSince_->msecsTo(options_.now()));
    // The content is asked about only once the threshold is reached. A delegate destroyed
    // meanwhile is posted as a null pointer.
    if (elapsed >= options_.inactivityThreshold && isSecretContentUnlocked_())
        NotificationCenter::defaultCenter().post(notifications::secretContentAutoLockRequested,
                                                 QVariant::fromValue(delegate_.data()));
}

} // namespace quillmar
