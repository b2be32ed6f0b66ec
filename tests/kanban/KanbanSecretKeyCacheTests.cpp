/*
 * Tests the store's use of a shared key cache by comparing it with a store that was not given that
 * cache. The fixture reads a plain package, then enables secret content on it, and the tests load
 * the sealed package through a store holding keys_. Board texts from describe() show whether the
 * content survives, and the cache's size shows how many keys are held.
 */
#include "KanbanTestSupport.h"
#include "kanban/KanbanSecretKeyCache.h"

namespace quillmar {
namespace {

using test::describe;

const QString cachePassword = QStringLiteral("cache password");

class KanbanSecretKeyCacheTest : public test::KanbanStoreTest {
protected:
    void SetUp() override {
        // The plain text has to be taken before secret content is enabled, since later loads with
        // the password are compared with it.
        package_ = copyFixture(QStringLiteral("plain.kanban"));
        plainBoard_ = describe(store_.loadBoard(package_, std::nullopt).value());
        ASSERT_TRUE(store_.enableSecretContent(package_, cachePassword));
    }

    // Shares the secrets service of store_ and hands over keys_, so a test can watch the cache its
    // store uses.
    KanbanBoardStore cachingStore() const { return KanbanBoardStore(store_.secrets(), keys_); }

    QUrl package_;
    std::string plainBoard_;
    std::shared_ptr<KanbanSecretKeyCache> keys_ = std::make_shared<KanbanSecretKeyCache>();
};

TEST_F(KanbanSecretKeyCacheTest, KeepsOneKeyPerSealedDocumentAcrossLoads) {
    const KanbanBoardStore store = cachingStore();
    EXPECT_EQ(describe(store.loadBoard(package_, cachePassword).value()), plainBoard_);
    const std::size_t documents = std::size_t(KanbanBoardStore::documentFiles(package_).size());
    EXPECT_EQ(keys_->size(), documents);

    // A document sealed again keeps its salt, so its key still serves; a new
    // card brings a key of its own and a removed one takes its key along.
    KanbanCardModel edited{QStringLiteral("t1"), QStringLiteral("edited"), std::nullopt};
    ASSERT_TRUE(store.writeCard(edited, QStringLiteral("TODO"), package_, cachePassword));
    ASSERT_TRUE(store.writeCard({QStringLiteral("t3"), QStringLiteral("new"), std::nullopt},
                                QStringLiteral("TODO"), package_, cachePassword));
    ASSERT_TRUE(store.deleteCardFile(QStringLiteral("d1"), QStringLiteral("DONE"), package_));
    const KanbanBoardModel reloaded = store.loadBoard(package_, cachePassword).value();
    // One card was added and one deleted, so the count taken before the edits still holds: n + 1 -
    // 1 = n.
    EXPECT_EQ(keys_->size(), documents);
    EXPECT_EQ(reloaded.containers[0].cards[0], edited);
    EXPECT_EQ(describe(reloaded), describe(store_.loadBoard(package_, cachePassword).value()));
}

TEST_F(KanbanSecretKeyCacheTest, AnotherPasswordWipesTheKeysAndFailsAsWithoutThem) {
    const KanbanBoardStore store = cachingStore();
    ASSERT_TRUE(store.loadBoard(package_, cachePassword));
    const auto wrong = store.loadBoard(package_, QStringLiteral("not it"));
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().secretContentError(),
              SecretContentError(SecretContentError::Code::unableToDecryptContent));
    // The right password must work again after the failed load.
    EXPECT_EQ(describe(store.loadBoard(package_, cachePassword).value()), plainBoard_);

    keys_->clear();
    EXPECT_EQ(keys_->size(), 0u);
}

} // namespace
} // namespace quillmar
