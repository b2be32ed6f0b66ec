#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

// The two entries the Hub reads from a notification's payload; everything
// else, the alert included, is the desktop's.
namespace quillmar::HubNotificationPayload {

// "message_id": a number (its integer value), or a text holding a decimal
// integer with an optional sign and nothing else.
std::optional<qint64> messageID(const QVariantMap& payload);
// "category_id": a text unchanged, or a number as its decimal text.
std::optional<QString> categoryID(const QVariantMap& payload);

} // namespace quillmar::HubNotificationPayload
