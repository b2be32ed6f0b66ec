/*
 * Fetches one URL into memory through a network manager shared by the whole process. Bytes gather
 * in data_ as they arrive, and either the declared length or the running total can set tooLarge_
 * and abort. Success, failure and a size stop end in finish, which hands over the result, while
 * cancel drops the callback first.
 */
#include "widgets/MDMediaDownload.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace quillmar {

namespace {

QNetworkAccessManager& sharedManager() {
    // Allocated once and not deleted, so no destructor runs for it while the process exits.
    static QNetworkAccessManager* manager = new QNetworkAccessManager;
    return *manager;
}

} // namespace

MDMediaDownload::MDMediaDownload(const QUrl& url, Completion completion, QObject* parent)
    : QObject(parent)
    , completion_(std::move(completion)) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    reply_ = sharedManager().get(request);
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
        // A declared length stops the transfer before the body is gathered; without one, the count
        // in readAvailable decides.
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > sizeLimit) {
            tooLarge_ = true;
            reply_->abort();
        }
    });
    connect(reply_, &QNetworkReply::readyRead, this, &MDMediaDownload::readAvailable);
    connect(reply_, &QNetworkReply::finished, this, &MDMediaDownload::finish);
}

MDMediaDownload::~MDMediaDownload() {
    cancel();
}

void MDMediaDownload::cancel() {
    completion_ = nullptr;
    if (QNetworkReply* reply = reply_.data()) {
        // Aborting emits finished, so the pointer and the connections go first; otherwise finish
        // would run.
        reply_ = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void MDMediaDownload::readAvailable() {
    if (tooLarge_)
        return;
    data_ += reply_->readAll();
    if (data_.size() > sizeLimit) {
        tooLarge_ = true;
        data_.clear();
        reply_->abort();
    }
}

void MDMediaDownload::finish() {
    QNetworkReply* reply = reply_.data();
    if (!reply)
        return;
    // Collects the bytes still unread, or returns at once after a size stop.
    readAvailable();
    reply_ = nullptr;
    reply->deleteLater();
    Result result;
    result.tooLarge = tooLarge_;
    // An error page or a broken transfer is no media.
    if (!tooLarge_ && reply->error() == QNetworkReply::NoError)
        result.data = std::move(data_);
    data_.clear();
    // The callback is moved out before it runs, and no member is touched afterwards.
    if (Completion completion = std::exchange(completion_, nullptr))
        completion(std::move(result));
}

} // namespace quillmar
