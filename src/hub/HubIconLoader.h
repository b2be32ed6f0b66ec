#pragma once

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace quillmar {

// Downloads, checks, shrinks and caches the icons of Hub messages. Built for
// untrusted input: only PNG and JPEG pictures of at most 1 MiB and 8192 pixels
// a side, no redirects, no cookies, credentials or HTTP cache, and only
// 192-pixel thumbnails are kept. Parallel requests for one address share one
// download; a caller that loses interest cancels its request id.
//
// Main thread only; completions run on it. Pictures are decoded on the
// global thread pool: a crafted picture at the size limit takes about a
// second to decode, which must not stall the interface.
class HubIconLoader : public QObject {
public:
    using Completion = std::function<void(const QImage&)>;
    // Turns downloaded bytes into the thumbnail; runs off the main thread.
    using Decoder = std::function<QImage(const QByteArray&)>;

    static constexpr qint64 maximumBytes = 1048576;
    static constexpr int maximumPixels = 8192;
    static constexpr int thumbnailPixels = 192;
    // Distinct downloads at a time; more fail at once.
    static constexpr qsizetype maximumDownloads = 32;

    // The decoder is thumbnail() unless a test observes it.
    explicit HubIconLoader(Decoder decoder = {});
    ~HubIconLoader() override;

    // The request for an icon reference: an absolute http or https address
    // with a host and without user, password or fragment. None otherwise.
    static std::optional<QNetworkRequest> iconRequest(const QString& reference);

    // Checks the reference, then loads it; a refused reference completes at
    // once with a null image.
    std::optional<QUuid> load(const QString& reference, Completion completion);
    // The completion gets the thumbnail, or a null image on any failure. It
    // runs exactly once unless the returned id is cancelled; when no id is
    // returned it has already run (a cached picture, or a refusal).
    std::optional<QUuid> load(const QNetworkRequest& request, Completion completion);
    void cancel(const QUuid& requestID);
    // Ends every download (their completions get a null image) and empties
    // the cache.
    void cancelAll();

    // Decodes a downloaded PNG or JPEG into its thumbnail; a null image for
    // anything else, and for pictures wider or taller than maximumPixels.
    static QImage thumbnail(const QByteArray& bytes);

private:
    struct Pending;

    QNetworkAccessManager& session();
    void responseReceived(QNetworkReply* reply);
    void dataReceived(QNetworkReply* reply);
    // Ends the download and decodes what it brought; finish() follows.
    void decode(const QString& key, QNetworkReply* reply);
    void finish(const QString& key, QNetworkReply* reply, const QImage& picture);
    // Stores and hands out the picture of an entry that is still current.
    void complete(const std::shared_ptr<Pending>& entry, const QImage& picture);
    Pending* entryOf(QNetworkReply* reply);

    Decoder decoder_;
    // Thumbnails by address. Each costs 192 x 192 x 4 bytes, so the 8 MiB
    // limit keeps at most 56 of them.
    QCache<QString, QImage> cache_;
    QHash<QString, std::shared_ptr<Pending>> pending_;
    QHash<QUuid, QString> subscribers_;
    std::unique_ptr<QNetworkAccessManager> session_;
};

} // namespace quillmar
