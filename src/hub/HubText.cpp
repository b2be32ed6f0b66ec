/*
 * Checks link texts before they become URLs, formats message times for the feed and writes bytes
 * as hexadecimal text. Links pass cheap text checks before QUrl parses them, and times must match
 * a strict pattern before QDateTime does. Input that fails gives an empty result instead of an
 * error.
 */
#include "hub/HubText.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace quillmar {

namespace {

// Longest link text we look at, in UTF-8 bytes.
constexpr qsizetype maximumLinkBytes = 8192;

bool hasForbiddenCharacter(const QString& text) {
    for (const QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c == u'\\')
            return true;
    }
    return false;
}

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Every "%" must be followed by two hexadecimal digits.
bool hasMalformedPercentEscape(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'%')
            continue;
        // Both digits must exist: "%4" at the end of the text is malformed, "%20" is not.
        if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
            return true;
    }
    return false;
}

std::optional<QDateTime> parseTimestamp(const QString& text) {
    // Internet date-time: a full date, a full time, optional fractional
    // seconds and a zone; QDateTime alone would also take texts without a zone.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$)"),
        QRegularExpression::CaseInsensitiveOption);
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    // The pattern checks only the shape; a date such as 2024-02-30 matches it and is refused here.
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

std::optional<QUrl> hubLinkURL(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    // The limit counts encoded bytes, so "é" counts as two.
    if (trimmed.isEmpty() || trimmed.toUtf8().size() > maximumLinkBytes)
        return std::nullopt;
    if (hasForbiddenCharacter(trimmed) || hasMalformedPercentEscape(trimmed))
        return std::nullopt;
    const qsizetype colon = trimmed.indexOf(u':');
    // Requires something on both sides of a scheme: "page.html" has no colon and "mailto:" has
    // nothing after it.
    if (colon < 0 || colon == trimmed.size() - 1)
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    static const QStringList refused{QStringLiteral("file"), QStringLiteral("data"),
                                     QStringLiteral("javascript"), QStringLiteral("vbscript"),
                                     QStringLiteral("about")};
    // The list names what is refused; other schemes go on to the next check.
    if (refused.contains(scheme))
        return std::nullopt;
    // For example "https:foo" parses, but has a path and no host.
    if ((scheme == u"http" || scheme == u"https") && url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString hubTimestampText(const QString& text, const QDateTime& now, const QTimeZone& zone,
                         const QLocale& locale) {
    const std::optional<QDateTime> parsed = parseTimestamp(text);
    if (!parsed)
        return {};
    // Both times move to the same zone before their days are compared. 2024-05-01T23:30:00Z at
    // +02:00 is 01:30 on 2 May, so if now is 2 May there, English shows "1:30 AM".
    const QDateTime date = parsed->toTimeZone(zone);
    const QDate day = date.date();
    const QDate today = now.toTimeZone(zone).date();
    const bool english = locale.language() == QLocale::English;
    // The fixed English forms use the C locale, whose AM/PM markers never change.
    const auto time = [&] {
        return english ? QLocale::c().toString(date.time(), QStringLiteral("h:mm AP"))
                       : locale.toString(date.time(), QLocale::ShortFormat);
    };
    if (day == today)
        return time();
    if (day == today.addDays(-1)) {
        //: Hub message timestamp
        return QCoreApplication::translate("Hub", "yesterday, %1").arg(time());
    }
    // Also reached by days after today. In English the example above reads "02-May, 1:30" once it
    // is older than yesterday.
    if (english)
        return QLocale::c().toString(date, QStringLiteral("dd-MMM, H:mm"));
    return locale.toString(day, QStringLiteral("dd MMM")) + QStringLiteral(", ") +
           locale.toString(date.time(), QLocale::ShortFormat);
}

QStringList hexByteStrings(const QByteArray& bytes) {
    QStringList strings;
    strings.reserve(bytes.size());
    // Leading zeros are kept, so the byte 0A gives "0a" and joined strings stay unambiguous.
    for (const char byte : bytes)
        strings.append(QString::fromLatin1(QByteArray(1, byte).toHex()));
    return strings;
}

} // namespace quillmar
