/*
 * Exercises the assistant's "search_files" tool along its two routes, the external "rg" program
 * and the built-in scan that takes over when "rg" cannot be found. A test writes notes below a
 * temporary source root, sends a query through the service and compares the matches as sorted
 * "path:line" texts. A test that covers both routes runs the program first and then calls
 * withoutSearchProgram(), which swaps the shared service for the rest of that test. The last test
 * skips the service and feeds single output lines straight to the parser.
 */
#include "AssistantToolsFixture.h"
#include "assistant/tools/NoteAssistantSearch.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <atomic>
#include <unistd.h>

namespace quillmar {
namespace {

using test::AssistantToolsTest;
using test::paths;
using test::TemporaryFolder;

// The processes whose parent is this test program.
int childProcessCount() {
    int count = 0;
    QDirIterator processes("/proc", QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        QFile stat(processes.next() + "/stat");
        // Directories in /proc that are not processes have no stat file, and a process may end
        // between the listing and this open, so a failed open is skipped rather than reported.
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // "pid (name) state ppid ...": the name may hold blanks, so read after ")".
        const QByteArray line = stat.readAll();
        // Taking the last ")" keeps a name that itself holds ")" from shifting the fields. "41
        // (rg) S 40 ..." leaves "S 40 ...", so fields[0] is the state and fields[1] the parent's
        // id, 40.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == getpid()) {
            ++count;
        }
    }
    return count;
}

// Adds to the shared fixture a way to switch routes and helpers that turn an answer into short
// comparable texts. The switch is not undone within a test, so checks of the program route have to
// come before it.
class SearchTest : public AssistantToolsTest {
protected:
    // A service whose "/usr/bin/env" finds no "rg" on its search path.
    void withoutSearchProgram() {
        // The route depends on the search path given at construction, so a new service is needed.
        // It starts without a document context, hence the call that sets it again.
        service = std::make_unique<NoteAssistantToolService>(
            NoteAssistantToolService::Environment{[this] { return sourcePaths; }, emptyBin.path()});
        service->setDocumentContext(context);
    }

    QJsonObject search(const QString& query, const QJsonArray& types = {}) const {
        QJsonObject arguments{{"query", query}};
        // An empty list leaves "file_types" out of the call altogether, so the tool applies its
        // default types.
        if (!types.isEmpty()) {
            arguments.insert("file_types", types);
        }
        return call("search_files", arguments);
    }

    QStringList foundLines(const QJsonObject& result) const {
        QStringList lines;
        for (const QJsonValue& match : result.value("matches").toArray()) {
            const QJsonObject object = match.toObject();
            lines.append(object.value("path").toString().sliced(root().size() + 1) + ":" +
                         QString::number(object.value("line").toInt()));
        }
        lines.sort();
        return lines;
    }

    TemporaryFolder emptyBin;
};

TEST_F(SearchTest, ProgramIsCaseSensitiveAndTheScanIsNot) {
    // The second line ends in "\r\n" and the others in "\n", so line counting is checked over
    // mixed endings.
    write("Notes.md", "The Plan\nplan b\r\nno\n");
    EXPECT_EQ(foundLines(search("Plan")), QStringList{"Notes.md:1"});
    withoutSearchProgram();
    EXPECT_EQ(foundLines(search("Plan")), (QStringList{"Notes.md:1", "Notes.md:2"}));
    // The preview keeps the note's own capitals even though the query was in lower case and the
    // scan ignores case.
    EXPECT_EQ(search("plan").value("matches").toArray().at(0).toObject(),
              (QJsonObject{{"path", path("Notes.md")},
                           {"type", "markdown"},
                           {"line", 1},
                           {"preview", "The Plan"}}));
}

// Colons in file names are part of the path: each note is found under its
// own name, and no match names a file that does not exist.
TEST_F(SearchTest, FindsNotesWhoseNamesHoldColons) {
    write("Meeting 10:30.md", "agenda\n");
    // The line number follows the last colon here, so the expected text is "Log 10:30:45.md:2".
    // Splitting at the first colon would yield a file named "Log 10".
    write("Log 10:30:45.md", "one\nagenda: two\n");
    EXPECT_EQ(foundLines(search("agenda")),
              (QStringList{"Log 10:30:45.md:2", "Meeting 10:30.md:1"}));
}

TEST_F(SearchTest, RunsTheProgramFromABackgroundThread) {
    write("Notes.md", "The Plan\nplan b\n");
    std::atomic<bool> done = false;
    QJsonObject result;
    service->execute("search_files", {{"query", "Plan"}}, [&](QJsonObject answer) {
        result = std::move(answer);
        // Set after the result is stored: the atomic write publishes the answer, so the test may
        // read it once it sees true.
        done = true;
    });
    ASSERT_TRUE(test::waitUntil([&] { return done.load(); }));
    EXPECT_EQ(foundLines(result), QStringList{"Notes.md:1"});
}

TEST_F(SearchTest, StopsTheProgramAtOneHundredMatches) {
    QByteArray lines;
    for (int index = 0; index < 3000; ++index) {
        lines += "match line " + QByteArray::number(index) + "\n";
    }
    // 50 files of 3000 matching lines make 150000 possible matches, so the limit of 100 is reached
    // long before the program would end by itself.
    for (int file = 0; file < 50; ++file) {
        write(QString("many/f%1.md").arg(file), lines);
    }
    // Comparing with an earlier count leaves other children of the test program out of the
    // question. An ended child that nobody has waited for still has its /proc entry, so equal
    // counts mean the search program was both stopped and reaped.
    const int childrenBefore = childProcessCount();
    const QJsonObject result = search("match");
    EXPECT_EQ(result.value("ok"), true);
    EXPECT_EQ(result.value("matches").toArray().size(), 100);
    EXPECT_EQ(childProcessCount(), childrenBefore);

    withoutSearchProgram();
    EXPECT_EQ(search("match").value("matches").toArray().size(), 100);
}

TEST_F(SearchTest, BothRoutesSkipHiddenItemsAndLinksOutOfTheSources) {
    write("visible.md", "needle\n");
    write(".hidden/inside.md", "needle\n");
    write("Folder/.secret.md", "needle\n");
    QDir().mkpath(outsidePath("Out"));
    QFile outsideNote(outsidePath("Out/out.md"));
    ASSERT_TRUE(outsideNote.open(QIODevice::WriteOnly));
    outsideNote.write("needle\n");
    outsideNote.close();
    // One link leads to a folder and one to a file, both outside the root, as the two could be
    // followed by different code.
    ASSERT_TRUE(QFile::link(outsidePath("Out"), path("LinkedFolder")));
    ASSERT_TRUE(QFile::link(outsidePath("Out/out.md"), path("linked.md")));

    EXPECT_EQ(foundLines(search("needle")), QStringList{"visible.md:1"});
    withoutSearchProgram();
    EXPECT_EQ(foundLines(search("needle")), QStringList{"visible.md:1"});
}

TEST_F(SearchTest, FiltersByTypeAndSearchesDashQueriesAsText) {
    const QString board = makeBoard();
    write("Plan.kanban/boards/A/main.json", R"({"name": "card x", "cardOrder": ["a1","a2","a3"]})");
    write("note.md", "-x marks the card\n");
    write("chat.llm", "{\"card\": 1}\n");

    // A file can match on several lines, so its path is reduced to one entry before files are
    // compared or counted.
    const auto cardFiles = [&](const QJsonObject& result) {
        QStringList found = paths(result.value("matches"));
        found.removeDuplicates();
        found.sort();
        return found;
    };
    // The columns' main.json files contain "cardOrder" and would match the text, but they are
    // board documents and the type filter leaves them out.
    EXPECT_EQ(cardFiles(search("card", {"kanban_card"})),
              (QStringList{board + "/boards/A/a1.json", board + "/boards/A/a2.json",
                           board + "/boards/A/a3.json", board + "/boards/B/b1.json"}));
    // Folders have no text to match. The answer still carries an empty array, which differs from a
    // missing "matches" value.
    EXPECT_EQ(search("card", {"folder"}).value("matches"), QJsonArray());
    // The default types: four cards, two column documents ("cardOrder"), the
    // note and the chat.
    EXPECT_EQ(cardFiles(search("card", {"chat", 3})).size(), 8);
    // A list without one known type name falls back to the default types instead of finding
    // nothing: 4 + 2 + 1 + 1 = 8 files.
    EXPECT_EQ(cardFiles(search("card", {"nonsense"})).size(), 8);
    // Passed on unguarded, a query that starts with a dash would be taken by a command line
    // program as an option.
    EXPECT_EQ(foundLines(search("-x")), QStringList{"note.md:1"});

    // Cards and boards share "*.json", which appears once, and the order of the result does not
    // follow the order of the request.
    EXPECT_EQ(NoteAssistantSearch::searchGlobs({NoteAssistantFileType::kanbanCard,
                                                NoteAssistantFileType::kanbanBoard,
                                                NoteAssistantFileType::markdown}),
              (QStringList{"*.md", "*.json"}));
    EXPECT_EQ(NoteAssistantSearch::searchGlobs({NoteAssistantFileType::folder}), QStringList{"*"});
}

TEST_F(SearchTest, PreviewsAreTrimmedAndCut) {
    write("long.md", "\t\t  " + QByteArray(500, 'y') + "\n");
    // The program has to come first, since the switch to the scan lasts until the test ends.
    for (const bool program : {true, false}) {
        if (!program) {
            withoutSearchProgram();
        }
        const QJsonObject match = search("yyy").value("matches").toArray().at(0).toObject();
        // Blanks are removed before the cut. Cutting first would spend 4 of the 300 characters on
        // the leading tabs and spaces and leave 296 letters.
        EXPECT_EQ(match.value("preview"), QString(300, 'y')) << program;
    }
}

TEST_F(SearchTest, RequiresAQueryAndFindsNothingWithoutSources) {
    EXPECT_EQ(search("   "), (QJsonObject{{"ok", false}, {"error", "Search query is required."}}));
    // A missing query and an empty one give the same answer.
    EXPECT_EQ(call("search_files"), search(""));
    // Without sources the search succeeds with no matches; it is not an error.
    sourcePaths.clear();
    EXPECT_EQ(search("x"), (QJsonObject{{"ok", true}, {"matches", QJsonArray()}}));
}

TEST_F(SearchTest, OutputLinesThatDoNotParseAreDropped) {
    write("a.md", "x");
    const NoteAssistantSearch search(NoteAssistantSourceRoots({root()}), {});
    const auto types = NoteAssistantSearch::searchFileTypes(std::nullopt);
    const QChar nul(0);
    // A line reads as path, NUL, line number, colon, text. The number goes through an integer
    // conversion that takes a leading sign, so "+3" passes while "3x" does not.
    EXPECT_TRUE(search.searchMatch(path("a.md") + nul + "+3:text", types).has_value());
    EXPECT_FALSE(search.searchMatch(path("a.md") + nul + "3x:text", types).has_value());
    EXPECT_FALSE(search.searchMatch(path("a.md") + nul + "3", types).has_value());
    EXPECT_FALSE(search.searchMatch(path("a.md") + ":3:text", types).has_value());
    // This line is well formed, but its path lies outside the source roots, so the parser also has
    // to check where a match points.
    EXPECT_FALSE(search.searchMatch(outsidePath("a.md") + nul + "3:text", types).has_value());
}

} // namespace
} // namespace quillmar
