/*
 * Checks the emoji catalog and its search against each other: which entries the catalog holds and
 * in what order, then which of them a typed query finds. The checks name a few characters and
 * lower bounds, not exact totals, so a longer list of names still passes.
 */
#include "storage/EmojiCatalog.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

QStringList emojiOf(const QList<NamedEmoji>& entries) {
    QStringList emoji;
    for (const NamedEmoji& entry : entries) {
        emoji.append(entry.emoji);
    }
    return emoji;
}

TEST(EmojiCatalogTests, ListsNamedEmojiFacesFirstWithoutTheirParts) {
    const QList<NamedEmoji>& catalog = emojiCatalog();
    ASSERT_GT(catalog.size(), 1000);
    EXPECT_EQ(catalog.first(), (NamedEmoji{QStringLiteral("\U0001F600"), "grinning face"}));
    QStringList emoji = emojiOf(catalog);
    EXPECT_TRUE(emoji.contains(QStringLiteral("\U0001F9ED"))) << "compass";
    EXPECT_FALSE(emoji.contains(QStringLiteral("\U0001F3FB"))) << "a skin tone alone";
    EXPECT_FALSE(emoji.contains(QStringLiteral("\U0001F1E9"))) << "a lone regional indicator";
    EXPECT_FALSE(emoji.contains(QStringLiteral("#"))) << "no emoji presentation";
    // removeDuplicates returns how many entries it removed, so zero proves each emoji is listed
    // once. It changes the list, hence its place after the other checks.
    EXPECT_EQ(emoji.removeDuplicates(), 0);
}

TEST(EmojiCatalogTests, FindsEmojiByTheStartsOfTheWordsOfTheirNames) {
    struct Case {
        const char* query;
        QString first;
        // False for a query such as "grin", which begins words in several names, so only its first
        // match is fixed.
        bool onlyOne;
    };
    const Case cases[] = {
        {"party pop", QStringLiteral("\U0001F389"), true},
        {"COMPASS", QStringLiteral("\U0001F9ED"), true},
        {"rex", QStringLiteral("\U0001F996"), true},
        {"grin", QStringLiteral("\U0001F600"), false},
    };
    for (const Case& row : cases) {
        const QList<NamedEmoji> found = emojiMatching(QString::fromLatin1(row.query));
        ASSERT_FALSE(found.isEmpty()) << row.query;
        EXPECT_EQ(found.first().emoji, row.first) << row.query;
        if (row.onlyOne) {
            EXPECT_EQ(found.size(), 1) << row.query;
        }
    }
    EXPECT_TRUE(emojiMatching(QStringLiteral("ace")).isEmpty()) << "not inside a word";
    // A query of blanks holds no word to match and so keeps the whole catalog.
    EXPECT_EQ(emojiMatching(QStringLiteral("  ")).size(), emojiCatalog().size());
}

} // namespace
} // namespace quillmar
