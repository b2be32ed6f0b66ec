#pragma once

#include <QNetworkRequest>
#include <memory>

class QNetworkAccessManager;
class QUrl;

namespace quillmar {

// The network manager held in slot, made on first use. Hub traffic is
// ephemeral: the manager has no cache, and cookies are neither sent nor kept
// (each request also turns them off).
QNetworkAccessManager& ephemeralHubSession(std::unique_ptr<QNetworkAccessManager>& slot);

// A request for url that always goes to the network, is not cached, and
// neither sends nor keeps cookies.
QNetworkRequest ephemeralHubRequest(const QUrl& url);

} // namespace quillmar
