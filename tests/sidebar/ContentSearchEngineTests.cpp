/*
 * Checks whole searches from the query to the snapshots that reach the caller. The first tests run
 * searchAllRoots directly on the test thread over real files in a temporary folder, and read the
 * limits, order and flags from the collected snapshots. One test in between passes handmade
 * results straight to orderedResults and touches no files. The last group goes through
 * NoteSearchSession, where the search runs on another thread and its snapshots wait until the main
 * thread's event loop runs. Those tests use semaphores to fix the moment of a cancel, a restart or
 * a release, then run one more search to prove that nothing late arrives.
 */
#include "sidebar/ContentSearchEngine.h"
#include "sidebar/NoteSearchSession.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

using NoteContentSearch::searchAllRoots;
using test::TemporaryFolder;

// Dereferences the result of make without a check, so the text and options must be ones that make
// accepts. An invalid pattern such as "(" still counts as accepted: it gives a query that finds
// nothing.
NoteSearchQuery queryFor(const QString& text, NoteSearchOptions options = {}) {
    return *NoteSearchQuery::make(text, options);
}

// Leaves access unset. The session tests fill it in themselves when they need to hold up or
// observe the work on a root.
NoteSearchRoot rootAt(const QString& id, const QString& path) {
    return NoteSearchRoot{id, QUrl::fromLocalFile(path)};
}

// Runs a whole search on this thread and keeps every snapshot it posts.
std::vector<NoteSearchSnapshot> search(const NoteSearchQuery& query,
                                       const std::vector<NoteSearchRoot>& roots) {
    std::vector<NoteSearchSnapshot> snapshots;
    // An hour can't run out during a test, so the number of snapshots doesn't depend on how fast
    // the machine is.
    searchAllRoots(query, roots, NoteSearchCancellation(), std::chrono::hours(1),
                   [&](NoteSearchSnapshot snapshot) { snapshots.push_back(std::move(snapshot)); });
    return snapshots;
}

QByteArray repeated(const QByteArray& text, int count) {
    return text.repeated(count);
}

// The file holds 3,000 matches at the even offsets 0, 2, 4 and so on. The thousandth has index 999
// and so starts at 2 * 999 = 1,998, which shows that the first thousand are kept, in order.
// Reaching this cap for one item doesn't set limitHit, which is about the total of the whole
// search.
TEST(ContentSearchEngineTest, KeepsAtMostOneThousandMatchesPerItem) {
    TemporaryFolder folder;
    folder.write(u"many.md"_qs, repeated("x ", 3'000));
    const auto snapshots = search(queryFor(u"x"_qs), {rootAt(u"a"_qs, folder.path())});
    ASSERT_FALSE(snapshots.empty());
    const NoteSearchSnapshot& final = snapshots.back();
    ASSERT_EQ(final.results.size(), 1u);
    EXPECT_EQ(final.results[0].matches.size(), 1'000u);
    EXPECT_EQ(final.results[0].matches.back().range, Range(1'998, 1));
    EXPECT_FALSE(final.limitHit);
}

// Ten files of 1,000 matches reach the total limit exactly without tripping the cap for one item.
// The steps build on each other in the same folder: first 10,000 matches, then one more in b.md,
// then a further file and a second root that must both stay out of the results.
TEST(ContentSearchEngineTest, StopsAtTenThousandMatchesInAll) {
    TemporaryFolder folder;
    for (int file = 0; file < 10; ++file) {
        folder.write(QStringLiteral("a%1.md").arg(file), repeated("x\n", 1'000));
    }
    const NoteSearchRoot root = rootAt(u"a"_qs, folder.path());
    {
        const auto snapshots = search(queryFor(u"x"_qs), {root});
        EXPECT_TRUE(snapshots.back().isComplete);
        EXPECT_FALSE(snapshots.back().limitHit) << "exactly 10,000 is not truncated";
        EXPECT_EQ(snapshots.back().totalMatchCount(), 10'000);
    }
    folder.write(u"b.md"_qs, "x");
    {
        const auto snapshots = search(queryFor(u"x"_qs), {root});
        EXPECT_TRUE(snapshots.back().isComplete);
        EXPECT_TRUE(snapshots.back().limitHit) << "10,001 is truncated";
        EXPECT_EQ(snapshots.back().totalMatchCount(), 10'000);
    }
    // Neither c.md nor the second root may show up, because b.md has already crossed the limit.
    // The second root points to the same folder, so if it were searched it would certainly give
    // results, with the root id "later".
    folder.write(u"c.md"_qs, "x");
    const auto snapshots = search(queryFor(u"x"_qs), {root, rootAt(u"later"_qs, folder.path())});
    const NoteSearchSnapshot& final = snapshots.back();
    EXPECT_TRUE(final.isComplete);
    EXPECT_TRUE(final.limitHit);
    EXPECT_EQ(final.totalMatchCount(), 10'000);
    // Ten full files plus b.md. The item that crosses the limit stays listed although none of its
    // matches fit.
    ASSERT_EQ(final.results.size(), 11u) << "no item after the one that crossed the limit";
    EXPECT_EQ(final.results.back().url.fileName(), u"b.md"_qs);
    EXPECT_TRUE(final.results.back().matches.empty()) << "crossed with the total at 10,000";
    // Only the final snapshot may report the limit; an interim one with limitHit set would fail
    // here.
    for (const NoteSearchSnapshot& snapshot : snapshots) {
        EXPECT_TRUE(snapshot.isComplete || !snapshot.limitHit);
        for (const NoteSearchResult& result : snapshot.results) {
            EXPECT_EQ(result.rootID, u"a"_qs) << "the later root is never searched";
        }
    }
}

// Nine files give 9,000 matches and b.md gives 999, which leaves room for 10,000 - 9,999 = 1. Of
// the five matches in c.md one is kept, so the crossing item is cut short and not dropped. The
// eleven results are the nine files, b.md and c.md.
TEST(ContentSearchEngineTest, CrossingResultKeepsTheMatchesThatFit) {
    TemporaryFolder folder;
    for (int file = 0; file < 9; ++file) {
        folder.write(QStringLiteral("a%1.md").arg(file), repeated("x ", 1'000));
    }
    folder.write(u"b.md"_qs, repeated("x ", 999));
    folder.write(u"c.md"_qs, repeated("x ", 5));
    const auto final = search(queryFor(u"x"_qs), {rootAt(u"a"_qs, folder.path())}).back();
    EXPECT_TRUE(final.limitHit);
    ASSERT_EQ(final.results.size(), 11u);
    EXPECT_EQ(final.results.back().url.fileName(), u"c.md"_qs);
    EXPECT_EQ(final.results.back().matches.size(), 1u);
}

// Of the five files three are found: two by name and one by its text. A secret file can be found
// only by its name, so "Locked.md" stays out although "needle" stands right after its marker. The
// interim snapshot already holds as many results as the final one.
TEST(ContentSearchEngineTest, SmallRootGivesOneInterimAndOneFinalSnapshot) {
    TemporaryFolder folder;
    folder.write(u"Needle notes.md"_qs, "nothing here");
    folder.write(u"plain.md"_qs, "a needle\nand another needle");
    folder.write(u"other.md"_qs, "hay");
    folder.write(u"Locked needle.md"_qs, "QuillmarSecretContent:v1:e30=");
    folder.write(u"Locked.md"_qs, "QuillmarSecretContent:v1:needle");
    const auto snapshots = search(queryFor(u"needle"_qs), {rootAt(u"a"_qs, folder.path())});
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_FALSE(snapshots[0].isComplete);
    EXPECT_TRUE(snapshots[1].isComplete);
    ASSERT_EQ(snapshots[1].results.size(), 3u);
    EXPECT_EQ(snapshots[0].results.size(), snapshots[1].results.size());

    const auto& results = snapshots[1].results;
    // Both name matches come before plain.md, which matches only in its text, and are sorted by
    // name between themselves.
    EXPECT_EQ(results[0].url.fileName(), u"Locked needle.md"_qs);
    EXPECT_TRUE(results[0].isSecret);
    EXPECT_TRUE(results[0].nameMatches);
    EXPECT_TRUE(results[0].matches.empty());
    EXPECT_EQ(results[1].url.fileName(), u"Needle notes.md"_qs);
    EXPECT_TRUE(results[1].matches.empty());
    EXPECT_EQ(results[2].url.fileName(), u"plain.md"_qs);
    ASSERT_EQ(results[2].matches.size(), 2u);
    EXPECT_EQ(results[2].matches[1].lineNumber, 2);
    EXPECT_EQ(results[2].rootID, u"a"_qs);
}

// With no roots, a root that doesn't exist or a pattern that can't be compiled, the caller still
// gets its complete snapshot, so code waiting for isComplete ends. No interim snapshot comes
// before it.
TEST(ContentSearchEngineTest, EmptyOrInvalidSearchesGiveOneEmptyFinalSnapshot) {
    TemporaryFolder folder;
    // The text holds literal parentheses, so a search that fell back to plain text for the broken
    // pattern "(" would find matches and fail the test.
    folder.write(u"a.md"_qs, "((( a");
    const std::vector<std::pair<NoteSearchQuery, std::vector<NoteSearchRoot>>> searches = {
        {queryFor(u"a"_qs), {}},
        {queryFor(u"a"_qs), {rootAt(u"gone"_qs, folder.filePath(u"missing"_qs))}},
        {queryFor(u"("_qs, {false, false, true}), {rootAt(u"a"_qs, folder.path())}},
    };
    for (const auto& [query, roots] : searches) {
        const auto snapshots = search(query, roots);
        ASSERT_EQ(snapshots.size(), 1u);
        EXPECT_TRUE(snapshots[0].isComplete);
        EXPECT_FALSE(snapshots[0].limitHit);
        EXPECT_TRUE(snapshots[0].results.empty());
    }
}

TEST(ContentSearchEngineTest, SearchesChatsBoardsAndTextFiles) {
    TemporaryFolder folder;
    folder.write(u"talk.llm"_qs, R"({"messages": [{"role": "user", "content": "x\nfind me"}]})");
    folder.write(u"Plan.kanban/boards/todo/main.json"_qs, R"({"name": "find me"})");
    folder.write(u"todo.txt"_qs, "find me");
    folder.write(u"find me/empty.md"_qs, "");
    const auto results =
        search(queryFor(u"find me"_qs), {rootAt(u"a"_qs, folder.path())}).back().results;
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].kind, NoteSearchItemKind::board);
    EXPECT_EQ(results[1].kind, NoteSearchItemKind::chat);
    EXPECT_EQ(results[1].matches[0].lineNumber, 2);
    // The chat match has a line within its message but no range, while the text file gives one:
    // offset 0, length 7 for "find me". Code that uses range must therefore cope with its absence.
    EXPECT_FALSE(results[1].matches[0].range);
    EXPECT_EQ(results[2].kind, NoteSearchItemKind::file);
    EXPECT_EQ(results[2].matches[0].range, Range(0, 7));
    EXPECT_EQ(results[3].kind, NoteSearchItemKind::folder);
}

// Root order comes first, and a root listed twice keeps its first place: with {a, b, a}, "a" still
// precedes "b", and an unlisted root goes last. Within "b" the kinds run note, board, chat, file,
// folder. Among the notes the name match zz.md leads; the rest follow by path with numbers
// compared by value, so Note 2 precedes Note 10 and the note in Sub comes last.
TEST(ContentSearchEngineTest, OrdersResultsByRootKindNameMatchAndPath) {
    const auto result = [](const char* root, NoteSearchItemKind kind, const char* folderPath,
                           const char* name, bool nameMatches) {
        NoteSearchResult made;
        made.rootID = QString::fromUtf8(root);
        made.kind = kind;
        made.folderPath = QString::fromUtf8(folderPath);
        made.url =
            QUrl::fromLocalFile(u"/x/"_qs + made.folderPath + u'/' + QString::fromUtf8(name));
        made.nameMatches = nameMatches;
        return made;
    };
    using Kind = NoteSearchItemKind;
    const std::vector<NoteSearchResult> unsorted = {
        result("unknown", Kind::note, "", "a.md", true),
        result("b", Kind::folder, "", "Folder", true),
        result("b", Kind::file, "", "z.txt", false),
        result("b", Kind::chat, "", "c.llm", false),
        result("b", Kind::board, "", "B.kanban", false),
        result("b", Kind::note, "", "Note 10.md", false),
        result("b", Kind::note, "", "Note 2.md", false),
        result("b", Kind::note, "Sub", "a.md", false),
        result("b", Kind::note, "", "zz.md", true),
        result("a", Kind::note, "", "late.md", false),
    };
    const auto ordered = NoteContentSearch::orderedResults(unsorted, {u"a"_qs, u"b"_qs, u"a"_qs});
    QStringList names;
    for (const NoteSearchResult& item : ordered) {
        names.append(item.rootID + u':' + item.url.fileName());
    }
    EXPECT_EQ(names, (QStringList{u"a:late.md"_qs, u"b:zz.md"_qs, u"b:Note 2.md"_qs,
                                  u"b:Note 10.md"_qs, u"b:a.md"_qs, u"b:B.kanban"_qs, u"b:c.llm"_qs,
                                  u"b:z.txt"_qs, u"b:Folder"_qs, u"unknown:a.md"_qs}));
}

// The session delivers on the main thread; these tests run its event loop.
class NoteSearchSessionTest : public ::testing::Test {
protected:
    TemporaryFolder folder;

    // One file whose text, but not its name, holds the needle, so a search of this folder gives
    // exactly one result.
    void SetUp() override { folder.write(u"note.md"_qs, "a needle here"); }

    // Runs a search to its final snapshot. The queue is serial and deliveries
    // arrive in order, so every snapshot of an earlier search that was ever
    // going to arrive has arrived by then.
    NoteSearchSnapshot finish(NoteSearchSession& session) {
        std::optional<NoteSearchSnapshot> final;
        // Uses the root id "b", while the tests give their own searches the id "a", so a result
        // shows which search it came from.
        session.start(queryFor(u"needle"_qs), {rootAt(u"b"_qs, folder.path())},
                      [&](const NoteSearchSnapshot& snapshot) {
                          if (snapshot.isComplete) {
                              final = snapshot;
                          }
                      });
        EXPECT_TRUE(test::waitUntil([&] { return final.has_value(); }));
        // If the wait timed out, the failure is already recorded above; this fallback avoids
        // reading an empty optional.
        return final.value_or(NoteSearchSnapshot{queryFor(u"x"_qs)});
    }
};

TEST_F(NoteSearchSessionTest, DeliversSnapshotsOnTheMainThread) {
    NoteSearchSession session;
    std::vector<NoteSearchSnapshot> snapshots;
    session.start(queryFor(u"needle"_qs), {rootAt(u"a"_qs, folder.path())},
                  [&](const NoteSearchSnapshot& snapshot) {
                      EXPECT_EQ(QThread::currentThread(), qApp->thread());
                      snapshots.push_back(snapshot);
                  });
    // The check for an empty list must come first, since back() on an empty vector is undefined.
    ASSERT_TRUE(test::waitUntil([&] { return !snapshots.empty() && snapshots.back().isComplete; }));
    EXPECT_EQ(snapshots.back().results.size(), 1u);
}

// The gate holds the search before it touches the root, so the cancel comes before any work on it.
// It must be released before finish: the queue is serial, and a search still blocked there would
// keep the next one from starting.
TEST_F(NoteSearchSessionTest, CancellingRightAfterStartDeliversNoSnapshot) {
    NoteSearchSession session;
    QSemaphore gate;
    int delivered = 0;
    NoteSearchRoot root = rootAt(u"a"_qs, folder.path());
    root.access = [&](const NoteSearchRoot::Work& work) {
        gate.acquire();
        work();
    };
    session.start(queryFor(u"needle"_qs), {root}, [&](const NoteSearchSnapshot&) { ++delivered; });
    session.cancel();
    gate.release();
    EXPECT_EQ(finish(session).results.size(), 1u);
    EXPECT_EQ(delivered, 0);
}

// Here the first search has done its work before the second starts. Blocking on the semaphore
// doesn't run the event loop, so the interim snapshot is still undelivered when finish replaces
// the search. It must then be dropped, although it was posted before the restart.
TEST_F(NoteSearchSessionTest, SecondSearchSuppressesPendingSnapshotsOfTheFirst) {
    NoteSearchSession session;
    QSemaphore firstSearched;
    int delivered = 0;
    NoteSearchRoot root = rootAt(u"a"_qs, folder.path());
    root.access = [&](const NoteSearchRoot::Work& work) {
        work(); // posts an interim snapshot, still waiting on the main thread
        firstSearched.release();
    };
    session.start(queryFor(u"needle"_qs), {root}, [&](const NoteSearchSnapshot&) { ++delivered; });
    firstSearched.acquire();
    const NoteSearchSnapshot second = finish(session);
    EXPECT_EQ(second.results.size(), 1u);
    EXPECT_EQ(second.results[0].rootID, u"b"_qs);
    EXPECT_EQ(delivered, 0);
}

// The counter, semaphore and root are declared outside the inner block because the callbacks hold
// references to them and the session ends first. Waiting for the semaphore makes sure the root has
// been searched by the time the session is destroyed.
TEST_F(NoteSearchSessionTest, ReleasingTheSessionDropsItsSnapshots) {
    int delivered = 0;
    QSemaphore searched;
    NoteSearchRoot root = rootAt(u"a"_qs, folder.path());
    root.access = [&](const NoteSearchRoot::Work& work) {
        work();
        searched.release();
    };
    {
        NoteSearchSession session;
        session.start(queryFor(u"needle"_qs), {root},
                      [&](const NoteSearchSnapshot&) { ++delivered; });
        searched.acquire();
    }
    // A fresh session is needed to run the event loop again, which gives a snapshot left over from
    // the destroyed one its chance to arrive before the counter is read.
    NoteSearchSession next;
    finish(next);
    EXPECT_EQ(delivered, 0);
}

} // namespace
} // namespace quillmar
