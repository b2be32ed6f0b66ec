/*
 * Filters newest pages against a moving mark of the greatest id seen.
 */
#include "hub/HubArrivalAnnouncer.h"

#include <algorithm>
#include <utility>

namespace quillmar {

QList<HubMessage> HubArrivalAnnouncer::take(const QList<HubMessage>& page,
                                            const QSet<QString>& followed) {
    qint64 newest = announcedThrough_.value_or(0);
    for (const HubMessage& message : page)
        newest = std::max(newest, message.id);
    // With the mark at 7, ids 9, 8 and 5 yield 8 and 9. Messages in categories not followed raise
    // the mark too, so following one later announces none of them.
    const std::optional<qint64> mark = std::exchange(announcedThrough_, newest);
    if (!mark)
        return {};
    QList<HubMessage> announced;
    for (const HubMessage& message : page) {
        if (message.id > *mark && followed.contains(message.categoryID))
            announced.append(message);
    }
    std::ranges::sort(announced, {}, &HubMessage::id);
    return announced;
}

} // namespace quillmar
