#pragma once

#include "hub/HubMessage.h"

#include <QList>

// Merging and trimming of the loaded feed, on lists sorted newest (greatest
// id) first.
namespace quillmar::HubMessageList {

// Most messages kept, and most estimated bytes of their texts: together they
// bound the memory of the feed whatever the server sends.
inline constexpr qsizetype maximumMessages = 1000;
inline constexpr qint64 maximumPayloadBytes = 33554432;

// UTF-8 bytes of details, title, category, icon and link, plus 512 for the
// rest of the record.
qint64 estimatedBytes(const HubMessage& message);

// The messages sorted newest first; equal ids keep their order.
QList<HubMessage> sortedNewestFirst(QList<HubMessage> messages);

// existing and page keyed by id, one message per id, a page's message
// replacing an existing one; newest first.
QList<HubMessage> merge(const QList<HubMessage>& existing, const QList<HubMessage>& page);

// Keeps messages from the newest end (or from the oldest end when fromNewest
// is false) while fewer than maximumCount are kept and the estimated bytes stay
// within maximumBytes; the first one walked is always kept. Newest first.
QList<HubMessage> limit(const QList<HubMessage>& newestFirst, bool fromNewest,
                        qsizetype maximumCount = maximumMessages,
                        qint64 maximumBytes = maximumPayloadBytes);

} // namespace quillmar::HubMessageList
