#include "KanbanControllerTestSupport.h"
#include "kanban/KanbanCardDragPayload.h"
#include "secret/SecretContentCrypto.h"
#include "secret/SecretContentEnvelope.h"
#include "storage/ItemNames.h"
#include "storage/SourceService.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace quillmar {
namespace {

using test::describe;
using test::readJson;
using json = nlohmann::json;
using State = KanbanBoardController::DisplayState;
using Entry = KanbanBoardControllerView::PasswordEntry;

const QString boardPassword = QStringLiteral("board pässword");

// The fixture's titles and texts and every text typed below; none may be
// found in a file of the package while the board is secret.
const QList<QByteArray> plainWords = {"Papaya", "Quince",   "Mango",     "Kiwi",     "Lychee",
                                      "Durian", "Feijoa",   "Guava",     "Rambutan", "cardOrder",
                                      "body",   "Untitled", "boardOrder"};

class KanbanBoardControllerSecretTest : public test::KanbanControllerTest {
protected:
    void SetUp() override { openFixture(QStringLiteral("plain.kanban")); }

    QString standardizedPathOfPackage() const { return standardizedPath(package_); }

    void setUp(const QString& secret) {
        view_.passwordAnswers.push_back({secret, secret});
        controller_->setSecretContentEnabled(true);
        ASSERT_TRUE(controller_->isSecretContentUnlocked());
    }

    // Fails for any file of the package, temporary ones included, that is
    // not sealed or holds a plain word; the hidden file is no document.
    void expectNothingPlain(const char* step) {
        SCOPED_TRACE(step);
        QDirIterator files(package_.toLocalFile(), QDir::Files | QDir::Hidden | QDir::System,
                           QDirIterator::Subdirectories);
        int count = 0;
        while (files.hasNext()) {
            const QString file = files.next();
            if (file.endsWith(QStringLiteral("/.hidden.json"))) {
                continue;
            }
            ++count;
            QFile document(file);
            ASSERT_TRUE(document.open(QIODevice::ReadOnly));
            const QByteArray bytes = document.readAll();
            EXPECT_TRUE(bytes.startsWith("QuillmarSecretContent:v1:")) << file.toStdString();
            for (const QByteArray& word : plainWords) {
                EXPECT_FALSE(bytes.contains(word)) << file.toStdString() << " " << word.data();
            }
        }
        EXPECT_GT(count, 0);
    }

    // Every sealed document of the package and whether the password opens it.
    std::map<QString, bool> sealedDocuments(const QString& secret) const {
        std::map<QString, bool> sealed;
        for (const QUrl& document : KanbanBoardStore::documentFiles(package_)) {
            const auto state = SecretContentEnvelope::readSecretPayload(document.toLocalFile());
            if (state && state->metadata) {
                sealed[document.toLocalFile()] =
                    SecretContentCrypto::passwordMatches(secret, *state->metadata);
            }
        }
        return sealed;
    }
};

TEST_F(KanbanBoardControllerSecretTest, SetUpLockUnlockAndTurnOffEndToEnd) {
    // Set-up asks again after an empty and a mismatched password, and
    // writes a pending edit before it seals the board.
    controller_->updateCard({"t1", "Feijoa typed", std::nullopt}, "TODO");
    view_.passwordAnswers = {{"", ""}, {boardPassword, "other"}, {boardPassword, boardPassword}};
    controller_->setSecretContentEnabled(true);
    EXPECT_EQ(view_.alerts, (QStringList{"Enter a content password.", "Passwords do not match."}));
    EXPECT_EQ(view_.passwordQuestions, 3);
    EXPECT_TRUE(controller_->isSecretContentUnlocked());
    EXPECT_FALSE(controller_->hasPendingCardSaves());
    EXPECT_EQ(controller_->board().containers[0].cards[0].body, "Feijoa typed");
    EXPECT_FALSE(view_.lockScreen.isLocked);
    EXPECT_TRUE(view_.lockScreen.contentID);
    EXPECT_FALSE(controller_->packageChangedOnDisk());
    expectNothingPlain("set-up");

    // Every later write is sealed as it is made.
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"card edit",
         [this] {
             controller_->updateCard({"t2", "Guava edit", KanbanCardSystemColor::systemMint},
                                     "TODO");
             advance(800);
         }},
        {"new card", [this] { controller_->addCard("DONE"); }},
        {"new column", [this] { controller_->addContainer(); }},
        {"renamed column",
         [this] {
             controller_->renameContainer(controller_->board().containers.last().id,
                                          "Rambutan title");
         }},
        {"moved card", [this] {
             controller_->moveCard(
                 {standardizedPathOfPackage(), "TODO", "t1", 80.0, std::nullopt, std::nullopt},
                 controller_->board().containers.last().id, 0);
         }}};
    for (const auto& [step, edit] : edits) {
        edit();
        EXPECT_FALSE(writes_->take().isEmpty()) << step;
        expectNothingPlain(step);
    }
    const std::string edited = board();
    EXPECT_EQ(describe(store_.loadBoard(package_, boardPassword).value()), edited);

    // Locking writes the pending edit first, then empties the board.
    controller_->updateCard({"t2", "Guava again", KanbanCardSystemColor::systemMint}, "TODO");
    const int clears = view_.passwordClears;
    ASSERT_TRUE(controller_->lockSecretContent());
    expectNothingPlain("lock");
    EXPECT_EQ(controller_->displayState(), State::locked);
    EXPECT_TRUE(controller_->board().containers.isEmpty());
    EXPECT_TRUE(view_.lockScreen.isLocked);
    EXPECT_EQ(view_.passwordClears, clears + 1);
    EXPECT_FALSE(controller_->canToggleSecretContent());
    EXPECT_FALSE(controller_->showsAddColumnItem());
    EXPECT_FALSE(watching_->watched.isEmpty());
    writes_->take();
    controller_->addContainer();
    controller_->addCard("TODO");
    controller_->updateCard({"t2", "ignored", std::nullopt}, "TODO");
    controller_->moveContainer("DONE", 0);
    advance(800);
    EXPECT_TRUE(writes_->take().isEmpty());

    // A wrong password is answered on the lock screen; the right one loads.
    controller_->unlock("not it");
    EXPECT_EQ(view_.unlockErrors, QStringList{"Incorrect password. (selected)"});
    EXPECT_TRUE(controller_->isLocked());
    controller_->unlock(boardPassword);
    EXPECT_EQ(view_.unlocks, 1);
    EXPECT_EQ(controller_->displayState(), State::loaded);
    EXPECT_FALSE(view_.lockScreen.isLocked);
    EXPECT_EQ(describe(controller_->board()),
              QString::fromStdString(edited).replace("Guava edit", "Guava again").toStdString());
    EXPECT_TRUE(writes_->take().isEmpty());

    // Turning off asks first; then every document is plain again.
    view_.confirmsTurnOff = false;
    controller_->setSecretContentEnabled(false);
    EXPECT_TRUE(controller_->isSecretContent());
    view_.confirmsTurnOff = true;
    controller_->setSecretContentEnabled(false);
    EXPECT_FALSE(controller_->isSecretContent());
    EXPECT_TRUE(sealedDocuments(boardPassword).empty());
    EXPECT_EQ(readJson(path("boards/TODO/t2.json")),
              json({{"body", "Guava again"}, {"colorName", "systemMint"}}));
    EXPECT_EQ(describe(store_.loadBoard(package_, std::nullopt).value()), board());
    EXPECT_FALSE(controller_->packageChangedOnDisk());
    EXPECT_EQ(view_.alerts.size(), 2);
}

TEST_F(KanbanBoardControllerSecretTest, LockingWaitsForPendingEditsThatCannotBeWritten) {
    setUp(boardPassword);
    controller_->updateCard({"t1", QString(4000, u'x'), std::nullopt}, "TODO");
    {
        const test::FileSizeLimit fullDisk(1000);
        EXPECT_FALSE(controller_->lockSecretContent());
    }
    EXPECT_TRUE(controller_->isSecretContentUnlocked());
    EXPECT_EQ(controller_->displayState(), State::loaded);
    EXPECT_TRUE(controller_->hasPendingCardSaves());
    EXPECT_TRUE(controller_->lockSecretContent());
    EXPECT_FALSE(controller_->hasPendingCardSaves());
}

TEST_F(KanbanBoardControllerSecretTest, ABoardSealedAgainElsewhereLocksAtTheNextReload) {
    setUp(boardPassword);
    const QString header = *view_.lockScreen.contentID;
    controller_->reloadBoard(true);
    EXPECT_TRUE(controller_->isSecretContentUnlocked());

    // Another device turns the board plain and secret again: a new header.
    ASSERT_TRUE(store_.disableSecretContent(package_, boardPassword));
    ASSERT_TRUE(store_.enableSecretContent(package_, boardPassword));
    fileEvent();
    advance(400);
    EXPECT_TRUE(controller_->isLocked());
    EXPECT_EQ(controller_->displayState(), State::locked);
    EXPECT_NE(view_.lockScreen.contentID, header);
    controller_->unlock(boardPassword);
    EXPECT_TRUE(controller_->isSecretContentUnlocked());
}

TEST_F(KanbanBoardControllerSecretTest, ARetryAfterASetUpThatFailedPartWayKeepsOnePassword) {
    // The big card's sealed form cannot be written; the documents before it
    // are sealed by then.
    writeOutside("boards/TODO/big.json", "{\"body\": \"" + QByteArray(3000, 'x') + "\"}");
    {
        const test::FileSizeLimit fullDisk(2500);
        view_.passwordAnswers = {{"first", "first"}, {"second", "second"}};
        controller_->setSecretContentEnabled(true);
    }
    ASSERT_EQ(view_.alerts.size(), 2);
    EXPECT_TRUE(view_.alerts[1].contains("password does not open"));
    EXPECT_EQ(view_.passwordQuestions, 3);
    EXPECT_FALSE(controller_->isSecretContent());
    const auto partial = sealedDocuments("first");
    ASSERT_FALSE(partial.empty());
    for (const auto& [document, opens] : partial) {
        EXPECT_TRUE(opens) << document.toStdString();
    }

    view_.passwordAnswers = {{"first", "first"}};
    controller_->setSecretContentEnabled(true);
    EXPECT_TRUE(controller_->isSecretContentUnlocked());
    const auto sealed = sealedDocuments("first");
    EXPECT_EQ(sealed.size(), std::size_t(KanbanBoardStore::documentFiles(package_).size()));
    for (const auto& [document, opens] : sealed) {
        EXPECT_TRUE(opens) << document.toStdString();
    }
}

// At a termination nobody may be there to answer an alert. A card of a
// secret board that cannot be written goes neither to the host, which would
// keep its text in the clear, nor away: it is kept sealed under the board's
// password in the "Local" source, where the next start lists it.
TEST_F(KanbanBoardControllerSecretTest, ATerminationKeepsACardItCannotWriteSealed) {
    setUp(boardPassword);
    controller_->updateCard({"t1", "Rambutan typed", std::nullopt}, "TODO");
    // A folder where the card's file was: no write can replace it.
    ASSERT_TRUE(QFile::remove(path("boards/TODO/t1.json")));
    ASSERT_TRUE(QDir(package_.toLocalFile()).mkdir("boards/TODO/t1.json"));
    const QDir local(SourceService::localFolderPath());
    const QStringList earlier = local.entryList(QDir::Files);
    const qsizetype alerts = view_.alerts.size();

    EXPECT_TRUE(controller_->flushPendingCardSavesAtTermination().isEmpty());
    EXPECT_EQ(view_.alerts.size(), alerts);
    QStringList copies = local.entryList({"plain card (unsaved *).md"}, QDir::Files);
    copies.removeIf([&](const QString& name) { return earlier.contains(name); });
    ASSERT_EQ(copies.size(), 1);
    QFile copy(local.filePath(copies[0]));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    const QByteArray sealed = copy.readAll();
    EXPECT_TRUE(sealed.startsWith("QuillmarSecretContent:v1:"));
    EXPECT_FALSE(sealed.contains("Rambutan"));
    EXPECT_EQ(store_.secrets().decryptContent(copy.fileName(), boardPassword), "Rambutan typed");
}

} // namespace
} // namespace quillmar
