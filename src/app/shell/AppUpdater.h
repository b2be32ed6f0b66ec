#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVersionNumber>
#include <chrono>
#include <functional>
#include <optional>

namespace quillmar {

class BoundedBody;

// Keeps the application's update schedule: reads the update feed (see
// UpdateFeed.h) on start-up request, from the menu and every check interval,
// and records a newer release in AppUpdateStatus, whose install handler opens
// the release's download link. Installing is left to the package manager.
//
// One check runs at a time; asking again while one is running does nothing.
// A check that finds a newer release leaves it ready; a check that finds none
// or fails (a feed larger than a few MiB included) ends the update cycle and
// clears a pending one. Main thread only.
class AppUpdater : public QObject {
public:
    struct Options {
        // The running release; the application version by default.
        std::optional<QVersionNumber> currentVersion;
        // Opens a download link; the desktop's browser by default.
        std::function<void(const QUrl&)> openDownload;
        // A feed server that stops answering ends the check after this long.
        std::chrono::milliseconds transferTimeout{std::chrono::seconds(60)};
    };

    AppUpdater();
    explicit AppUpdater(Options options);
    ~AppUpdater() override;

    bool automaticallyChecksForUpdates() const { return automaticallyChecks_; }
    void setAutomaticallyChecksForUpdates(bool on);
    std::chrono::milliseconds updateCheckInterval() const;
    void setUpdateCheckInterval(std::chrono::milliseconds interval);

    // Starts the schedule. Fails, writing "Unable to start Quillmar updater:
    // <reason>" to the log, when no usable feed address is configured (an
    // empty address switches updates off).
    bool start();
    bool isStarted() const { return started_; }

    // A check without user interface: the launch check and the scheduled ones.
    void checkForUpdatesInBackground();
    // The check-for-updates menu command; the same check, asked for by the user.
    void checkForUpdates();
    bool isChecking() const { return reply_ != nullptr; }

private:
    void updateSchedule();
    void finishCheck(QNetworkReply* reply, BoundedBody& body);

    Options options_;
    QNetworkAccessManager network_;
    QTimer schedule_;
    QPointer<QNetworkReply> reply_;
    bool started_ = false;
    bool automaticallyChecks_ = false;
};

} // namespace quillmar
