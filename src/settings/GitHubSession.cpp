#include "settings/GitHubSession.h"

#include <QNetworkAccessManager>

namespace quillmar {

QNetworkAccessManager& GitHubSession::shared() {
    // Never destroyed, so replies still in flight at exit have a session.
    static auto* const session = new QNetworkAccessManager;
    return *session;
}

} // namespace quillmar
