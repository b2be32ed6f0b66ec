/*
 * Posts each waiting crash report and deletes those the server accepts. sendPendingReports()
 * starts all requests without waiting, pending_ counts the open ones, and the last answer to
 * arrive triggers onFinished through finishOne().
 */
#include "app/shell/CrashReportUploader.h"

#include "storage/Logger.h"

#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace quillmar {

namespace {

// A report is a stack of symbol lines; anything much larger is not one of
// ours and is not sent.
constexpr qint64 maximumReportSize = 1024 * 1024;

} // namespace

CrashReportUploader::CrashReportUploader(QUrl address, QString folder)
    : address_(std::move(address))
    , folder_(std::move(folder)) {}

void CrashReportUploader::sendPendingReports() {
    const QStringList reports =
        QDir(folder_).entryList({QStringLiteral("crash-*.txt")}, QDir::Files, QDir::Name);
    for (const QString& name : reports) {
        const QString path = QDir(folder_).filePath(name);
        QFile file(path);
        // A skipped file stays in the folder and is not counted in pending_.
        if (file.size() > maximumReportSize || !file.open(QIODevice::ReadOnly)) {
            continue;
        }
        QNetworkRequest request(address_);
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("text/plain; charset=utf-8"));
        // The whole report is read into memory, so the file may close at the end of this pass
        // while the upload still runs.
        QNetworkReply* reply = network_.post(request, file.readAll());
        ++pending_;
        connect(reply, &QNetworkReply::finished, this, [this, reply, path] {
            reply->deleteLater();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
                QFile::remove(path);
            } else {
                Logger::console(QStringLiteral("Crash report not sent: ") + reply->errorString());
            }
            finishOne();
        });
    }
    // Covers an empty folder and one where every report was skipped; no reply would otherwise call
    // onFinished.
    if (pending_ == 0 && onFinished) {
        onFinished();
    }
}

void CrashReportUploader::finishOne() {
    // Failed uploads count down too: with two requests open, pending_ goes 2, 1, 0 and onFinished
    // runs after the second answer.
    if (--pending_ == 0 && onFinished) {
        onFinished();
    }
}

} // namespace quillmar
