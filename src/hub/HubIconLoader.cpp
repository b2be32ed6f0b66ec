/*
 * Fetches pictures over the network, decodes them on the background pool and hands them to
 * completions. A load is answered at once from the cache, or with a null picture when refused;
 * otherwise it joins or starts the one pending download for its address. Reply signals lead
 * through decode() or finish() to complete(), which removes the entry, fills the cache and calls
 * the waiters. pending_ (by address) and subscribers_ (request id to address) have to change
 * together, and late signals are filtered out by comparing the reply with the entry's task.
 */
#include "hub/HubIconLoader.h"

#include "hub/HubReply.h"
#include "hub/HubSession.h"
#include "platform/core/Dispatch.h"
#include "platform/core/WebAddress.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <map>

namespace quillmar {

namespace {

// Every cached picture is charged this flat 147,456, whatever its real size, so the cache holds 56
// of them (8,388,608 / 147,456 = 56.9).
constexpr qint64 thumbnailCost = 192 * 192 * 4;
constexpr qint64 cacheCost = 8388608;
constexpr int requestTimeoutMs = 15000;
// Longest a whole download may take, however slowly bytes keep coming.
constexpr int downloadTimeoutMs = 20000;

} // namespace

// One download with everyone waiting for it. It lives in pending_ until the picture is delivered
// or the last waiter cancels; the pool holds only a weak pointer to it.
struct HubIconLoader::Pending {
    QString key;
    // Null while the pool decodes, when the reply is already dropped.
    QPointer<QNetworkReply> task;
    QByteArray data;
    // Ordered by request id only to be deterministic.
    std::map<QUuid, Completion> completions;
    QTimer deadline;
};

HubIconLoader::HubIconLoader(Decoder decoder)
    : decoder_(decoder ? std::move(decoder) : Decoder(&HubIconLoader::thumbnail))
    , cache_(cacheCost) {}

HubIconLoader::~HubIconLoader() {
    for (const auto& entry : std::as_const(pending_))
        dropReply(entry->task, this);
}

std::optional<QNetworkRequest> HubIconLoader::iconRequest(const QString& reference) {
    const QUrl url(reference, QUrl::StrictMode);
    if (!WebAddress::isWebAddress(url) || url.hasFragment())
        return std::nullopt;
    QNetworkRequest request = ephemeralHubRequest(url);
    // Redirects are not followed, so a 3xx answer fails the check for status 200.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(requestTimeoutMs);
    request.setRawHeader("Accept", "image/png, image/jpeg");
    // Asks for uncompressed bytes, and setting the header by hand turns off Qt's own
    // decompression, so the announced length and the bytes counted mean the same.
    request.setRawHeader("Accept-Encoding", "identity");
    return request;
}

// An empty return means that the completion has already run; an id means that it is still to come
// and can be cancelled.
std::optional<QUuid> HubIconLoader::load(const QString& reference, Completion completion) {
    const std::optional<QNetworkRequest> request = iconRequest(reference);
    if (!request) {
        completion({});
        return std::nullopt;
    }
    return load(*request, std::move(completion));
}

QNetworkAccessManager& HubIconLoader::session() {
    return ephemeralHubSession(session_);
}

std::optional<QUuid> HubIconLoader::load(const QNetworkRequest& request, Completion completion) {
    if (!request.url().isValid() || request.url().isEmpty()) {
        completion({});
        return std::nullopt;
    }
    const QString key = request.url().toString(QUrl::FullyEncoded);
    if (const QImage* cached = cache_.object(key)) {
        completion(*cached);
        return std::nullopt;
    }
    const auto existing = pending_.constFind(key);
    // The limit holds back new addresses only. Joining a pending one costs no download and is
    // allowed even when the limit is reached.
    if (existing == pending_.constEnd() && pending_.size() >= maximumDownloads) {
        completion({});
        return std::nullopt;
    }
    const QUuid id = QUuid::createUuid();
    subscribers_.insert(id, key);
    if (existing != pending_.constEnd()) {
        (*existing)->completions.emplace(id, std::move(completion));
        return id;
    }
    auto entry = std::make_shared<Pending>();
    entry->key = key;
    entry->completions.emplace(id, std::move(completion));
    QNetworkReply* reply = session().get(request);
    entry->task = reply;
    pending_.insert(key, entry);
    connect(reply, &QNetworkReply::metaDataChanged, this,
            [this, reply] { responseReceived(reply); });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { dataReceived(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        Pending* entry = entryOf(reply);
        if (!entry)
            return;
        const bool ok = reply->error() == QNetworkReply::NoError &&
                        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
        // Bytes may have arrived since the last readyRead, so the rest is read here and the size
        // checked once more.
        if (ok)
            entry->data += reply->readAll();
        if (ok && entry->data.size() <= maximumBytes)
            decode(entry->key, reply);
        else
            finish(entry->key, reply, {});
    });
    entry->deadline.setSingleShot(true);
    // The lambda uses the raw reply, so the timer has to be stopped or destroyed along with
    // dropping the reply.
    connect(&entry->deadline, &QTimer::timeout, this, [this, reply] {
        if (Pending* entry = entryOf(reply))
            finish(entry->key, reply, {});
    });
    entry->deadline.start(downloadTimeoutMs);
    return id;
}

// Finds the entry a signal belongs to. The address alone is not enough: after a cancel and a new
// load of the same address, the old reply would otherwise feed the new entry.
HubIconLoader::Pending* HubIconLoader::entryOf(QNetworkReply* reply) {
    const QString key = reply->request().url().toString(QUrl::FullyEncoded);
    const auto it = pending_.constFind(key);
    if (it == pending_.constEnd() || (*it)->task != reply)
        return nullptr;
    return it->get();
}

// Only a 200 answer of type PNG or JPEG whose announced length fits goes on.
void HubIconLoader::responseReceived(QNetworkReply* reply) {
    Pending* entry = entryOf(reply);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!entry || !status.isValid())
        return;
    // Parameters after the semicolon are cut off, so "image/png; q=1" counts as "image/png".
    const QByteArray mimeType = reply->header(QNetworkRequest::ContentTypeHeader)
                                    .toByteArray()
                                    .split(';')
                                    .value(0)
                                    .trimmed();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    const bool accepted = status.toInt() == 200 &&
                          (mimeType == "image/png" || mimeType == "image/jpeg") &&
                          (!length.isValid() || length.toLongLong() <= maximumBytes);
    if (!accepted)
        finish(entry->key, reply, {});
}

void HubIconLoader::dataReceived(QNetworkReply* reply) {
    responseReceived(reply);
    // Looked up only now, because responseReceived() may just have finished and removed the entry.
    Pending* entry = entryOf(reply);
    if (!entry)
        return;
    // Checked before reading, so the collected data never grows past maximumBytes.
    if (entry->data.size() + reply->bytesAvailable() > maximumBytes) {
        finish(entry->key, reply, {});
        return;
    }
    entry->data += reply->readAll();
}

// The entry stays pending while the pool decodes, so that later requests for
// the address join it and a cancel of every waiter drops the result.
void HubIconLoader::decode(const QString& key, QNetworkReply* reply) {
    const auto it = pending_.find(key);
    if (it == pending_.end() || (*it)->task != reply)
        return;
    // Held by value: the key parameter may refer to a string inside this entry, which must outlive
    // the steps below.
    const std::shared_ptr<Pending> entry = *it;
    entry->deadline.stop();
    dropReply(reply, this);
    // From here on no signal of this reply matches the entry any more, so neither entryOf() nor
    // finish() can touch it during decoding.
    entry->task.clear();
    const QByteArray data = std::exchange(entry->data, {});
    const std::weak_ptr<Pending> weakEntry = entry;
    dispatch::runInBackground([self = QPointer(this), decoder = decoder_, weakEntry, data] {
        const QImage picture = decoder(data);
        QMetaObject::invokeMethod(
            self.get(),
            [self, weakEntry, picture] {
                // Back on the loader's thread. The weak pointer is empty when every waiter
                // cancelled in the meantime, and the picture is then dropped.
                if (const std::shared_ptr<Pending> entry = weakEntry.lock(); entry && self)
                    self->complete(entry, picture);
            },
            Qt::QueuedConnection);
    });
}

// Ends a download that still has its reply; here it is called with a null picture for each kind of
// failure. A reply that no longer owns the entry changes nothing.
void HubIconLoader::finish(const QString& key, QNetworkReply* reply, const QImage& picture) {
    const auto it = pending_.find(key);
    if (it == pending_.end() || (*it)->task != reply)
        return;
    const std::shared_ptr<Pending> entry = *it;
    entry->deadline.stop();
    dropReply(reply, this);
    complete(entry, picture);
}

void HubIconLoader::complete(const std::shared_ptr<Pending>& entry, const QImage& picture) {
    const QString key = entry->key;
    const auto it = pending_.find(key);
    // The address may have been cancelled and requested again meanwhile; only the very same entry
    // is completed.
    if (it == pending_.end() || *it != entry)
        return;
    pending_.erase(it);
    // All bookkeeping is done before the first completion runs, so a completion may call load() or
    // cancel() freely. Cancelling a fellow waiter at that point has no effect, and it is still
    // called.
    for (const auto& [id, completion] : entry->completions)
        subscribers_.remove(id);
    // Failures are not cached, so the next load of the address tries again.
    if (!picture.isNull())
        cache_.insert(key, new QImage(picture), thumbnailCost);
    for (const auto& [id, completion] : entry->completions)
        completion(picture);
}

// The cancelled completion is never called. The download goes on while others wait for it and ends
// with the last of them.
void HubIconLoader::cancel(const QUuid& requestID) {
    const auto subscriber = subscribers_.constFind(requestID);
    if (subscriber == subscribers_.constEnd())
        return;
    // Copied, since erasing the subscriber destroys the string it refers to.
    const QString key = *subscriber;
    subscribers_.erase(subscriber);
    const auto it = pending_.find(key);
    if (it == pending_.end())
        return;
    (*it)->completions.erase(requestID);
    if (!(*it)->completions.empty())
        return;
    const std::shared_ptr<Pending> entry = *it;
    pending_.erase(it);
    dropReply(entry->task, this);
}

// Unlike cancel(), this calls every waiter, with a null picture, and empties the cache as well.
void HubIconLoader::cancelAll() {
    // The entries are taken out first, so completions that start new loads find empty tables and
    // are not swept up in this call.
    const QList<std::shared_ptr<Pending>> entries = pending_.values();
    pending_.clear();
    subscribers_.clear();
    cache_.clear();
    // The next load makes a new session, so nothing of the old one survives.
    // Deleted later: this may run inside a signal of one of its replies.
    if (session_)
        session_.release()->deleteLater();
    for (const auto& entry : entries) {
        entry->deadline.stop();
        dropReply(entry->task, this);
    }
    for (const auto& entry : entries) {
        for (const auto& [id, completion] : entry->completions)
            completion({});
    }
}

QImage HubIconLoader::thumbnail(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Judged from the bytes themselves, whatever content type the server named.
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (format != "png" && format != "jpeg")
        return {};
    buffer.seek(0);
    QImageReader reader(&buffer, format);
    const QSize size = reader.size();
    // The size comes from the header, before any pixels are decoded, so a huge picture is refused
    // without allocating it. An unreadable size is negative and fails as well.
    if (size.width() < 1 || size.height() < 1 || size.width() > maximumPixels ||
        size.height() > maximumPixels)
        return {};
    // Smaller pictures are not enlarged. The box is square, so a picture turned by the automatic
    // transform still fits it.
    if (size.width() > thumbnailPixels || size.height() > thumbnailPixels)
        reader.setScaledSize(size.scaled(thumbnailPixels, thumbnailPixels, Qt::KeepAspectRatio));
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace quillmar
