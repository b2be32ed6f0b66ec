#include "app/shell/AppUpdater.h"

#include "app/shell/AppUpdateStatus.h"
#include "app/shell/UpdateFeed.h"
#include "platform/core/BoundedBody.h"
#include "platform/core/UserDefaults.h"
#include "storage/Logger.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace quillmar {

namespace {

// One scheduled check an hour unless the caller sets another interval.
constexpr std::chrono::milliseconds defaultCheckInterval = std::chrono::hours(1);
// The feed is a few hundred bytes; a server that sends more than this is cut
// off instead of filling memory.
constexpr qsizetype maximumFeedBytes = qsizetype(4) * 1024 * 1024;

} // namespace

AppUpdater::AppUpdater()
    : AppUpdater(Options{}) {}

AppUpdater::AppUpdater(Options options)
    : options_(std::move(options)) {
    if (!options_.currentVersion)
        options_.currentVersion =
            QVersionNumber::fromString(QCoreApplication::applicationVersion());
    if (!options_.openDownload)
        options_.openDownload = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    schedule_.setInterval(defaultCheckInterval);
    connect(&schedule_, &QTimer::timeout, this, &AppUpdater::checkForUpdatesInBackground);
}

AppUpdater::~AppUpdater() {
    // The reply dies with the network manager, after the members its
    // completion handler uses: end it here, unheard.
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
}

void AppUpdater::setAutomaticallyChecksForUpdates(bool on) {
    automaticallyChecks_ = on;
    updateSchedule();
}

std::chrono::milliseconds AppUpdater::updateCheckInterval() const {
    return schedule_.intervalAsDuration();
}

void AppUpdater::setUpdateCheckInterval(std::chrono::milliseconds interval) {
    schedule_.setInterval(interval);
}

bool AppUpdater::start() {
    if (!UpdateFeed::configured()) {
        const bool switchedOff = UserDefaults::standard()
                                     ->stringForKey(UpdateFeed::key)
                                     .value_or(UpdateFeed::defaultValue)
                                     .trimmed()
                                     .isEmpty();
        const QString reason =
            switchedOff
                //: Updater log line after "Unable to start Quillmar updater:", no feed set
                ? QCoreApplication::translate("AppUpdater", "No update feed is configured.")
                //: Updater log line after "Unable to start Quillmar updater:", bad feed address
                : QCoreApplication::translate(
                      "AppUpdater", "The update feed address is not an http or https address.");
        Logger::console(QStringLiteral("Unable to start Quillmar updater: ") + reason);
        return false;
    }
    started_ = true;
    updateSchedule();
    return true;
}

void AppUpdater::updateSchedule() {
    if (started_ && automaticallyChecks_)
        schedule_.start();
    else
        schedule_.stop();
}

void AppUpdater::checkForUpdatesInBackground() {
    if (!started_ || reply_)
        return;
    // Read at each check, so a changed or emptied setting applies at once.
    const auto feed = UpdateFeed::configured();
    if (!feed) {
        AppUpdateStatus::shared().clear();
        return;
    }
    QNetworkRequest request(*feed);
    request.setTransferTimeout(static_cast<int>(options_.transferTimeout.count()));
    request.setRawHeader("Accept", "application/json");
    QNetworkReply* reply = network_.get(request);
    reply_ = reply;
    const auto body = BoundedBody::collect(*reply, maximumFeedBytes, [reply] { reply->abort(); });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, body] { finishCheck(reply, *body); });
}

void AppUpdater::checkForUpdates() {
    checkForUpdatesInBackground();
}

void AppUpdater::finishCheck(QNetworkReply* reply, BoundedBody& body) {
    reply->deleteLater();
    reply_ = nullptr;
    auto& status = AppUpdateStatus::shared();
    if (!body.readFrom(*reply)) {
        Logger::console(QStringLiteral("Update check failed: ") + body.tooLargeDescription());
        status.clear();
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        Logger::console(QStringLiteral("Update check failed: ") + reply->errorString());
        status.clear();
        return;
    }
    const auto release = UpdateFeed::parse(body.data());
    if (!release) {
        Logger::console(QStringLiteral("Update check failed: ") + release.error());
        status.clear();
        return;
    }
    // Normalized, as QVersionNumber ranks "1.5.0" above "1.5".
    if (release->versionNumber.normalized() <= options_.currentVersion->normalized()) {
        status.clear();
        return;
    }
    status.markReady(release->version,
                     [open = options_.openDownload, url = release->downloadUrl] { open(url); });
}

} // namespace quillmar
