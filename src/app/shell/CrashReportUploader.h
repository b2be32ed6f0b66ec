#pragma once

#include "app/shell/CrashReporter.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

namespace quillmar {

// Sends the reports that crashed runs left in the reports folder, one plain
// text POST each to the crash-report address, and removes every report the
// server accepted (a 2xx answer). A report that fails stays for the next
// start. The caller checks that the user allows reports and that the address
// is one to send to (parseSecureWebAddress). Main thread only.
class CrashReportUploader : public QObject {
public:
    explicit CrashReportUploader(QUrl address, QString folder = CrashReporter::reportsFolder());

    // Starts sending every waiting report; returns at once. onFinished runs
    // once all answers are in (also at once when nothing waits).
    void sendPendingReports();
    std::function<void()> onFinished;

private:
    void finishOne();

    QUrl address_;
    QString folder_;
    QNetworkAccessManager network_;
    int pending_ = 0;
};

} // namespace quillmar
