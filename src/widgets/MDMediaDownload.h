#pragma once

#include "widgets/MediaFileReader.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <functional>

class QNetworkReply;

namespace quillmar {

// One remote media download: answers cached data when there is some, gives up
// after a time-out, and stops once the body grows past a size limit so that a
// link cannot fill the memory. The callback runs once on the main thread,
// unless the download was cancelled or destroyed first.
class MDMediaDownload : public QObject {
    Q_OBJECT
public:
    struct Result {
        QByteArray data;       // empty when the download failed
        bool tooLarge = false; // stopped at the size limit
    };
    using Completion = std::function<void(Result)>;

    // Production values; tests shorten them.
    static inline qint64 sizeLimit = mediaBytesLimit;
    static inline std::chrono::milliseconds timeout{30'000};

    MDMediaDownload(const QUrl& url, Completion completion, QObject* parent = nullptr);
    ~MDMediaDownload() override;

    // Aborts the transfer; the callback does not run.
    void cancel();
    bool isRunning() const { return !reply_.isNull(); }

private:
    void readAvailable();
    void finish();

    QPointer<QNetworkReply> reply_;
    QByteArray data_;
    Completion completion_;
    bool tooLarge_ = false;
};

} // namespace quillmar
