/*
 * Exercises the static list helpers of HubMessageList and the stored views of HubViewCache with
 * hand-built messages, without a server or event loop. The helper message() builds input of a
 * chosen id and text size, and ids() reduces a result to its ids, so that order, loss and
 * repetition show in one comparison. The list tests cover size estimates, merging and trimming;
 * the cache tests cover eviction, removal on take and purging by category.
 */
#include "hub/HubMessageList.h"
#include "hub/HubViewCache.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

HubMessage message(qint64 id, qsizetype detailBytes = 0, const QString& title = {}) {
    HubMessage m;
    m.id = id;
    m.title = title;
    // The letter x takes one byte in UTF-8, so detailBytes is also the number of text bytes this
    // field adds to an estimate.
    m.details = QString(detailBytes, u'x');
    return m;
}

QList<qint64> ids(const QList<HubMessage>& messages) {
    QList<qint64> result;
    for (const HubMessage& m : messages)
        result.append(m.id);
    return result;
}

TEST(HubMessageList, EstimatesTheTextBytesOfAMessage) {
    // The é counts as two bytes, so the sizes are those of UTF-8 and not of QString's characters.
    // With the fixed 512 per message the sum is 528, and the two-letter link raises it to 530.
    HubMessage m = message(1, 10, QStringLiteral("é"));
    m.category = QStringLiteral("abc");
    m.icon = QStringLiteral("i");
    EXPECT_EQ(HubMessageList::estimatedBytes(m), 10 + 2 + 3 + 1 + 512);
    m.link = QStringLiteral("li");
    EXPECT_EQ(HubMessageList::estimatedBytes(m), 10 + 2 + 3 + 1 + 2 + 512);
}

TEST(HubMessageList, MergeKeepsOneMessagePerIdAndThePageWins) {
    const QList<HubMessage> existing{message(5, 0, "old"), message(3), message(1)};
    // The page is out of order on purpose: the merged list must come out sorted by falling id,
    // whatever the order of its input. Id 5 is in both lists, and its title tells which copy was
    // kept.
    const QList<HubMessage> page{message(4), message(5, 0, "new"), message(6)};
    const QList<HubMessage> merged = HubMessageList::merge(existing, page);
    EXPECT_EQ(ids(merged), (QList<qint64>{6, 5, 4, 3, 1}));
    EXPECT_EQ(merged[1].title, "new");
    // Existing lists may repeat an id after a trimmed page; one copy stays.
    EXPECT_EQ(ids(HubMessageList::merge({message(2), message(2)}, {})), QList<qint64>{2});
}

TEST(HubMessageList, LimitKeepsCountAndBytesFromEitherEnd) {
    QList<HubMessage> list;
    for (qint64 id = 10; id >= 1; --id)
        list.append(message(id));
    EXPECT_EQ(ids(HubMessageList::limit(list, true, 3)), (QList<qint64>{10, 9, 8}));
    EXPECT_EQ(ids(HubMessageList::limit(list, false, 3)), (QList<qint64>{3, 2, 1}));

    // Three messages of 1,000 + 512 bytes fit in 4,600 bytes, a fourth not.
    QList<HubMessage> heavy;
    for (qint64 id = 5; id >= 1; --id)
        heavy.append(message(id, 1000));
    EXPECT_EQ(ids(HubMessageList::limit(heavy, true, 1000, 4600)), (QList<qint64>{5, 4, 3}));
    // The first message is kept whatever its size.
    EXPECT_EQ(ids(HubMessageList::limit(heavy, true, 1000, 10)), QList<qint64>{5});
    EXPECT_TRUE(HubMessageList::limit({}, true).isEmpty());
}

TEST(HubMessageList, DefaultLimitsBoundAThousandMessagesAndThirtyTwoMebibytes) {
    QList<HubMessage> many;
    for (qint64 id = 1200; id >= 1; --id)
        many.append(message(id));
    // From 1,200 messages the newest end keeps 1200 to 201, and the oldest end keeps 1000 to 1.
    const QList<HubMessage> newest = HubMessageList::limit(many, true);
    EXPECT_EQ(newest.size(), 1000);
    EXPECT_EQ(newest.first().id, 1200);
    const QList<HubMessage> oldest = HubMessageList::limit(many, false);
    EXPECT_EQ(oldest.first().id, 1000);
    EXPECT_EQ(oldest.last().id, 1);

    // Here the bytes bind and not the count. A message is 1,049,088 bytes, so 32 of them pass 32
    // MiB by 32 times 512, or 16,384 bytes.
    QList<HubMessage> large;
    for (qint64 id = 50; id >= 1; --id)
        large.append(message(id, 1 << 20));
    // 1 MiB + 512 bytes each: 31 fit in 32 MiB.
    EXPECT_EQ(HubMessageList::limit(large, true).size(), 31);
}

TEST(HubViewCache, RestoringAViewRemovesItAndTheOldestIsDroppedFirst) {
    HubViewCache cache;
    // Nine views go in and key 0 is gone while key 1 remains, so the cache holds eight.
    for (int i = 0; i < 9; ++i)
        cache.store({{message(i)}, std::nullopt, false, i}, QString::number(i));
    EXPECT_FALSE(cache.contains(QStringLiteral("0")));
    EXPECT_TRUE(cache.contains(QStringLiteral("1")));
    const auto view = cache.take(QStringLiteral("8"));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->latestAppliedMessageID, 8);
    // A second take finds nothing, because the first one moved the view out.
    EXPECT_FALSE(cache.take(QStringLiteral("8")));
}

TEST(HubViewCache, ForgettingACategoryRemovesItsMessagesEverywhere) {
    HubViewCache cache;
    HubMessage inA = message(1);
    inA.categoryID = QStringLiteral("a");
    HubMessage inB = message(2);
    inB.categoryID = QStringLiteral("b");
    const HubMessage none = message(3);
    cache.store({{inA, inB, none}, std::nullopt, false, std::nullopt}, std::nullopt);
    cache.store({{inA}, std::nullopt, false, std::nullopt}, QStringLiteral("a"));
    cache.store({{inB}, std::nullopt, false, std::nullopt}, QStringLiteral("b"));
    // The argument names the categories to keep, not those to remove. View a goes as a whole, and
    // the view without a category loses message 1 but keeps message 3, which belongs to no
    // category.
    cache.purge({QStringLiteral("b")});
    EXPECT_FALSE(cache.contains(QStringLiteral("a")));
    EXPECT_TRUE(cache.contains(QStringLiteral("b")));
    EXPECT_EQ(ids(cache.take(std::nullopt)->messages), (QList<qint64>{2, 3}));
}

} // namespace
} // namespace quillmar
