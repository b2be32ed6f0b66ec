#pragma once

#include "hub/HubMessage.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The answers of the Hub server, decoded strictly: every required key must be
// present with a value of its type (integers as JSON integers, never as text
// or with a fraction), optional keys may be missing or null, unknown keys are
// ignored, and an array fails as a whole when one element fails. Callers only
// tell success from failure, so a failure is an absent value.
namespace quillmar::HubWire {

// The answer to the "messages" request.
struct Page {
    QList<HubMessage> messages;
    std::optional<QString> nextCursor;
    bool hasMore = false;
    QStringList accessibleCategoryIDs;
    QString serverTime;
};

// The data of a "hub_changed" event of the event stream.
struct MessageEvent {
    std::optional<qint64> messageID;
    std::optional<QString> categoryID;
};

std::optional<HubMessage> decodeMessage(const QByteArray& json);
std::optional<HubCategory> decodeCategory(const QByteArray& json);
std::optional<Page> decodePage(const QByteArray& json);
// The "categories" array of the category-list answer.
std::optional<QList<HubCategory>> decodeCategoryPage(const QByteArray& json);
// White space around the JSON value is allowed.
std::optional<MessageEvent> decodeMessageEvent(const QByteArray& json);

} // namespace quillmar::HubWire
