/*
 * Holds the one pending update of the process and announces each change through the notification
 * centre. Both members change before post(), so an observer reading them back sees the new state.
 */
#include "app/shell/AppUpdateStatus.h"

#include "platform/core/NotificationCenter.h"

namespace quillmar {

AppUpdateStatus& AppUpdateStatus::shared() {
    static AppUpdateStatus instance;
    return instance;
}

void AppUpdateStatus::markReady(const QString& version, InstallHandler installHandler) {
    readyVersion_ = version;
    installHandler_ = std::move(installHandler);
    post();
}

void AppUpdateStatus::clear() {
    // Repeated clears post nothing.
    if (!readyVersion_)
        return;
    readyVersion_.reset();
    installHandler_ = nullptr;
    post();
}

void AppUpdateStatus::install() const {
    if (installHandler_)
        installHandler_();
}

void AppUpdateStatus::post() {
    NotificationCenter::defaultCenter().post(notifications::updateStatusDidChange,
                                             QVariant::fromValue(static_cast<QObject*>(this)));
}

} // namespace quillmar
