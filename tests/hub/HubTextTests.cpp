/*
 * Checks the text helpers of the Hub: which links are accepted, how timestamps are worded and how
 * bytes become hex. The functions get everything as arguments, including the current time, zone
 * and locale, so the results do not depend on the machine.
 */
#include "hub/HubText.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

TEST(HubText, LinkCheckAcceptsAndRefuses) {
    struct Case {
        QString text;
        bool accepted;
    };
    // Outer spaces are trimmed, and the scheme is compared without regard to case, both when
    // accepting and when refusing. A web link needs a host. Inner spaces, tabs, line feeds and
    // backslashes are refused, and a percent sign must be followed by two hex digits.
    const Case cases[] = {
        {"https://example.com/a?b=c", true},
        {"  https://example.com  ", true},
        {"mailto:someone@example.com", true},
        {"HTTP://example.com", true},
        {"https://example.com/a%20b", true},
        {"FILE:///etc/passwd", false},
        {"data:text/html,hi", false},
        {"JavaScript:alert(1)", false},
        {"vbscript:x", false},
        {"about:blank", false},
        {"https:///path", false},
        {"http:", false},
        {"https://exa mple.com", false},
        {"https://example.com/\tx", false},
        {"https://example.com/\nx", false},
        {"https://example.com\\x", false},
        {"https://example.com/%", false},
        {"https://example.com/%4", false},
        {"https://example.com/%zz", false},
        {"example.com", false},
        {"", false},
        {"   ", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hubLinkURL(c.text).has_value(), c.accepted) << c.text.toStdString();
    EXPECT_FALSE(hubLinkURL(std::nullopt));
    // The resulting URL is built from the trimmed text.
    EXPECT_EQ(hubLinkURL(QStringLiteral(" https://example.com/x ")),
              QUrl(QStringLiteral("https://example.com/x")));
}

TEST(HubText, LinkLengthLimitIsInUtf8Bytes) {
    const QString prefix = QStringLiteral("https://example.com/");
    // The prefix has 20 characters, so 8172 letters bring the link to exactly 8192 bytes, the
    // longest one accepted.
    const QString exact = prefix + QString(8192 - prefix.size(), u'a');
    EXPECT_TRUE(hubLinkURL(exact));
    EXPECT_FALSE(hubLinkURL(exact + u'a'));
    // Fewer characters than bytes: 20 + 4087 two-byte characters are 8194 bytes.
    const QString wide = prefix + QString(4087, QChar(0xE9));
    // The link has only 4107 characters, so a limit counted in characters would let it through.
    EXPECT_FALSE(hubLinkURL(wide));
}

TEST(HubText, TimestampsShowTimeYesterdayOrDate) {
    const QTimeZone utc = QTimeZone::utc();
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QDateTime now(QDate(2026, 3, 10), QTime(15, 0), utc);
    // Same day as now: the time alone.
    EXPECT_EQ(hubTimestampText("2026-03-10T09:05:00Z", now, utc, english), "9:05 AM");
    EXPECT_EQ(hubTimestampText("2026-03-10T13:05:00.123Z", now, utc, english), "1:05 PM");
    EXPECT_EQ(hubTimestampText("2026-03-09T21:30:00Z", now, utc, english), "yesterday, 9:30 PM");
    // Two days back, the date appears with a time without AM or PM. A day in the future, as in the
    // next check, is shown the same way.
    EXPECT_EQ(hubTimestampText("2026-03-08T07:30:00Z", now, utc, english), "08-Mar, 7:30");
    EXPECT_EQ(hubTimestampText("2026-03-12T07:30:00Z", now, utc, english), "12-Mar, 7:30");
    // The day is the zone's: 23:30 UTC on the 9th is the 10th two hours east.
    EXPECT_EQ(hubTimestampText("2026-03-09T23:30:00Z", now, QTimeZone(7200), english), "1:30 AM");
    // Text without a time, without a zone or with a month 13 gives an empty string instead of a
    // guess.
    for (const char* bad :
         {"", "yesterday", "2026-03-10", "2026-03-10T09:05:00", "2026-13-10T09:05:00Z"})
        EXPECT_EQ(hubTimestampText(bad, now, utc, english), "") << bad;
}

TEST(HubText, HexByteStringsAreTwoLowerCaseDigits) {
    // The explicit length is needed because the first byte is zero; a plain C string would be
    // empty. Each byte keeps its leading zero, as in "0f".
    EXPECT_EQ(hexByteStrings(QByteArray("\x00\xab\x0f", 3)), (QStringList{"00", "ab", "0f"}));
    EXPECT_TRUE(hexByteStrings({}).isEmpty());
}

} // namespace
} // namespace quillmar
