#include "hub/HubSession.h"

#include <QNetworkAccessManager>

namespace quillmar {

QNetworkAccessManager& ephemeralHubSession(std::unique_ptr<QNetworkAccessManager>& slot) {
    if (!slot) {
        slot = std::make_unique<QNetworkAccessManager>();
        slot->setCache(nullptr);
        slot->setCookieJar(nullptr);
    }
    return *slot;
}

} // namespace quillmar
