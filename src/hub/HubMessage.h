#pragma once

#include <QString>
#include <limits>
#include <optional>

namespace quillmar {

// One message of the Hub feed, as the server sent it: nothing is trimmed,
// normalised or validated. Newer messages have greater ids.
struct HubMessage {
    qint64 id = 0;
    // May be empty: such a message belongs to no category.
    QString categoryID;
    QString category;
    QString title;
    QString details;
    QString icon;
    QString createdAt;
    QString expiresAt;
    std::optional<QString> link;

    bool operator==(const HubMessage&) const = default;
};

inline constexpr qint64 largestHubMessageID = std::numeric_limits<qint64>::max();

// One category of Hub messages.
struct HubCategory {
    QString id;
    QString category;
    QString icon;
    qint64 latestMessageID = 0;

    bool operator==(const HubCategory&) const = default;
};

} // namespace quillmar
