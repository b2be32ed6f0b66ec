/*
 * Checks the store's secret boards on a copied package, from sealing through editing to turning
 * secrecy off. SetUp records the plain board as text, enable() seals the package, and
 * expectNothingPlain scans the files on disk after a step. Refused calls are checked by comparing
 * snapshots of the package taken before and after. The announcement counter is shared: enable()
 * sets it to zero, and the scan expects it to be zero still, so tests call enable() before the
 * first scan.
 */
#include "KanbanTestSupport.h"
#include "platform/core/NotificationCenter.h"
#include "secret/SecretContentEnvelope.h"
#include "storage/AssistantHistoryMover.h"
#include "storage/Notifications.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSet>

namespace quillmar {
namespace {

using test::describe;
using test::readJson;
using test::snapshotFiles;
using Code = KanbanBoardStoreError::Code;
using json = nlohmann::json;

const QString sealedBoardPassword = QStringLiteral("pässwörd 🔐");
const QString wrongPassword = QStringLiteral("not it");

// Every title and body of the fixture and of the edits below; none may ever
// be found in a file of a secret package.
const QList<QByteArray> plainWords = {"Papaya", "Mango",     "Kiwi",       "Quince",
                                      "Lychee", "Durian",    "Rambutan",   "Feijoa",
                                      "Guava",  "cardOrder", "boardOrder", "body"};

class KanbanSecretBoardTest : public test::KanbanStoreTest {
protected:
    void SetUp() override {
        package_ = copyFixture(QStringLiteral("plain.kanban"));
        // Taken while the package is still plain, as the reference for boards loaded after sealing
        // and after unsealing.
        plainBoard_ = describe(store_.loadBoard(package_, std::nullopt).value());
        NotificationCenter::defaultCenter().addObserver(
            &owner_, QString(notifications::searchableContentChanged),
            [this](const Notification&) { ++announcements_; });
    }

    SecretContentMetadata enable() {
        const auto metadata = store_.enableSecretContent(package_, sealedBoardPassword);
        EXPECT_TRUE(metadata) << metadata.error().description().toStdString();
        // Announcements made up to and including the sealing are not counted; what follows on the
        // secret board must make none.
        announcements_ = 0;
        return metadata.value_or(SecretContentMetadata{});
    }

    // Fails for any file of the package, temporary ones included, that is
    // not sealed or that holds a plain word. The hidden file is no document.
    void expectNothingPlain(const char* step) const {
        SCOPED_TRACE(step);
        // Hidden and system files are listed too, or a temporary file left by a write would escape
        // the scan.
        QDirIterator files(package_.toLocalFile(), QDir::Files | QDir::Hidden | QDir::System,
                           QDirIterator::Subdirectories);
        int count = 0;
        while (files.hasNext()) {
            const QString path = files.next();
            // This one stays plain JSON even on a secret board, so it would fail the checks below.
            if (path.endsWith(QStringLiteral("/.hidden.json"))) {
                continue;
            }
            ++count;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            EXPECT_TRUE(bytes.startsWith("QuillmarSecretContent:v1:")) << path.toStdString();
            for (const QByteArray& word : plainWords) {
                EXPECT_FALSE(bytes.contains(word)) << path.toStdString() << " " << word.data();
            }
        }
        // Guards against a scan that passes because it found no files.
        EXPECT_GT(count, 0);
        EXPECT_EQ(announcements_, 0);
    }

    // Reads a document's metadata without a password. Use it on sealed files only, as it takes the
    // value without checking.
    SecretContentMetadata header(const QString& path) const {
        return SecretContentEnvelope::readSecretPayload(path).value().metadata.value();
    }
    QString headerID(const QString& path) const { return header(path).id; }

    QUrl package_;
    std::string plainBoard_;
    QObject owner_;
    int announcements_ = 0;
};

TEST_F(KanbanSecretBoardTest, EnablingSealsEveryDocumentUnderAHeaderOfItsOwn) {
    const SecretContentMetadata metadata = enable();
    expectNothingPlain("enable");

    const QList<QUrl> documents = KanbanBoardStore::documentFiles(package_);
    EXPECT_EQ(documents.size(), 7);
    EXPECT_EQ(documents.first(), urlIn(package_, "main.json"));
    QSet<QString> ids;
    for (const QUrl& document : documents) {
        ids.insert(headerID(document.toLocalFile()));
    }
    // The set drops duplicates, so equal sizes mean that no two documents share an id.
    EXPECT_EQ(ids.size(), documents.size());
    // The metadata returned for the whole board is that of the root main.json.
    EXPECT_EQ(headerID(pathIn(package_, "main.json")), metadata.id);
    EXPECT_TRUE(folder_
                    .read(QStringLiteral("around-plain.kanban/plain.kanban/boards/DONE/"
                                         ".hidden.json"))
                    .startsWith("{"));

    EXPECT_EQ(describe(store_.loadBoard(package_, sealedBoardPassword).value()), plainBoard_);
}

// Notes which boards had their history removed and ignores moves.
class RecordingHistory final : public AssistantHistoryMover {
public:
    void moveHistory(const QUrl&, const QUrl&) override {}
    void removeHistory(const QUrl& url) override { removed.append(url); }
    QList<QUrl> removed;
};

TEST_F(KanbanSecretBoardTest, EnablingDeletesTheAssistantHistoryOfTheBoard) {
    const auto history = std::make_shared<RecordingHistory>();
    InstalledService<AssistantHistoryMover>::install(history);
    enable();
    // Taken out before the check, so later tests do not reach this recorder.
    InstalledService<AssistantHistoryMover>::install(nullptr);
    EXPECT_TRUE(history->removed.contains(package_));
}

TEST_F(KanbanSecretBoardTest, EnablingAgainSealsOnlyWhatIsStillPlain) {
    const SecretContentMetadata metadata = enable();
    // Written straight to disk, past the store, so it is plain inside a package that is otherwise
    // sealed.
    const QString added =
        folder_.write(QStringLiteral("around-plain.kanban/plain.kanban/boards/DONE/d2.json"),
                      "{\"body\": \"Kiwi\"}");
    const test::FileSnapshot before = snapshotFiles(package_.toLocalFile());

    const auto again = store_.enableSecretContent(package_, sealedBoardPassword);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, metadata);
    const test::FileSnapshot after = snapshotFiles(package_.toLocalFile());
    // Files sealed the first time must keep their exact bytes. Only d2.json may differ, as it goes
    // from plain to sealed, which the scan at the end confirms.
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (!it.key().endsWith(QStringLiteral("d2.json"))) {
            EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
        }
    }
    expectNothingPlain("enable again");
}

TEST_F(KanbanSecretBoardTest,
       EnablingWithAPasswordThatDoesNotOpenTheSealedDocumentsChangesNothing) {
    enable();
    folder_.write(QStringLiteral("around-plain.kanban/plain.kanban/boards/DONE/d2.json"),
                  "{\"body\": \"still plain\"}");
    const test::FileSnapshot before = snapshotFiles(package_.toLocalFile());

    // The package now mixes sealed documents with a plain d2.json. Sealing d2.json under another
    // password would leave a board that no single password opens, so the store must refuse and
    // leave it plain.
    const auto refused = store_.enableSecretContent(package_, wrongPassword);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code(), Code::wrongPassword);
    EXPECT_FALSE(refused.error().description().isEmpty());
    EXPECT_EQ(snapshotFiles(package_.toLocalFile()), before);

    // An empty password is refused with a different error, one that carries a secret-content error
    // instead of the store's own code.
    const auto empty = store_.enableSecretContent(package_, QString());
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().secretContentError(),
              SecretContentError(SecretContentError::Code::passwordRequired));
    EXPECT_EQ(snapshotFiles(package_.toLocalFile()), before);
}

TEST_F(KanbanSecretBoardTest, EnablingFailsBeforeSealingAnythingWhenADocumentIsNotText) {
    // The bytes 0xff and 0xfe cannot occur in UTF-8, so this document does not read as text. The
    // unchanged snapshot shows that the readable documents were not sealed before the failure.
    folder_.write(QStringLiteral("around-plain.kanban/plain.kanban/boards/TODO/binary.json"),
                  QByteArray("\xff\xfe{}", 4));
    const test::FileSnapshot before = snapshotFiles(package_.toLocalFile());
    const auto refused = store_.enableSecretContent(package_, sealedBoardPassword);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().secretContentError(),
              SecretContentError(SecretContentError::Code::unableToReadContent));
    EXPECT_EQ(snapshotFiles(package_.toLocalFile()), before);
}

TEST_F(KanbanSecretBoardTest, EveryWriteToASecretBoardIsSealedInMemory) {
    enable();
    // Loads from disk on each call, while current is a copy in memory that the test must keep in
    // step by hand.
    const auto board = [&] { return store_.loadBoard(package_, sealedBoardPassword).value(); };
    KanbanBoardModel current = board();

    const KanbanContainerModel added{QStringLiteral("NEW"),
                                     QStringLiteral("Rambutan column"),
                                     {{QStringLiteral("n1"), QStringLiteral("Feijoa card text"),
                                       KanbanCardSystemColor::systemYellow}}};
    ASSERT_TRUE(store_.saveContainer(added, package_, sealedBoardPassword));
    expectNothingPlain("new column");
    // Saving the column does not stand in for saving its cards; each card is a document of its
    // own, written by its own call.
    ASSERT_TRUE(store_.writeCard(added.cards[0], added.id, package_, sealedBoardPassword));
    expectNothingPlain("new card");
    // The column's folder exists by now, so the board order names something that is on disk.
    current.containers.append(added);
    ASSERT_TRUE(store_.saveBoardOrder(current, package_, sealedBoardPassword));
    expectNothingPlain("board order");

    KanbanContainerModel renamed = current.containers[0];
    renamed.name = QStringLiteral("Guava column");
    ASSERT_TRUE(store_.saveContainer(renamed, package_, sealedBoardPassword));
    expectNothingPlain("renamed column");

    ASSERT_TRUE(store_.writeCard(
        {QStringLiteral("d1"), QStringLiteral("Lychee edited"), KanbanCardSystemColor::systemGray},
        QStringLiteral("DONE"), package_, sealedBoardPassword));
    expectNothingPlain("edited card");

    // Index 0 puts t1 ahead of n1, the card already in NEW.
    ASSERT_TRUE(store_.moveCardFile(urlIn(package_, "boards/TODO/t1.json"),
                                    urlIn(package_, "boards/NEW/t1.json"), 0, sealedBoardPassword));
    expectNothingPlain("moved card");
    // Source and target are in the same column, so this is a rename: t2 lives on as t9 with its
    // text unchanged.
    ASSERT_TRUE(store_.moveCardFile(urlIn(package_, "boards/TODO/t2.json"),
                                    urlIn(package_, "boards/TODO/t9.json"), std::nullopt,
                                    sealedBoardPassword));
    expectNothingPlain("renamed card");

    // A column named by the order but missing on disk is created by the load.
    current = board();
    // GHOST gets no saveContainer call, only a place in the board order.
    current.containers.append({QStringLiteral("GHOST"), QString(), {}});
    ASSERT_TRUE(store_.saveBoardOrder(current, package_, sealedBoardPassword));
    EXPECT_EQ(describe(board()),
              "TODO 'Guava column': t9 'Kiwi card text' -\n"
              "DONE 'Quince column': d1 'Lychee edited' systemGray\n"
              "NEW 'Rambutan column': t1 'Mango card text' systemGreen, n1 'Feijoa card text' "
              "systemYellow\n"
              "GHOST 'Untitled':\n");
    // Scans again because the load itself has just written a document, which must be sealed like
    // the others.
    expectNothingPlain("created column");
    // New documents get headers of their own: id and salts are not the board's.
    const SecretContentMetadata boardHeader = header(pathIn(package_, "main.json"));
    for (const char* added : {"boards/NEW/n1.json", "boards/NEW/main.json"}) {
        SCOPED_TRACE(added);
        const SecretContentMetadata document = header(pathIn(package_, added));
        EXPECT_NE(document.id, boardHeader.id);
        EXPECT_NE(document.passwordSalt, boardHeader.passwordSalt);
        EXPECT_NE(document.encryptionSalt, boardHeader.encryptionSalt);
        EXPECT_FALSE(document.storesPasswordInKeychain);
    }
    // Two documents within one column do not share a salt either.
    EXPECT_NE(header(pathIn(package_, "boards/NEW/n1.json")).encryptionSalt,
              header(pathIn(package_, "boards/NEW/main.json")).encryptionSalt);
}

TEST_F(KanbanSecretBoardTest, SecretBoardWithoutTheRightPasswordNeitherLoadsNorChanges) {
    enable();
    KanbanBoardModel withGhost = store_.loadBoard(package_, sealedBoardPassword).value();
    // Leaves the order naming a column with no folder. A load with the right password would create
    // it, so a refused load that wrote anything would show up in the final snapshot.
    withGhost.containers.append({QStringLiteral("GHOST"), QString(), {}});
    ASSERT_TRUE(store_.saveBoardOrder(withGhost, package_, sealedBoardPassword));
    const test::FileSnapshot before = snapshotFiles(package_.toLocalFile());

    const auto wrong = store_.loadBoard(package_, wrongPassword);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().secretContentError(),
              SecretContentError(SecretContentError::Code::unableToDecryptContent));
    // No password and a wrong one are told apart: the first gives metadataUnavailable, the second
    // unableToDecryptContent.
    const auto none = store_.loadBoard(package_, std::nullopt);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().secretContentError(),
              SecretContentError(SecretContentError::Code::metadataUnavailable));

    const KanbanCardModel card{QStringLiteral("x1"), QStringLiteral("Feijoa"), std::nullopt};
    // Without a password the card must be refused, not written as plain text into the secret
    // package.
    const auto unsealed = store_.writeCard(card, QStringLiteral("TODO"), package_, std::nullopt);
    ASSERT_FALSE(unsealed);
    EXPECT_EQ(unsealed.error().secretContentError(),
              SecretContentError(SecretContentError::Code::metadataUnavailable));
    // A card sealed under another password could not be opened with the rest of the board, so the
    // write fails even though x1 is a new file.
    const auto misSealed = store_.writeCard(card, QStringLiteral("TODO"), package_, wrongPassword);
    ASSERT_FALSE(misSealed);
    EXPECT_EQ(misSealed.error().code(), Code::wrongPassword);
    const auto overwritten = store_.saveContainer(
        {QStringLiteral("TODO"), QStringLiteral("Guava"), {}}, package_, wrongPassword);
    ASSERT_FALSE(overwritten);
    EXPECT_EQ(overwritten.error().code(), Code::wrongPassword);
    const auto created = store_.saveContainer({QStringLiteral("NEW"), QStringLiteral("Guava"), {}},
                                              package_, wrongPassword);
    ASSERT_FALSE(created);
    // Looks for the folder itself, so not even an empty one may be left by the refused column.
    EXPECT_FALSE(QFileInfo::exists(pathIn(package_, "boards/NEW")));

    EXPECT_EQ(snapshotFiles(package_.toLocalFile()), before);
}

TEST_F(KanbanSecretBoardTest, DisablingWritesThePlainDocumentsBack) {
    const test::FileSnapshot plain = snapshotFiles(package_.toLocalFile());
    enable();
    const test::FileSnapshot sealed = snapshotFiles(package_.toLocalFile());

    const auto refused = store_.disableSecretContent(package_, wrongPassword);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().secretContentError(),
              SecretContentError(SecretContentError::Code::unableToDecryptContent));
    // A wrong password must not leave the board half unsealed.
    EXPECT_EQ(snapshotFiles(package_.toLocalFile()), sealed);

    // Envelopes that are not secret or do not decode are left alone.
    SecretContentMetadata notSecret =
        SecretContentEnvelope::readSecretPayload(pathIn(package_, "main.json"))
            .value()
            .metadata.value();
    // Makes an envelope that is well formed but not marked secret. Together with broken.json,
    // whose payload does not decode, it must neither stop the unsealing nor be rewritten by it.
    notSecret.isSecret = false;
    const QString odd = SecretContentEnvelope::encode({notSecret, QStringLiteral("AAAA")});
    folder_.write(QStringLiteral("around-plain.kanban/plain.kanban/boards/DONE/odd.json"),
                  odd.toUtf8());
    folder_.write(QStringLiteral("around-plain.kanban/plain.kanban/boards/DONE/broken.json"),
                  "QuillmarSecretContent:v1:!!");

    ASSERT_TRUE(store_.disableSecretContent(package_, sealedBoardPassword));
    EXPECT_EQ(folder_.read("around-plain.kanban/plain.kanban/boards/DONE/odd.json"), odd.toUtf8());
    EXPECT_EQ(folder_.read("around-plain.kanban/plain.kanban/boards/DONE/broken.json"),
              "QuillmarSecretContent:v1:!!");
    // The snapshot serves here for its file names. Contents are compared as parsed JSON with the
    // original fixture, so a different layout of the rewritten files does not matter.
    for (auto it = plain.begin(); it != plain.end(); ++it) {
        EXPECT_EQ(readJson(pathIn(package_, it.key())),
                  readJson(test::testDataPath(QStringLiteral("fixtures/plain.kanban/") + it.key())))
            << it.key().toStdString();
    }
    // The board loads without a password and equals the first one, even with odd.json and
    // broken.json still lying in DONE.
    EXPECT_EQ(describe(store_.loadBoard(package_, std::nullopt).value()), plainBoard_);
}

} // namespace
} // namespace quillmar
