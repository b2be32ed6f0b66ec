/*
 * Checks the rules that turn free text into a usable file name and the path arithmetic that
 * follows items when their folder moves. Name cleaning replaces separators and control characters
 * with blanks, trims, limits the UTF-8 length and gives the fallback when nothing usable remains.
 * The variant with an extension also drops one trailing copy of it and keeps room for adding it
 * back. The path functions work on the text of the path, so the folders in these tests need not
 * exist.
 */
#include "storage/ItemNames.h"

#include <gtest/gtest.h>

using namespace quillmar;
using namespace Qt::StringLiterals;

namespace {

// One row of a table test; label is printed on failure to tell which row broke.
struct NameCase {
    const char* label;
    QString name;
    QString expected;
};

struct ExtensionCase {
    const char* label;
    QString name;
    QString extension;
    QString expected;
};

const QString fallback = QStringLiteral("Untitled");

} // namespace

TEST(SanitizedItemName, CleansNamesIntoOnePathComponent) {
    // Each character is replaced on its own and runs of blanks are kept, which is why CR LF gives
    // two blanks. The NUL row needs an explicit length, or fromUtf16 would stop at the NUL; its 8
    // units take in the literal's closing NUL too, which becomes a blank and is trimmed.
    const NameCase cases[] = {
        {"slash", u"a/b"_s, u"a b"_s},
        {"leading line break", u"\nx"_s, u"x"_s},
        {"only blanks", u"   \t "_s, fallback},
        {"null name", QString(), fallback},
        {"crlf inside gives two blanks", u"a\r\nb"_s, u"a  b"_s},
        {"every line break", QString::fromUtf16(u"a\u000Bb\u000Cc\u0085d\u2028e\u2029f"),
         u"a b c d e f"_s},
        {"NUL and tab become blanks", QString::fromUtf16(u"a\u0000b\tc\u001Fd", 8), u"a b c d"_s},
        {"dot", u"."_s, fallback},
        {"dot dot", u" .. "_s, fallback},
        {"three dots stay", u"..."_s, u"..."_s},
        {"colons, runs of blanks and leading dots stay", u".hidden: a   b"_s, u".hidden: a   b"_s},
    };
    for (const NameCase& row : cases) {
        EXPECT_EQ(sanitizedItemName(row.name, fallback), row.expected) << row.label;
    }
}

TEST(SanitizedItemName, SlashesAroundDotsCleanToTheDotsWhichGiveTheFallback) {
    // "/../" trims to "/../", blanks to " .. " and trims to "..": not a usable name.
    EXPECT_EQ(sanitizedItemName(u"/../"_s, fallback), fallback);
    // The fallback is returned as given, even when it is empty.
    EXPECT_EQ(sanitizedItemName(u"/./"_s, u""_s), u""_s);
}

TEST(SanitizedItemName, CutsLongNamesToTwoHundredFiftyFiveBytesWithoutSplittingCharacters) {
    const QString ascii(300, u'a');
    EXPECT_EQ(sanitizedItemName(ascii, fallback), QString(255, u'a'));

    // "é" as e + U+0301 is three bytes; 85 of them fill 255 bytes exactly, one
    // more may not be cut between the letter and its mark.
    QString accented;
    for (int index = 0; index < 90; ++index) {
        accented += QString::fromUtf16(u"e\u0301");
    }
    // The x shifts the count: 1 + 84 * 3 = 253 bytes fit, while an 85th pair would need 256. The
    // whole pair is left out, not just its mark.
    const QString cut = sanitizedItemName(u"x"_s + accented, fallback);
    EXPECT_EQ(cut.toUtf8().size(), 1 + 84 * 3);
    EXPECT_TRUE(cut.endsWith(QString::fromUtf16(u"e\u0301")));

    // Four-byte characters are never cut in half either.
    QString emoji;
    for (int index = 0; index < 70; ++index) {
        emoji += QString::fromUtf16(u"\U0001F600");
    }
    // 63 characters of four bytes make 252 bytes; a 64th would reach 256.
    EXPECT_EQ(sanitizedItemName(emoji, fallback).toUtf8().size(), 252);

    // A cut that stops after a blank leaves no trailing blank.
    EXPECT_EQ(sanitizedItemName(QString(254, u'a') + u"  bcd"_s, fallback), QString(254, u'a'));
}

TEST(SanitizedItemName, DropsOneTrailingCopyOfTheExtension) {
    // The extension is trimmed and compared without regard to case, and what is left is cleaned
    // again: "..md" leaves ".", which gives the fallback. In the last row the accent belongs to
    // the final d, so the name does not end in the extension.
    const ExtensionCase cases[] = {
        {"lower", u"Plan.md"_s, u"md"_s, u"Plan"_s},
        {"upper", u"Plan.MD"_s, u"md"_s, u"Plan"_s},
        {"only one copy", u"Plan.md.md"_s, u"md"_s, u"Plan.md"_s},
        {"longer extension stays", u"Plan.markdown"_s, u"md"_s, u"Plan.markdown"_s},
        {"without dot stays", u"Planmd"_s, u"md"_s, u"Planmd"_s},
        {"extension trimmed", u"Plan.md"_s, u" md "_s, u"Plan"_s},
        {"rest cleaned again", u"Plan .md"_s, u"md"_s, u"Plan"_s},
        {"nothing left", u".md"_s, u"md"_s, fallback},
        {"dot left", u"..md"_s, u"md"_s, fallback},
        {"null name and empty extension", QString(), QString(), fallback},
        {"empty extension drops nothing", u"Plan.md"_s, u""_s, u"Plan.md"_s},
        {"combining mark after the extension", QString::fromUtf16(u"Plan.md\u0301"), u"md"_s,
         QString::fromUtf16(u"Plan.md\u0301")},
    };
    for (const ExtensionCase& row : cases) {
        EXPECT_EQ(sanitizedItemName(row.name, row.extension, fallback), row.expected) << row.label;
    }
}

TEST(SanitizedItemName, LeavesRoomForTheExtensionInLongNames) {
    const QString name = sanitizedItemName(QString(300, u'a') + u".md"_s, u"md"_s, fallback);
    // With ".md" taking three bytes, 255 - 3 = 252 remain for the name.
    EXPECT_EQ(name, QString(252, u'a'));
    EXPECT_EQ((name + u".md"_s).toUtf8().size(), MaximumItemNameBytes);
    // A name just fitting with its extension keeps its whole text.
    const QString fitting(252, u'b');
    EXPECT_EQ(sanitizedItemName(fitting + u".MD"_s, u"md"_s, fallback), fitting);
}

TEST(RebasedUrl, FollowsItemsUnderAMovedFolder) {
    const QUrl from = QUrl::fromLocalFile(u"/A/Work"_s);
    const QUrl to = QUrl::fromLocalFile(u"/B/Jobs"_s);
    // Matching goes by whole path components and respects case, so /A/Workshop.md is not inside
    // /A/Work although the text begins alike. The characters # and ? must stay part of the path
    // and not start a fragment or query.
    const struct {
        const char* label;
        QString path;
        std::optional<QString> expected;
    } cases[] = {
        {"inside", u"/A/Work/Ideas.md"_s, u"/B/Jobs/Ideas.md"_s},
        {"deeper", u"/A/Work/x/y z#1?.md"_s, u"/B/Jobs/x/y z#1?.md"_s},
        {"the base itself", u"/A/Work"_s, u"/B/Jobs"_s},
        {"base with trailing slash", u"/A/Work/"_s, u"/B/Jobs"_s},
        {"sibling sharing a prefix", u"/A/Workshop.md"_s, std::nullopt},
        {"parent", u"/A"_s, std::nullopt},
        {"other case", u"/A/work/Ideas.md"_s, std::nullopt},
        {"dot segments resolved", u"/A/Other/../Work/./Ideas.md"_s, u"/B/Jobs/Ideas.md"_s},
        {"doubled slash", u"/A//Work//Ideas.md"_s, u"/B/Jobs/Ideas.md"_s},
    };
    for (const auto& row : cases) {
        const std::optional<QUrl> result = rebasedUrl(QUrl::fromLocalFile(row.path), from, to);
        // Stops here on a mismatch, so that row.expected surely has a value when it is read below.
        ASSERT_EQ(result.has_value(), row.expected.has_value()) << row.label;
        if (result) {
            EXPECT_TRUE(result->isLocalFile()) << row.label;
            EXPECT_EQ(result->toLocalFile(), *row.expected) << row.label;
        }
    }
}

// Bases with dot segments or a trailing slash must neither prevent the match nor leave a doubled
// slash in the result.
TEST(RebasedUrl, StandardizesTheBasesToo) {
    const auto result =
        rebasedUrl(QUrl::fromLocalFile(u"/A/Work/n.md"_s), QUrl::fromLocalFile(u"/A/./Work/"_s),
                   QUrl::fromLocalFile(u"/B/Jobs/"_s));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->toLocalFile(), u"/B/Jobs/n.md"_s);
}

TEST(StandardizedPath, ResolvesDotsButNotSymbolicLinks) {
    EXPECT_EQ(standardizedPath(QUrl::fromLocalFile(u"/a/./b/../c/"_s)), u"/a/c"_s);
    // Going up from the root stays at the root.
    EXPECT_EQ(standardizedPath(QUrl::fromLocalFile(u"/../../x"_s)), u"/x"_s);
    EXPECT_EQ(standardizedPath(QUrl::fromLocalFile(u"/.."_s)), u"/"_s);
    // Only the text counts: if link were a symbolic link, the file system would lead to the parent
    // of its target instead of /tmp.
    EXPECT_EQ(standardizedPath(QUrl::fromLocalFile(u"/tmp/link/.."_s)), u"/tmp"_s);
}
