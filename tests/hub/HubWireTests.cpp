/*
 * Checks how the Hub's JSON is decoded into messages, pages, categories and stream events, and how
 * messages are compared. The decoders return an optional, and a missing required key or a wrong
 * type leaves it empty instead of giving a partly filled value. Most cases start from one valid
 * JSON text and change a single spot, so a failure points to that spot.
 */
#include "hub/HubWire.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

// Returns a valid message, with one piece of text exchanged if asked. The replacement covers every
// occurrence, so the text to replace must be specific enough: the quoted link with its comma does
// not match the icon, which begins with the same address. Text that is not found leaves the
// message unchanged without notice.
QByteArray messageJson(const QByteArray& replace = {}, const QByteArray& with = {}) {
    QByteArray json = R"({"id": 7, "title": "T", "category": "News", "details": "D",
        "icon": "https://x.test/i.png", "link": "https://x.test", "category_id": "c1",
        "created_at": "2026-01-02T03:04:05Z", "expires_at": "2026-02-02T03:04:05Z"})";
    if (!replace.isEmpty())
        json.replace(replace, with);
    return json;
}

// The rest must bring its own leading comma, as it is placed directly after the messages array.
QByteArray pageJson(const QByteArray& messages, const QByteArray& rest) {
    return R"({"messages": [)" + messages + "]" + rest + "}";
}

TEST(HubWire, DecodesMessageWithEveryField) {
    const auto message = HubWire::decodeMessage(messageJson());
    ASSERT_TRUE(message);
    EXPECT_EQ(message->id, 7);
    EXPECT_EQ(message->categoryID, "c1");
    EXPECT_EQ(message->category, "News");
    EXPECT_EQ(message->title, "T");
    EXPECT_EQ(message->details, "D");
    EXPECT_EQ(message->icon, "https://x.test/i.png");
    EXPECT_EQ(message->createdAt, "2026-01-02T03:04:05Z");
    EXPECT_EQ(message->expiresAt, "2026-02-02T03:04:05Z");
    EXPECT_EQ(message->link, "https://x.test");
}

TEST(HubWire, MessageFieldsFollowTheirTypes) {
    struct Case {
        const char* name;
        // The text to look for in the valid message and what takes its place.
        QByteArray replace, with;
        bool decodes;
        bool hasLink;
    };
    // The link may be missing or null, but a link of another type fails the whole message. The
    // icon and created_at are required. The id must be an integer, so "7" and 7.5 are both
    // refused. Unknown keys are skipped, and an empty category id is a valid value.
    const Case cases[] = {
        {"missing link", R"("link": "https://x.test",)", "", true, false},
        {"null link", R"("https://x.test",)", "null,", true, false},
        {"numeric link", R"("https://x.test",)", "5,", false, false},
        {"null icon", R"("https://x.test/i.png")", "null", false, false},
        {"missing created_at", R"("created_at": "2026-01-02T03:04:05Z",)", "", false, false},
        {"string id", R"("id": 7)", R"("id": "7")", false, false},
        {"fractional id", R"("id": 7)", R"("id": 7.5)", false, false},
        {"unknown key", R"("id": 7)", R"("id": 7, "extra": [1])", true, true},
        {"empty category id", R"("category_id": "c1")", R"("category_id": "")", true, true},
    };
    for (const Case& c : cases) {
        const auto message = HubWire::decodeMessage(messageJson(c.replace, c.with));
        EXPECT_EQ(message.has_value(), c.decodes) << c.name;
        // The link can be checked only where a message was decoded; for the failing cases the
        // hasLink column has no effect.
        if (message) {
            EXPECT_EQ(message->link.has_value(), c.hasLink) << c.name;
        }
    }
}

TEST(HubWire, PageFailsAsAWholeOnOneBadMessage) {
    const QByteArray rest =
        R"(, "has_more": true, "accessible_category_ids": ["c1"], "server_time": "now")";
    // Both messages have the id 7, and both are kept: decoding a page does not remove duplicates.
    const auto good = HubWire::decodePage(pageJson(messageJson() + "," + messageJson(), rest));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->messages.size(), 2);
    EXPECT_TRUE(good->hasMore);
    // The page has no next_cursor although has_more is true; decoding accepts the combination and
    // leaves the cursor empty.
    EXPECT_FALSE(good->nextCursor);
    EXPECT_EQ(good->accessibleCategoryIDs, QStringList{"c1"});
    // The numeric link in the second message discards the first, valid one as well.
    EXPECT_FALSE(HubWire::decodePage(
        pageJson(messageJson() + "," + messageJson(R"("https://x.test",)", "5,"), rest)));
}

TEST(HubWire, PageNeedsItsRequiredKeys) {
    struct Case {
        const char* name;
        QByteArray rest;
        bool decodes;
    };
    // The cursor may be text, null or, as the test above shows, missing, but not a number. The
    // category ids, the server time and has_more are required, and has_more must be a real
    // boolean: 1 does not count as true.
    const Case cases[] = {
        {"all",
         R"(, "next_cursor": "5", "has_more": false, "accessible_category_ids": [], "server_time": "t")",
         true},
        {"null cursor",
         R"(, "next_cursor": null, "has_more": true, "accessible_category_ids": [], "server_time": "t")",
         true},
        {"numeric cursor",
         R"(, "next_cursor": 5, "has_more": true, "accessible_category_ids": [], "server_time": "t")",
         false},
        {"no ids", R"(, "has_more": true, "server_time": "t")", false},
        {"no server time", R"(, "has_more": true, "accessible_category_ids": [])", false},
        {"has_more as number",
         R"(, "has_more": 1, "accessible_category_ids": [], "server_time": "t")", false},
    };
    // The messages array is empty here, which is valid, so the outcome depends on the other keys
    // alone.
    for (const Case& c : cases)
        EXPECT_EQ(HubWire::decodePage(pageJson("", c.rest)).has_value(), c.decodes) << c.name;
    // Valid JSON that is not an object fails, and so does malformed text, which gives an empty
    // result rather than an exception.
    EXPECT_FALSE(HubWire::decodePage("[]"));
    EXPECT_FALSE(HubWire::decodePage("{not json"));
}

TEST(HubWire, DecodesCategoriesKeepingDuplicates) {
    const auto categories = HubWire::decodeCategoryPage(
        R"({"categories": [{"id": "a", "category": "A", "icon": "i", "latest_message_id": 3},
                           {"id": "a", "category": "A2", "icon": "i", "latest_message_id": 4}]})");
    ASSERT_TRUE(categories);
    ASSERT_EQ(categories->size(), 2);
    // Both entries with the id "a" survive in the order sent; the second one still has its own
    // latest id.
    EXPECT_EQ(categories->at(1).latestMessageID, 4);
    // Types are not converted: a number as the id is refused, and below so is text as the latest
    // message id.
    EXPECT_FALSE(HubWire::decodeCategory(
        R"({"id": 1, "category": "A", "icon": "i", "latest_message_id": 3})"));
    EXPECT_FALSE(HubWire::decodeCategory(
        R"({"id": "a", "category": "A", "icon": "i", "latest_message_id": "3"})"));
}

TEST(HubWire, DecodesMessageEvents) {
    const auto full =
        HubWire::decodeMessageEvent(" {\"message_id\": 42, \"category_id\": \"c\"}\n");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->messageID, 42);
    EXPECT_EQ(full->categoryID, "c");
    // Both ids are optional, so an empty object is a valid event that names neither a message nor
    // a category.
    const auto empty = HubWire::decodeMessageEvent("{}");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->messageID);
    EXPECT_FALSE(empty->categoryID);
    // A key that is present must have the right type; otherwise the whole event is refused, not
    // just that field.
    EXPECT_FALSE(HubWire::decodeMessageEvent(R"({"message_id": "42"})"));
    EXPECT_FALSE(HubWire::decodeMessageEvent(R"({"category_id": 3})"));
}

TEST(HubWire, MessagesDifferingInExpiryAreNotEqual) {
    auto a = HubWire::decodeMessage(messageJson());
    // This date occurs in expires_at alone, since created_at is in January, so the two messages
    // differ in nothing else.
    auto b = HubWire::decodeMessage(messageJson("2026-02-02", "2026-03-02"));
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    // With the expiry made the same they are equal again, which shows that it was the one
    // difference.
    b->expiresAt = a->expiresAt;
    EXPECT_EQ(*a, *b);
    // The link takes part in the comparison too: having none differs from having one.
    b->link.reset();
    EXPECT_NE(*a, *b);
}

} // namespace
} // namespace quillmar
