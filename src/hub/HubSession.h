#pragma once

#include <memory>

class QNetworkAccessManager;

namespace quillmar {

// The network manager held in slot, made on first use. Hub traffic is
// ephemeral: the manager has no cache, and cookies are neither sent nor kept
// (each request also turns them off).
QNetworkAccessManager& ephemeralHubSession(std::unique_ptr<QNetworkAccessManager>& slot);

} // namespace quillmar
