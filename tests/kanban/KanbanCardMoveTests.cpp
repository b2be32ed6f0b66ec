/*
 * Moves card files within and between columns of a copied package and checks the board, the
 * returned locations and the files. A move is given by two file URLs and an optional index; it
 * covers reordering, changing column and renaming in one call. Refused moves return an error code,
 * and snapshots taken beforehand show that nothing on disk changed. The last test covers how a
 * card's path is split into package, column and card, which also decides which paths are valid.
 */
#include "KanbanTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quillmar {
namespace {

using test::describe;
using test::readJson;
using test::snapshotFiles;
using Code = KanbanBoardStoreError::Code;
using json = nlohmann::json;

class KanbanCardMoveTest : public test::KanbanStoreTest {
protected:
    // Each test gets its own copy, so moves in one test do not affect another.
    void SetUp() override { package_ = copyFixture(QStringLiteral("move.kanban")); }

    // Only builds a URL; the file need not exist and the path may be invalid, which the refusal
    // tests rely on.
    QUrl card(const QString& relative) const { return urlIn(package_, "boards/" + relative); }
    // Loads from disk, so it shows what the move stored rather than what it returned.
    std::string board() const { return describe(store_.loadBoard(package_, std::nullopt).value()); }

    QUrl package_;
};

struct MoveCase {
    const char* from;
    const char* to;
    // The position is counted after the card has been taken out: moving a1 to 2 in a1, a2, a3
    // leaves a2, a3 and gives a2, a3, a1. No index means the end.
    std::optional<qsizetype> index;
    std::string board;
};

TEST_F(KanbanCardMoveTest, MovesWithinAndBetweenColumnsAndRenames) {
    const std::string untouchedB = "B 'Column B': b1 'first of B' -, b2 'second of B' -, b3 "
                                   "'third of B' -\n";
    // An index out of range is pulled to the nearest end: 100 puts the card after b3, and -5 puts
    // it before b1. A rename without an index also goes to the end and does not keep the old
    // place.
    const std::vector<MoveCase> cases = {
        {"A/a3.json", "A/a3.json", 0,
         "A 'Column A': a3 - systemBlue, a1 'first of A' systemRed, a2 'second of A' -\n" +
             untouchedB},
        {"A/a1.json", "A/a1.json", 2,
         "A 'Column A': a2 'second of A' -, a3 - systemBlue, a1 'first of A' systemRed\n" +
             untouchedB},
        {"A/a1.json", "B/a1.json", std::nullopt,
         "A 'Column A': a2 'second of A' -, a3 - systemBlue\nB 'Column B': b1 'first of B' -, b2 "
         "'second of B' -, b3 'third of B' -, a1 'first of A' systemRed\n"},
        {"A/a1.json", "B/a1.json", 100,
         "A 'Column A': a2 'second of A' -, a3 - systemBlue\nB 'Column B': b1 'first of B' -, b2 "
         "'second of B' -, b3 'third of B' -, a1 'first of A' systemRed\n"},
        {"A/a1.json", "B/a1.json", -5,
         "A 'Column A': a2 'second of A' -, a3 - systemBlue\nB 'Column B': a1 'first of A' "
         "systemRed, b1 'first of B' -, b2 'second of B' -, b3 'third of B' -\n"},
        {"A/a1.json", "B/x9.json", 1,
         "A 'Column A': a2 'second of A' -, a3 - systemBlue\nB 'Column B': b1 'first of B' -, x9 "
         "'first of A' systemRed, b2 'second of B' -, b3 'third of B' -\n"},
        {"A/a1.json", "A/d1.json", std::nullopt,
         "A 'Column A': a2 'second of A' -, a3 - systemBlue, d1 'first of A' systemRed\n" +
             untouchedB},
        {"A/a1.json", "A/d1.json", 0,
         "A 'Column A': d1 'first of A' systemRed, a2 'second of A' -, a3 - systemBlue\n" +
             untouchedB},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        // SetUp() or the previous case has left a package here, so it is removed and copied
        // afresh.
        QDir(folder_.filePath("around-move.kanban")).removeRecursively();
        package_ = copyFixture(QStringLiteral("move.kanban"));
        const QUrl from = card(QString::fromLatin1(c.from));
        const QUrl to = card(QString::fromLatin1(c.to));

        const auto moved = store_.moveCardFile(from, to, c.index, std::nullopt);
        ASSERT_TRUE(moved) << moved.error().description().toStdString();
        EXPECT_EQ(board(), c.board);
        EXPECT_EQ(moved->sourceURL, from);
        EXPECT_EQ(moved->destinationURL, to);
        EXPECT_EQ(moved->boardURL, package_);
        // Cuts "A/a1.json" at the slash to get "A"; below, "B/x9.json" gives the card "x9".
        EXPECT_EQ(moved->sourceContainerID, QString::fromLatin1(c.from).section('/', 0, 0));
        EXPECT_EQ(moved->destinationCardID,
                  QFileInfo(QString::fromLatin1(c.to)).completeBaseName());
        EXPECT_TRUE(QFileInfo::exists(to.toLocalFile()));
        // The old file must be gone after a real move, but in a reorder both paths are the same
        // file. Deleting the source then would lose the card.
        EXPECT_EQ(QFileInfo::exists(from.toLocalFile()), from == to);
        // Cards outside the orders stay where they are.
        EXPECT_TRUE(QFileInfo::exists(pathIn(package_, "boards/A/stray.json")));
    }
}

TEST_F(KanbanCardMoveTest, MovingOntoItsOwnPathWithoutIndexChangesNothing) {
    const test::FileSnapshot before = snapshotFiles(package_.toLocalFile());
    // Without an index this is not a move to the end: a2 stays in the middle and no file is
    // rewritten. The result is still filled in as for any other move.
    const auto moved =
        store_.moveCardFile(card("A/a2.json"), card("A/a2.json"), std::nullopt, std::nullopt);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->sourceCardID, QStringLiteral("a2"));
    EXPECT_EQ(moved->destinationContainerID, QStringLiteral("A"));
    EXPECT_EQ(snapshotFiles(package_.toLocalFile()), before);
}

TEST_F(KanbanCardMoveTest, RefusedMovesChangeNothing) {
    const QUrl other = copyFixture(QStringLiteral("cards.kanban"));
    struct Refusal {
        QUrl from;
        QUrl to;
        Code code;
    };
    // A card must be listed in its column to be moved: "stray.json" is on disk but in no order
    // list, so it counts as missing. Another package is reported as a cross-board move even where
    // the target file exists, so that check comes before the one for an existing destination.
    // "main.JSON" is reserved just like "main.json", whatever the case of the extension.
    const std::vector<Refusal> refusals = {
        {card("A/a1.json"), card("B/b1.json"), Code::destinationExists},
        {card("A/stray.json"), card("B/stray.json"), Code::missingSourceCard},
        {card("A/nothere.json"), card("B/x.json"), Code::missingSourceCard},
        {card("A/a1.json"), card("C/a1.json"), Code::missingDestinationContainer},
        {card("A/a1.json"), card("NOPE/a1.json"), Code::missingDestinationContainer},
        {card("A/a1.json"), urlIn(other, "boards/A/a1.json"), Code::crossBoardMove},
        {card("A/a1.json"), urlIn(other, "boards/A/present.json"), Code::crossBoardMove},
        {card("A/a1.json"), card("B/a1.txt"), Code::invalidCardPath},
        {card("A/a1.json"), card("B/main.json"), Code::invalidCardPath},
        {card("A/a1.json"), urlIn(package_, "main.json"), Code::invalidCardPath},
        {card("A/a1.json"), card("a1.json"), Code::invalidCardPath},
        {card("A/a1.json"), card("B/deeper/a1.json"), Code::invalidCardPath},
        {card("A/a1.json"), card("A/../../../escape.json"), Code::invalidCardPath},
        {card("A/a1.json"), card("B/..json"), Code::invalidCardPath},
        {card("A/a1.json"), card("B/main.JSON"), Code::invalidCardPath},
        {card("A/a1.json"), card(".hidden/a1.json"), Code::invalidCardPath},
    };
    // This folder holds both packages, so a change to the other board would show as well.
    const QString root = folder_.path();
    const test::FileSnapshot before = snapshotFiles(root);
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.to.toLocalFile().toStdString());
        const auto moved = store_.moveCardFile(r.from, r.to, 0, std::nullopt);
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().code(), r.code);
    }
    EXPECT_EQ(snapshotFiles(root), before);
}

TEST_F(KanbanCardMoveTest, ExistingDestinationIsRefusedBeforeTheBoardIsLoaded) {
    // Loading would create the missing "main.json".
    ASSERT_TRUE(QFile::remove(pathIn(package_, "main.json")));
    const auto moved =
        store_.moveCardFile(card("A/a1.json"), card("B/b1.json"), std::nullopt, std::nullopt);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().code(), Code::destinationExists);
    EXPECT_FALSE(QFileInfo::exists(pathIn(package_, "main.json")));
}

TEST_F(KanbanCardMoveTest, CardsThatDoNotDecodeAreNeitherRewrittenNorDeleted) {
    const QUrl package = copyFixture(QStringLiteral("cards.kanban"));
    const test::FileSnapshot before = snapshotFiles(package.toLocalFile());
    for (const char* name : {"newer", "damaged", "wrongtype"}) {
        SCOPED_TRACE(name);
        const QString file = QStringLiteral("boards/A/%1.json").arg(QLatin1StringView(name));
        // Tries a reorder in place and a rename. These cards do appear on the board, and "newer"
        // even shows its body, but writing back only what was understood could lose the rest of
        // the document.
        for (const QUrl& to : {urlIn(package, file), urlIn(package, "boards/A/renamed.json")}) {
            const auto moved = store_.moveCardFile(urlIn(package, file), to, 0, std::nullopt);
            ASSERT_FALSE(moved);
            EXPECT_EQ(moved.error().code(), Code::unreadableSourceCard);
        }
    }
    EXPECT_EQ(snapshotFiles(package.toLocalFile()), before);
}

TEST_F(KanbanCardMoveTest, AFailedCardWriteChangesNothingElse) {
    const test::FileSnapshot before = snapshotFiles(package_.toLocalFile());
    // A file name longer than the file system takes: the new card cannot be written.
    const QString tooLong = QString(251, QLatin1Char('x'));
    const auto moved = store_.moveCardFile(card("A/a1.json"), card("B/" + tooLong + ".json"),
                                           std::nullopt, std::nullopt);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().code(), Code::file);
    // The source card and both order lists are untouched, so the new card has to be written before
    // any of them change.
    EXPECT_EQ(snapshotFiles(package_.toLocalFile()), before);
}

TEST_F(KanbanCardMoveTest, FindsTheNearestExistingPackageOfACardPath) {
    // The "." step is removed and the extension is matched in any case, but its spelling is kept
    // in the returned URL.
    const auto location = KanbanBoardStore::cardFileLocation(card("A/./Card.JSON"));
    ASSERT_TRUE(location);
    EXPECT_EQ(*location, (KanbanCardFileLocation{package_, QStringLiteral("A"),
                                                 QStringLiteral("Card"), card("A/Card.JSON")}));

    // Two packages enclose this card. The one nearest to the file wins, and its extension is
    // recognised in spite of the capital K.
    folder_.write("Outer.kanban/boards/K/Inner.Kanban/boards/X/c.json", "{}");
    const auto nested = KanbanBoardStore::cardFileLocation(QUrl::fromLocalFile(
        folder_.filePath("Outer.kanban/boards/K/Inner.Kanban/boards/X/c.json")));
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->boardURL,
              QUrl::fromLocalFile(folder_.filePath("Outer.kanban/boards/K/Inner.Kanban")));
    EXPECT_EQ(nested->containerID, QStringLiteral("X"));

    // The path has the right shape, but the package folder must exist.
    EXPECT_FALSE(KanbanBoardStore::cardFileLocation(
        QUrl::fromLocalFile(folder_.filePath("Absent.kanban/boards/A/c.json"))));
    EXPECT_FALSE(KanbanBoardStore::cardFileLocation(card("A/a1.txt")));
    // Not a local file, so it is refused although its path looks like that of a card.
    EXPECT_FALSE(KanbanBoardStore::cardFileLocation(
        QUrl(QStringLiteral("https://x/a.kanban/boards/A/c.json"))));
}

} // namespace
} // namespace quillmar
