/*
 * Detaches the receiver from a network reply before aborting it, because abort() itself emits
 * finished().
 */
#include "hub/HubReply.h"

#include <QNetworkReply>

namespace quillmar {

void dropReply(QNetworkReply* reply, QObject* receiver) {
    if (!reply)
        return;
    reply->disconnect(receiver);
    if (!reply->isFinished())
        reply->abort();
    reply->deleteLater();
}

} // namespace quillmar
