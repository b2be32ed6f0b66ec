/*
 * Compares the emoji and numeric lookups with the Unicode data files installed on the system. The
 * emoji test first expands the file's ranges into sets and then walks the code space, so it also
 * catches code points wrongly given a property. The numeric test goes the other way, reading one
 * record at a time and asking for the type of its code point.
 */
#include "platform/core/UnicodeProperties.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace quillmar;
using namespace Qt::StringLiterals;

namespace {

// Code points listed for each property in a Unicode data file of the form
// "0030..0039 ; Emoji # ...".
QHash<QString, QSet<char32_t>> propertyTable(const QString& path) {
    QHash<QString, QSet<char32_t>> table;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return table;
    }
    // The second capture stays empty for a line with a single code point, and comment lines fail
    // the match because a hex number must come first.
    const QRegularExpression line(u"^([0-9A-F]+)(?:\\.\\.([0-9A-F]+))?\\s*;\\s*(\\w+)"_s);
    while (!file.atEnd()) {
        const auto match = line.match(QString::fromUtf8(file.readLine()));
        if (!match.hasMatch()) {
            continue;
        }
        const char32_t first = match.captured(1).toUInt(nullptr, 16);
        const char32_t last =
            match.captured(2).isEmpty() ? first : match.captured(2).toUInt(nullptr, 16);
        // Indexing creates the set at a property's first line; later lines of the same property
        // add to it.
        QSet<char32_t>& codePoints = table[match.captured(3)];
        for (char32_t codePoint = first; codePoint <= last; ++codePoint) {
            codePoints.insert(codePoint);
        }
    }
    return table;
}

} // namespace

TEST(UnicodeProperties, EmojiPropertiesMatchTheUnicodeEmojiData) {
    const auto table = propertyTable(u"/usr/share/unicode/emoji/emoji-data.txt"_s);
    const QSet<char32_t> emoji = table.value(u"Emoji"_s);
    const QSet<char32_t> presentation = table.value(u"Emoji_Presentation"_s);
    // A missing file or property gives an empty set, which these size checks stop before the
    // comparison.
    ASSERT_GT(emoji.size(), 1000);
    ASSERT_GT(presentation.size(), 1000);
    int mismatches = 0;
    // Stops after ten mismatches, so that a wrong table does not report a failure for thousands of
    // code points.
    for (char32_t codePoint = 0; codePoint <= 0x10FFFF && mismatches < 10; ++codePoint) {
        if (hasEmojiProperty(codePoint) != emoji.contains(codePoint) ||
            hasEmojiPresentation(codePoint) != presentation.contains(codePoint)) {
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(codePoint);
            ++mismatches;
        }
    }
    EXPECT_FALSE(hasEmojiProperty(0x110000));
}

TEST(UnicodeProperties, NumericTypesMatchTheUnicodeCharacterDatabase) {
    // UnicodeData.txt fields 6, 7 and 8 hold the decimal, digit and numeric
    // values; which of them is filled gives the numeric type. Numbers known
    // only from the Han database (such as U+4E94) are checked apart.
    QFile file(u"/usr/share/unicode/UnicodeData.txt"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    int checked = 0;
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().split(';');
        // Records ending in "First>" or "Last>" mark the ends of a range and do not describe a
        // single character; the size check keeps the reads up to field 8 in bounds.
        if (fields.size() < 9 || fields[1].endsWith("First>") || fields[1].endsWith("Last>")) {
            continue;
        }
        const char32_t codePoint = fields[0].toUInt(nullptr, 16);
        // The order matters: a decimal digit such as U+0030 fills all three fields, so testing
        // field 8 first would call it merely numeric.
        const NumericType expected = !fields[6].isEmpty()   ? NumericType::decimal
                                     : !fields[7].isEmpty() ? NumericType::digit
                                     : !fields[8].isEmpty() ? NumericType::numeric
                                                            : NumericType::none;
        // Only records without a value are passed over here; from U+3400 on, those with a filled
        // field are still compared.
        if (expected == NumericType::none && (codePoint >= 0x3400)) {
            continue; // CJK compatibility and Han numbers come from elsewhere
        }
        ASSERT_EQ(numericType(codePoint), expected)
            << "U+" << std::hex << static_cast<unsigned>(codePoint);
        ++checked;
    }
    // Makes sure the loop really compared records and did not skip nearly all of them.
    EXPECT_GT(checked, 10000);
    EXPECT_EQ(numericType(U'\u4E94'), NumericType::numeric); // 五
    EXPECT_TRUE(isNumeric(U'\u0663'));                       // Arabic-Indic three
    EXPECT_FALSE(isNumeric(U'x'));
}
