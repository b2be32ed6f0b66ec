/*
 * Creates network managers on demand and builds requests that leave no cached data or cookies
 * behind.
 */
#include "hub/HubSession.h"

#include <QNetworkAccessManager>

namespace quillmar {

QNetworkAccessManager& ephemeralHubSession(std::unique_ptr<QNetworkAccessManager>& slot) {
    // The caller's slot owns the manager, so the returned reference is valid only while the slot
    // keeps it.
    if (!slot) {
        slot = std::make_unique<QNetworkAccessManager>();
        slot->setCache(nullptr);
        // Without this call the manager would create a cookie jar of its own.
        slot->setCookieJar(nullptr);
    }
    return *slot;
}

QNetworkRequest ephemeralHubRequest(const QUrl& url) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    return request;
}

} // namespace quillmar
