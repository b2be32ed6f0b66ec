/*
 * Tests the recognition of single emoji, and of an emoji at the start or end of a text, against
 * the system's Unicode data files and against hand-picked strings. The helpers turn lines of those
 * files into strings, which the tests pass to isEmojiCharacter one by one. The data files must be
 * installed under /usr/share/unicode/emoji, or the tests that read them fail.
 */
#include "storage/EmojiNames.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

using namespace quillmar;
using namespace Qt::StringLiterals;

namespace {

// Takes code points in hex, separated by blanks: "0031 FE0F 20E3" becomes the digit 1, the emoji
// selector and the enclosing keycap. Code points above FFFF become two UTF-16 units each, so the
// size of the result is not the number of code points.
QString fromCodePoints(const QString& hex) {
    QString text;
    for (const QString& token : hex.split(u' ', Qt::SkipEmptyParts)) {
        const char32_t codePoint = token.toUInt(nullptr, 16);
        text += QString::fromUcs4(&codePoint, 1);
    }
    return text;
}

// Sequences of a Unicode emoji data file ("code points ; status # ...") with
// the given status, or every sequence when the status is empty.
QStringList emojiSequences(const QString& path, const QString& status = {}) {
    QStringList sequences;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // An unreadable file gives an empty list, which the callers catch by asserting a minimum
        // size before they loop; without that, a missing file would pass with nothing checked.
        return sequences;
    }
    while (!file.atEnd()) {
        // Cutting at the first # drops trailing remarks and empties comment lines, which then have
        // too few fields and are skipped. The # keycap is not harmed, as its code point is written
        // 0023.
        const QString line = QString::fromUtf8(file.readLine()).section(u'#', 0, 0);
        const QStringList fields = line.split(u';');
        // Ranges such as 231A..231B are skipped, since fromCodePoints reads only single values.
        if (fields.size() < 2 || fields[0].contains(u"..")) {
            continue;
        }
        if (status.isEmpty() || fields[1].trimmed() == status) {
            sequences.append(fromCodePoints(fields[0]));
        }
    }
    return sequences;
}

} // namespace

TEST(EmojiNames, AcceptsEveryFullyQualifiedEmojiOfTheUnicodeTestFile) {
    const QStringList emoji =
        emojiSequences(u"/usr/share/unicode/emoji/emoji-test.txt"_s, u"fully-qualified"_s);
    ASSERT_GT(emoji.size(), 3000);
    for (const QString& character : emoji) {
        EXPECT_TRUE(isEmojiCharacter(character)) << character.toStdString();
    }
}

TEST(EmojiNames, AcceptsEveryListedSequenceAndKeycap) {
    const QStringList sequences =
        emojiSequences(u"/usr/share/unicode/emoji/emoji-sequences.txt"_s) +
        emojiSequences(u"/usr/share/unicode/emoji/emoji-zwj-sequences.txt"_s);
    ASSERT_GT(sequences.size(), 1000);
    int keycaps = 0;
    for (const QString& sequence : sequences) {
        EXPECT_TRUE(isEmojiCharacter(sequence)) << sequence.toStdString();
        keycaps += sequence.endsWith(QChar(0x20E3)) ? 1 : 0;
    }
    EXPECT_EQ(keycaps, 12); // # * 0-9
}

TEST(EmojiNames, RejectsTextCharactersAndLoneJoiners) {
    const QString rejected[] = {
        u""_s,
        u"A"_s,
        u"1"_s,
        u"#"_s,
        fromCodePoints(u"A9"_s), // © without a selector
        u"\uFE0F"_s,
        u"\u200D"_s,
        u"\u20E3"_s,
        u"e\u0301"_s,
        u"\u65E5"_s,
    };
    for (const QString& character : rejected) {
        EXPECT_FALSE(isEmojiCharacter(character)) << character.toStdString();
    }
}

TEST(EmojiNames, EmojiStyleVariationSequencesAreEmojiWhileTheirAsciiBasesAreNot) {
    QFile file(u"/usr/share/unicode/emoji/emoji-variation-sequences.txt"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    int asciiBases = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
        if (!line.contains(u"emoji style")) {
            continue;
        }
        const QString sequence = fromCodePoints(line.section(u';', 0, 0));
        EXPECT_TRUE(isEmojiCharacter(sequence)) << line.toStdString();
        // Dropping the last UTF-16 unit removes the selector: 0023 FE0F leaves "#". A base above
        // FFFF still has two units and so fails the size check below.
        const QString base = sequence.chopped(1);
        if (base.size() == 1 && base[0].unicode() < 0x80) {
            EXPECT_FALSE(isEmojiCharacter(base)) << line.toStdString();
            ++asciiBases;
        }
    }
    EXPECT_EQ(asciiBases, 12); // # * 0-9
}

TEST(EmojiNames, AcceptsSelectedKeycapFlagAndRegionalIndicator) {
    EXPECT_TRUE(isEmojiCharacter(u"1\uFE0F\u20E3"_s));
    EXPECT_TRUE(isEmojiCharacter(u"\u00A9\uFE0F"_s));
    EXPECT_TRUE(isEmojiCharacter(u"\U0001F1E9"_s));           // one regional indicator
    EXPECT_TRUE(isEmojiCharacter(u"\U0001F1E9\U0001F1EA"_s)); // a flag
    EXPECT_TRUE(isEmojiCharacter(u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s));
}

TEST(EmojiNames, FindsLeadingAndTrailingEmojiWithoutTrimming) {
    const QString flag = u"\U0001F1E9\U0001F1EA"_s;
    EXPECT_EQ(leadingEmoji(flag + u" Travel"_s), flag);
    // The digit alone is text; with the selector and keycap, as in the next check, the same digit
    // begins an emoji.
    EXPECT_EQ(leadingEmoji(u"1 Travel"_s), std::nullopt);
    EXPECT_EQ(leadingEmoji(u"1\uFE0F\u20E3 Top"_s), u"1\uFE0F\u20E3"_s);
    // A blank before the emoji, or after it for trailingEmoji, means there is none at that end.
    EXPECT_EQ(leadingEmoji(u" \U0001F600"_s), std::nullopt);
    EXPECT_EQ(leadingEmoji(u""_s), std::nullopt);
    EXPECT_EQ(trailingEmoji(u"Ideas \U0001F4A1"_s), u"\U0001F4A1"_s);
    EXPECT_EQ(trailingEmoji(u"Ideas \U0001F4A1 "_s), std::nullopt);
    EXPECT_EQ(trailingEmoji(u"Family \U0001F468\u200D\U0001F469\u200D\U0001F467"_s),
              u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s);
    EXPECT_EQ(trailingEmoji(u""_s), std::nullopt);
}
