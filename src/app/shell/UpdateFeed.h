#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QUrl>
#include <QVersionNumber>
#include <expected>
#include <optional>

// The update feed: one small JSON document at an address the user defaults
// hold, naming the newest release and where to get it:
//   {"version": "1.4.2", "url": "https://example.org/download"}
// "version" is the display version, compared as dotted numbers; "url" is a
// page or file the user opens to download the release. Installing is left to
// the system's package manager, so the feed carries no signature or archive.
namespace quillmar::UpdateFeed {

// The feed address setting. No feed is built in, so the default is empty:
// update checks are off until a feed is configured.
inline constexpr QLatin1StringView key{"update_feed_url"};
inline const QString defaultValue;

// The configured feed address; none when it is empty (checks off) or not an
// https address with a host and without user info (plain http only for a
// server on this machine).
std::optional<QUrl> configured();
// Checks one address text as configured() does, also for download links.
std::optional<QUrl> parseAddress(const QString& text);

struct Release {
    QString version; // as the feed writes it, for display
    QVersionNumber versionNumber;
    QUrl downloadUrl;
};

// Reads a feed document; the error is a localized description.
std::expected<Release, QString> parse(const QByteArray& document);

} // namespace quillmar::UpdateFeed
