#pragma once

#include "hub/HubMessage.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace quillmar {

// Decides which messages of the newest pages are new enough to announce on
// the desktop: those newer than every message of the earlier newest pages,
// in a category the user receives. The first page after reset() only sets
// the mark, so that starting the Hub announces nothing that was there before.
class HubArrivalAnnouncer {
public:
    void reset() { announcedThrough_.reset(); }

    // The messages of a newest page (any order) to announce, oldest first;
    // followed holds the categories the user receives.
    QList<HubMessage> take(const QList<HubMessage>& page, const QSet<QString>& followed);

private:
    // The greatest message id of the newest pages since reset().
    std::optional<qint64> announcedThrough_;
};

} // namespace quillmar
