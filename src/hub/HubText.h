#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>
#include <optional>

// Text helpers shared by the Hub service and the Hub views. All are pure and
// callable from any thread.
namespace quillmar {

// The URL of a message's link when it may be opened, else none. Refuses, among
// others, local-file, inline-data and script addresses, texts with white
// space, control characters, backslashes or malformed percent escapes, and web
// addresses without a host.
std::optional<QUrl> hubLinkURL(const std::optional<QString>& text);

// A message's "created_at" (ISO 8601 with a time zone, with or without
// fractional seconds) for the feed: the time for a day equal to now's, the
// localized "yesterday, <time>" for the day before, else day, month and time.
// Days are those of zone. An English locale gets the fixed forms "h:mm AM" and
// "dd-MMM, H:mm"; other locales their own. Empty when text is no time stamp.
QString hubTimestampText(const QString& text, const QDateTime& now,
                         const QTimeZone& zone = QTimeZone::systemTimeZone(),
                         const QLocale& locale = QLocale());

// Each byte as two lower-case hexadecimal digits, in byte order.
QStringList hexByteStrings(const QByteArray& bytes);

} // namespace quillmar
