/*
 * Runs the board store on real package folders and checks what is left on disk. Most tests copy a
 * fixture or create a package, call the store, and compare the result as a described board, as
 * parsed JSON or as snapshots of file contents. Loading is not read-only: it may complete missing
 * documents, so snapshots are taken before the first load. Failures come back as results with an
 * error code, and the tests check that a refused call leaves the files alone. The last test covers
 * the sorting and cleaning of names that the package layout offers.
 */
#include "KanbanTestSupport.h"
#include "kanban/KanbanPackageLayout.h"
#include "platform/core/NotificationCenter.h"
#include "storage/Notifications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <functional>
#include <sys/stat.h>

namespace quillmar {
namespace {

using test::describe;
using test::readJson;
using test::snapshotFiles;
using Code = KanbanBoardStoreError::Code;
using json = nlohmann::json;

class KanbanBoardStoreTest : public test::KanbanStoreTest {};

// One fixture with the board it must load as and the repairs that loading may make. An empty map
// of writes means that the load must leave every byte as it was, even where the board it shows has
// gaps.
struct RecoveryCase {
    const char* fixture;
    // The text form made by describe(): one line per column with its cards in order. In "x 'only
    // once' -" card x has a body and no colour; "damaged - -" has neither.
    std::string board;
    // The files the load may write, with their JSON; every other file must
    // keep its bytes and nothing may appear elsewhere.
    std::map<std::string, json> writes;
};

TEST_F(KanbanBoardStoreTest, LoadsDamagedAndIncompletePackagesAndRewritesOnlyWhatItMayComplete) {
    // Where no order is stored, names are sorted with numbers compared as numbers and case
    // ignored: a1, B2, B10, and likewise card 2 before card 10. That order is then written back,
    // so it stays fixed for later loads. A column without a usable name is shown as "Untitled".
    const std::vector<RecoveryCase> cases = {
        {"missing-main.kanban", "", {{"main.json", {{"boardOrder", json::array()}}}}},
        {"no-board-order.kanban",
         "a1 'One':\nB2 'Two':\nB10 'Ten':\n",
         {{"main.json", {{"boardOrder", {"a1", "B2", "B10"}}}}}},
        {"messy-order.kanban", "A 'Alpha': x 'only once' -\nB 'Beta':\n", {}},
        {"order-without-folder.kanban",
         "GHOST 'Untitled':\n",
         {{"boards/GHOST/main.json", {{"cardOrder", json::array()}, {"name", "Untitled"}}}}},
        {"incomplete-columns.kanban",
         "N 'Untitled': n1 'in N' -\nS 'Untitled':\nC 'Cards on disk': 2 'two' systemRed, 10 "
         "'ten' -\n",
         {{"boards/N/main.json", {{"cardOrder", {"n1"}}, {"name", "Untitled"}}},
          {"boards/C/main.json", {{"cardOrder", {"2", "10"}}, {"name", "Cards on disk"}}}}},
        {"cards.kanban",
         "A 'Cards': present 'hello / world' systemTeal, newer 'keep me' -, damaged - -, "
         "wrongtype - systemBlue\n",
         {}},
        {"damaged.kanban", "A 'Untitled': a 'survivor' -\nB 'Untitled': b 'also shown' -\n", {}},
        {"hostile.kanban", "ok 'OK': fine 'fine' -\n", {}},
    };
    for (const RecoveryCase& c : cases) {
        SCOPED_TRACE(c.fixture);
        const QUrl package = copyFixture(QString::fromLatin1(c.fixture));
        // The whole folder around the package, so that writes outside it show.
        const QString root = QFileInfo(package.toLocalFile()).path();
        // Must come before loadBoard(), since the load itself may write.
        const test::FileSnapshot before = snapshotFiles(root);

        const auto board = store_.loadBoard(package, std::nullopt);
        ASSERT_TRUE(board) << board.error().description().toStdString();
        EXPECT_EQ(describe(*board), c.board);

        const test::FileSnapshot after = snapshotFiles(root);
        // Snapshot keys start at the folder around the package. Cutting the prefix turns
        // "missing-main.kanban/main.json" into "main.json", the form that the keys of the expected
        // writes have.
        const QString prefix = QString::fromLatin1(c.fixture) + QLatin1Char('/');
        for (auto it = after.begin(); it != after.end(); ++it) {
            const std::string inside = it.key().mid(prefix.size()).toStdString();
            if (c.writes.contains(inside)) {
                EXPECT_EQ(readJson(root + QLatin1Char('/') + it.key()), c.writes.at(inside))
                    << inside;
            } else {
                // A file that was not there before gets an empty default from value(), so an
                // unexpected new file with content fails here too.
                EXPECT_EQ(it.value(), before.value(it.key())) << it.key().toStdString();
            }
        }
        // The loop above sees only files that exist, so a document that was never written would go
        // unnoticed without this check.
        for (const auto& [file, content] : c.writes) {
            EXPECT_TRUE(after.contains(prefix + QString::fromStdString(file))) << file;
        }
        // For the same reason, a file that the load deleted shows up only when walking the older
        // snapshot.
        for (auto it = before.begin(); it != before.end(); ++it) {
            EXPECT_TRUE(after.contains(it.key())) << it.key().toStdString();
        }
        // This also catches entries that are not plain files, such as an empty folder created
        // beside the package.
        EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QString::fromLatin1(c.fixture)});
    }
}

TEST_F(KanbanBoardStoreTest, SpecialAndTrailingJunkDocumentsLoadAsDamagedAndStayInPlace) {
    const QUrl package = copyFixture("cards.kanban");
    // Puts a FIFO in the place of a document. The old file has to go first because mkfifo() fails
    // on an existing path. A failed ASSERT in here leaves only the lambda, not the test.
    const auto makeFifo = [&](const QString& relativePath) {
        const QString path = pathIn(package, relativePath);
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    };
    // A FIFO would hold the loading thread in open(). (A link to a device
    // leads out of the package and is refused as such.)
    makeFifo("main.json");
    makeFifo("boards/A/present.json");
    // The length is given because a plain C string would end at the first NUL. The 25 bytes are 19
    // of valid JSON, the NUL, 4 of "junk" and the literal's own closing NUL. A reader that stopped
    // at the first NUL would take the document for a good one.
    const QByteArray junk("{\"body\": \"keep me\"}\0junk", 25);
    QFile newer(pathIn(package, "boards/A/newer.json"));
    ASSERT_TRUE(newer.open(QIODevice::WriteOnly | QIODevice::Truncate));
    newer.write(junk);
    // Closing flushes the buffered bytes, so the store reads the full junk document. The same
    // QFile is opened again below.
    newer.close();

    const auto board = store_.loadBoard(package, std::nullopt);
    ASSERT_TRUE(board) << board.error().description().toStdString();
    // The board's own order document is unreadable here, yet column A is still found. The
    // documents replaced above lose their body but keep their place, and "wrongtype" still shows
    // the colour that could be read.
    EXPECT_EQ(describe(*board),
              "A 'Cards': present - -, newer - -, damaged - -, wrongtype - systemBlue\n");

    // Writing a new file and renaming it over the path would succeed and destroy the FIFO, so the
    // save has to fail instead.
    EXPECT_FALSE(store_.saveBoardOrder(*board, package, std::nullopt));
    for (const char* fifo : {"main.json", "boards/A/present.json"}) {
        struct stat status {};
        // lstat() looks at the entry without opening it. Opening the FIFO to inspect it could
        // block the test.
        ASSERT_EQ(::lstat(QFile::encodeName(pathIn(package, fifo)).constData(), &status), 0);
        EXPECT_TRUE(S_ISFIFO(status.st_mode)) << fifo;
    }
    ASSERT_TRUE(newer.open(QIODevice::ReadOnly));
    EXPECT_EQ(newer.readAll(), junk);
}

TEST_F(KanbanBoardStoreTest, CreatesAnEmptyPackageOnlyWhereNothingIsYet) {
    const QUrl package = QUrl::fromLocalFile(folder_.filePath("New.kanban"));
    ASSERT_TRUE(store_.createPackage(package));
    EXPECT_TRUE(QFileInfo(folder_.filePath("New.kanban/boards")).isDir());
    EXPECT_TRUE(QDir(folder_.filePath("New.kanban/boards")).isEmpty());
    EXPECT_EQ(readJson(folder_.filePath("New.kanban/main.json")),
              json({{"boardOrder", json::array()}}));
    // A board without columns is described as an empty string.
    EXPECT_EQ(describe(store_.loadBoard(package, std::nullopt).value()), "");

    // Creating over an existing package is an error rather than a reset, so a second call cannot
    // empty a board that is already in use.
    const auto again = store_.createPackage(package);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code(), Code::file);
    const auto orphan =
        store_.createPackage(QUrl::fromLocalFile(folder_.filePath("missing/Orphan.kanban")));
    ASSERT_FALSE(orphan);
    // The missing parent folder is not created on the way to the failure.
    EXPECT_FALSE(QFileInfo::exists(folder_.filePath("missing")));
}

TEST_F(KanbanBoardStoreTest, WritesSortedPrettyDocumentsWithoutNulls) {
    const QUrl package = QUrl::fromLocalFile(folder_.filePath("W.kanban"));
    ASSERT_TRUE(store_.createPackage(package));
    // The first card has a slash, quotes and a character outside the basic Unicode plane to test
    // escaping. The second has neither body nor colour, to test how absent values are stored.
    const KanbanContainerModel column{QStringLiteral("K"),
                                      QStringLiteral("To do"),
                                      {{QStringLiteral("C1"), QStringLiteral("a/b \"quoted\" 🍞"),
                                        KanbanCardSystemColor::systemPurple},
                                       {QStringLiteral("C2"), std::nullopt, std::nullopt}}};
    // The package starts with an empty "boards" folder, so these saves must also create the folder
    // for K. Each call stores one level: the list of columns, then the column's name and card
    // order, then the cards themselves.
    ASSERT_TRUE(store_.saveBoardOrder(KanbanBoardModel{{column}}, package, std::nullopt));
    ASSERT_TRUE(store_.saveContainer(column, package, std::nullopt));
    for (const KanbanCardModel& card : column.cards) {
        ASSERT_TRUE(store_.writeCard(card, column.id, package, std::nullopt));
    }

    const QByteArray container = folder_.read("W.kanban/boards/K/main.json");
    // Key order is checked by position in the raw text, because comparing parsed JSON objects
    // would not show it.
    EXPECT_LT(container.indexOf("cardOrder"), container.indexOf("\"name\""));
    EXPECT_TRUE(container.contains('\n'));
    const QByteArray card = folder_.read("W.kanban/boards/K/C1.json");
    EXPECT_LT(card.indexOf("body"), card.indexOf("colorName"));
    // Absent optionals leave their keys out, so an empty card is {} and holds no null values.
    EXPECT_EQ(readJson(folder_.filePath("W.kanban/boards/K/C2.json")), json::object());
    EXPECT_EQ(readJson(folder_.filePath("W.kanban/main.json")), json({{"boardOrder", {"K"}}}));
    EXPECT_EQ(store_.loadBoard(package, std::nullopt).value(), KanbanBoardModel{{column}});
    // Only the documents: no temporary files stay behind.
    EXPECT_EQ(QDir(folder_.filePath("W.kanban/boards/K")).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"C1.json", "C2.json", "main.json"}));
}

TEST_F(KanbanBoardStoreTest, AnnouncesEveryPlainWriteWithTheFileURL) {
    const QUrl package = copyFixture(QStringLiteral("move.kanban"));
    QObject owner;
    QList<QUrl> announced;
    NotificationCenter::defaultCenter().addObserver(
        &owner, QString(notifications::searchableContentChanged),
        [&](const Notification& n) { announced.append(n.object.toUrl()); });
    ASSERT_TRUE(store_.writeCard({QStringLiteral("a2"), QStringLiteral("edited"), std::nullopt},
                                 QStringLiteral("A"), package, std::nullopt));
    ASSERT_TRUE(store_.saveContainer({QStringLiteral("B"), QStringLiteral("Renamed"), {}}, package,
                                     std::nullopt));
    // Comparing the full list checks the order and also rules out a second announcement for the
    // same write. Saving a column announces its "main.json", not its folder.
    EXPECT_EQ(announced, (QList<QUrl>{urlIn(package, "boards/A/a2.json"),
                                      urlIn(package, "boards/B/main.json")}));
}

TEST_F(KanbanBoardStoreTest, DeletesCardsAndColumnsAndIgnoresMissingOnes) {
    const QUrl package = copyFixture(QStringLiteral("move.kanban"));
    ASSERT_TRUE(store_.deleteCardFile(QStringLiteral("a1"), QStringLiteral("A"), package));
    EXPECT_FALSE(QFileInfo::exists(pathIn(package, "boards/A/a1.json")));
    // Deleting what is not there counts as success, even when the column itself is missing, so a
    // caller can repeat a delete without handling a special error.
    EXPECT_TRUE(store_.deleteCardFile(QStringLiteral("zz"), QStringLiteral("A"), package));
    EXPECT_TRUE(store_.deleteCardFile(QStringLiteral("zz"), QStringLiteral("NOPE"), package));
    // The order lists are the caller's to save.
    EXPECT_EQ(readJson(pathIn(package, "boards/A/main.json"))["cardOrder"][0], "a1");

    ASSERT_TRUE(store_.deleteContainer(QStringLiteral("B"), package));
    EXPECT_FALSE(QFileInfo::exists(pathIn(package, "boards/B")));
    EXPECT_TRUE(store_.deleteContainer(QStringLiteral("B"), package));
    // The deleted column is still listed, since deleteContainer() does not touch the board order.
    EXPECT_EQ(readJson(pathIn(package, "main.json")), json({{"boardOrder", {"A", "B"}}}));
}

TEST_F(KanbanBoardStoreTest, DeletingALinkedColumnRemovesOnlyTheLink) {
    const QUrl package = copyFixture(QStringLiteral("move.kanban"));
    const QString outside = folder_.write("outside/keep.json", "{\"body\": \"mine\"}");
    ASSERT_TRUE(QFile::link(QFileInfo(outside).path(), pathIn(package, "boards/L")));
    ASSERT_TRUE(store_.deleteContainer(QStringLiteral("L"), package));
    // isSymLink() looks at the link itself. exists() would follow it and could not tell a removed
    // link from one whose target is gone.
    EXPECT_FALSE(QFileInfo(pathIn(package, "boards/L")).isSymLink());
    // A recursive delete that followed the link would have taken this file with it.
    EXPECT_EQ(folder_.read("outside/keep.json"), "{\"body\": \"mine\"}");
}

TEST_F(KanbanBoardStoreTest, HostileIdentifiersNeverReachOutsideThePackage) {
    const QUrl package = copyFixture(QStringLiteral("move.kanban"));
    folder_.write("around-move.kanban/victim.json", "victim");
    folder_.write("around-move.kanban/x/main.json", "victim");
    const QString root = folder_.path();
    // Covers the whole folder around the package, so a change to the files placed beside it shows
    // up in the final comparison.
    const test::FileSnapshot before = snapshotFiles(root);

    // Parent steps, both kinds of slash, dot names, the empty name and an embedded NUL. The NUL
    // matters because C file functions end a path there, so "a", NUL, "b" would name the file "a".
    const QStringList hostile = {QStringLiteral("../x"),
                                 QStringLiteral("a/b"),
                                 QStringLiteral(".."),
                                 QStringLiteral("."),
                                 QStringLiteral(""),
                                 QStringLiteral(".hidden"),
                                 QStringLiteral("a\\b"),
                                 QString(QStringLiteral("a%1b")).arg(QChar(0)),
                                 QStringLiteral("../../victim")};
    for (const QString& id : hostile) {
        SCOPED_TRACE(id.toStdString());
        // Generic, so it takes whatever result type a call returns. A failed ASSERT leaves only
        // this lambda, so the remaining calls are still tried for the same identifier.
        const auto expectInvalid = [](const auto& result) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().code(), Code::invalidIdentifier);
        };
        // Each name is tried both as a column and as a card, since either one becomes part of a
        // path.
        expectInvalid(store_.saveContainer({id, QStringLiteral("x"), {}}, package, std::nullopt));
        expectInvalid(store_.writeCard({QStringLiteral("c"), QStringLiteral("x"), std::nullopt}, id,
                                       package, std::nullopt));
        expectInvalid(store_.writeCard({id, QStringLiteral("x"), std::nullopt}, QStringLiteral("A"),
                                       package, std::nullopt));
        expectInvalid(store_.deleteCardFile(id, QStringLiteral("A"), package));
        expectInvalid(store_.deleteCardFile(QStringLiteral("a1"), id, package));
        expectInvalid(store_.deleteContainer(id, package));
    }
    // "main" as a card would be the column's own document.
    EXPECT_FALSE(store_.writeCard({QStringLiteral("main"), QStringLiteral("x"), std::nullopt},
                                  QStringLiteral("A"), package, std::nullopt));
    EXPECT_FALSE(store_.deleteCardFile(QStringLiteral("main"), QStringLiteral("A"), package));
    EXPECT_EQ(snapshotFiles(root), before);
}

// Each case links one item of the package to a folder beside it; the store
// must neither read, write nor remove anything there.
TEST_F(KanbanBoardStoreTest, LinksLeadingOutOfThePackageAreRefused) {
    // A way to make part of the package lead outside, with the column and card through which the
    // store is then called.
    struct LinkCase {
        const char* name;
        // Makes the link in the package; returns the column and card that
        // the writes and the delete aim at through it.
        std::function<std::pair<QString, QString>(const QUrl&, const QString& outside)> link;
        // The whole column leads out, not just the card.
        bool columnLeadsOut = true;
    };
    // Moves a real item out and leaves a link at its old path, so the path still resolves to the
    // same content. The target's parent folder is made first because rename() does not create it.
    const auto moveAside = [](const QString& from, const QString& to) {
        QDir().mkpath(QFileInfo(to).path());
        EXPECT_TRUE(QDir().rename(from, to));
        EXPECT_TRUE(QFile::link(to, from));
    };
    const std::vector<LinkCase> cases = {
        {"column folder",
         [&](const QUrl& package, const QString& outside) {
             // Without "name", loading would complete the document and write it back.
             folder_.write(QDir(folder_.path()).relativeFilePath(outside) + "/col/main.json",
                           R"({"cardOrder": ["x"]})");
             folder_.write(QDir(folder_.path()).relativeFilePath(outside) + "/col/x.json",
                           R"({"body": "outside"})");
             EXPECT_TRUE(QFile::link(outside + "/col", pathIn(package, "boards/L")));
             // The order has to name L, so that the load is certain to meet the linked column.
             folder_.write(QDir(folder_.path()).relativeFilePath(pathIn(package, "main.json")),
                           R"({"boardOrder": ["A", "L"]})");
             return std::pair(QStringLiteral("L"), QStringLiteral("x"));
         }},
        {"boards folder",
         [&](const QUrl& package, const QString& outside) {
             // Here the columns are ordinary folders, but every path to them passes through the
             // link, so checking only the last part of a path would not be enough.
             moveAside(pathIn(package, "boards"), outside + "/boards");
             return std::pair(QStringLiteral("A"), QStringLiteral("a1"));
         }},
        {"card file",
         [&](const QUrl& package, const QString& outside) {
             // Column A itself stays inside the package. Other writes to it remain legitimate,
             // hence the false below, which skips the column checks.
             moveAside(pathIn(package, "boards/A/a1.json"), outside + "/a1.json");
             return std::pair(QStringLiteral("A"), QStringLiteral("a1"));
         },
         false},
    };
    for (const LinkCase& linkCase : cases) {
        SCOPED_TRACE(linkCase.name);
        const QUrl package = copyFixture(QStringLiteral("move.kanban"));
        const QString outside = QFileInfo(package.toLocalFile()).path() + "/outside";
        const auto [column, card] = linkCase.link(package, outside);
        // Taken after the link is made, because the case itself puts the files into the outside
        // folder.
        const test::FileSnapshot before = snapshotFiles(outside);
        // Two empty snapshots would be equal and prove nothing.
        ASSERT_FALSE(before.isEmpty());
        const auto expectRefused = [](const auto& result) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().code(), Code::outsidePackage);
            EXPECT_TRUE(result.error().description().contains(QStringLiteral("symbolic link")));
        };

        // The load fails as a whole, even when just one card leads out; it does not return a board
        // with that card left out.
        expectRefused(store_.loadBoard(package, std::nullopt));
        expectRefused(store_.writeCard({card, QStringLiteral("new text"), std::nullopt}, column,
                                       package, std::nullopt));
        if (linkCase.columnLeadsOut) {
            // "fresh" does not exist yet and so is no link itself. The refusal has to come from
            // the folder it would be created in.
            expectRefused(
                store_.writeCard({QStringLiteral("fresh"), QStringLiteral("new"), std::nullopt},
                                 column, package, std::nullopt));
            expectRefused(store_.saveContainer({column, QStringLiteral("renamed"), {}}, package,
                                               std::nullopt));
        }
        // Unlike deleteContainer() on a linked column, deleting a card through a link is refused
        // and does not remove the link.
        expectRefused(store_.deleteCardFile(card, column, package));
        // The list of documents must leave out whatever resolves to a place outside, so that
        // callers working through it stay within the package.
        for (const QUrl& document : KanbanBoardStore::documentFiles(package)) {
            EXPECT_TRUE(KanbanPackageLayout(package).resolvesInside(document.toLocalFile()))
                << document.toLocalFile().toStdString();
        }
        // This has to succeed in spite of the link, with the outside files keeping their bytes.
        ASSERT_TRUE(store_.enableSecretContent(package, QStringLiteral("pw")));
        EXPECT_EQ(snapshotFiles(outside), before);
        // The next case starts from a fresh copy.
        ASSERT_TRUE(QDir(QFileInfo(package.toLocalFile()).path()).removeRecursively());
    }
}

TEST_F(KanbanBoardStoreTest, LinksWithinThePackageAreFollowed) {
    const QUrl package = copyFixture(QStringLiteral("move.kanban"));
    // L is a second name for the folder C of the same package, so its resolved path stays inside.
    ASSERT_TRUE(QFile::link(pathIn(package, "boards/C"), pathIn(package, "boards/L")));
    folder_.write(QDir(folder_.path()).relativeFilePath(pathIn(package, "main.json")),
                  R"({"boardOrder": ["L"]})");
    ASSERT_TRUE(store_.writeCard({QStringLiteral("n"), QStringLiteral("via link"), std::nullopt},
                                 QStringLiteral("L"), package, std::nullopt));
    // The card passed here has no body, yet the load below still shows 'via link': saving a column
    // stores the order of its cards, not their content.
    ASSERT_TRUE(store_.saveContainer(
        {QStringLiteral("L"), QStringLiteral("Linked"), {{QStringLiteral("n"), {}, {}}}}, package,
        std::nullopt));
    EXPECT_EQ(describe(store_.loadBoard(package, std::nullopt).value()),
              "L 'Linked': n 'via link' -\n");
    EXPECT_EQ(readJson(pathIn(package, "boards/C/n.json")), json({{"body", "via link"}}));
}

TEST(KanbanPackageLayoutTest, OrdersNamesAsAFileBrowserAndNormalizesOrderLists) {
    // Case is ignored and digit runs count as numbers, so "Item2" falls between "item1" and
    // "item10".
    QStringList names = {"/p/item10", "/p/Item2", "/p/item1", "/p/b", "/p/A"};
    KanbanPackageLayout::sortByFileName(names);
    EXPECT_EQ(names, (QStringList{"/p/A", "/p/b", "/p/item1", "/p/Item2", "/p/item10"}));

    // Entries are trimmed first, which makes " A" and "A" duplicates, and the first one stays. The
    // two spellings of "café", one with a combining accent, count as the same name. Blank entries,
    // ".." and "x/y" are dropped because they cannot name an item.
    EXPECT_EQ(KanbanPackageLayout::normalizedOrder(
                  {" A", "A", "", "  ", "B\n", "caf\u00e9", "cafe\u0301", "..", "x/y"}),
              (QStringList{"A", "B", "caf\u00e9"}));
}

} // namespace
} // namespace quillmar
