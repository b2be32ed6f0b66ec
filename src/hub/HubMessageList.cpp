/*
 * Pure functions over lists of Hub messages that order them by id, combine a fetched page with
 * what is loaded, and cut the result to a count and byte budget. limit() relies on its input being
 * newest first, the order sortedNewestFirst() and merge() produce.
 */
#include "hub/HubMessageList.h"

#include <algorithm>
#include <map>

namespace quillmar::HubMessageList {

namespace {

qint64 utf8Size(const QString& text) {
    return text.toUtf8().size();
}

} // namespace

qint64 estimatedBytes(const HubMessage& message) {
    return utf8Size(message.details) + utf8Size(message.title) + utf8Size(message.category) +
           utf8Size(message.icon) + (message.link ? utf8Size(*message.link) : 0) + 512;
}

QList<HubMessage> sortedNewestFirst(QList<HubMessage> messages) {
    std::stable_sort(messages.begin(), messages.end(),
                     [](const HubMessage& a, const HubMessage& b) { return a.id > b.id; });
    return messages;
}

QList<HubMessage> merge(const QList<HubMessage>& existing, const QList<HubMessage>& page) {
    // The descending key order means the map can be read out front to back without another sort.
    std::map<qint64, HubMessage, std::greater<>> byID;
    for (const HubMessage& message : existing)
        byID.try_emplace(message.id, message);
    for (const HubMessage& message : page)
        byID.insert_or_assign(message.id, message);
    QList<HubMessage> merged;
    merged.reserve(static_cast<qsizetype>(byID.size()));
    for (auto& [id, message] : byID)
        merged.append(std::move(message));
    return merged;
}

QList<HubMessage> limit(const QList<HubMessage>& newestFirst, bool fromNewest,
                        qsizetype maximumCount, qint64 maximumBytes) {
    QList<HubMessage> kept;
    qint64 total = 0;
    const qsizetype count = newestFirst.size();
    for (qsizetype step = 0; step < count; ++step) {
        const HubMessage& message = newestFirst[fromNewest ? step : count - 1 - step];
        const qint64 bytes = estimatedBytes(message);
        // The step > 0 test lets one oversized message through. With a limit of 1000 bytes and
        // messages of 600, the second would make 1200 and ends the walk.
        if (step > 0 && (kept.size() >= maximumCount || total + bytes > maximumBytes))
            break;
        kept.append(message);
        total += bytes;
    }
    if (!fromNewest)
        std::reverse(kept.begin(), kept.end());
    return kept;
}

} // namespace quillmar::HubMessageList
