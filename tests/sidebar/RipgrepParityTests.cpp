// Our per-file matches against ripgrep's on a generated corpus of ASCII notes:
// the same counts and the same line and column of every match.
#include "sidebar/ContentSearchEngine.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>
#include <map>
#include <random>

namespace quillmar {
namespace {

// Words contain one another ("cat", "catcat", "concat") and vary in case, so that counts depend on
// overlap and case rules. All are ASCII, which makes byte columns and UTF-16 columns equal, and
// none holds a colon, the separator ripgrepMatches splits on.
const QStringList vocabulary = {
    u"alpha"_qs,   u"Beta"_qs, u"gamma"_qs,    u"quick"_qs, u"brown"_qs,   u"fox"_qs,
    u"jumping"_qs, u"over"_qs, u"lazy"_qs,     u"dog"_qs,   u"Dogma"_qs,   u"reading"_qs,
    u"NOTES"_qs,   u"note"_qs, u"notebook"_qs, u"cat"_qs,   u"catcat"_qs,  u"concat"_qs,
    u"x_note"_qs,  u"2024"_qs, u"12345"_qs,    u"a.b"_qs,   u"(paren)"_qs, u"note's"_qs,
};

// About 120 notes in nested folders: words from the vocabulary, headings,
// numbers, some lines ending in CRLF, some in LF.
void writeCorpus(const test::TemporaryFolder& folder) {
    // The fixed seed writes the same corpus on each run, so a difference can be reproduced.
    std::mt19937 random(17);
    // Gives 0 to bound - 1; the bound must be above zero because it is a divisor.
    const auto pick = [&](int bound) { return int(random() % unsigned(bound)); };
    for (int index = 0; index < 120; ++index) {
        QByteArray text;
        const int lines = 1 + pick(40);
        for (int line = 0; line < lines; ++line) {
            if (pick(6) == 0) {
                text += QByteArray(1 + pick(3), '#') + ' ';
            }
            // Can be 0, which leaves lines that are empty or hold just a heading mark.
            const int words = pick(14);
            for (int word = 0; word < words; ++word) {
                text += vocabulary[pick(int(vocabulary.size()))].toUtf8();
                // A space follows the last word too, so "a.b " can also match at the end of a
                // line.
                text += pick(5) == 0 ? "  " : " ";
            }
            text += pick(4) == 0 ? "\r\n" : "\n";
        }
        // The two remainders spread the notes over 12 folders of 10 each; note 17 goes to "area
        // 1/topic 2/". The spaces in the names also exercise paths that contain them.
        const QString folderName =
            QStringLiteral("area %1/topic %2/").arg(index % 4).arg(index % 3);
        folder.write(folderName + QStringLiteral("note %1.md").arg(index), text);
    }
}

using Positions = std::vector<std::pair<int, int>>; // line, 1-based column

// One line per file, so a difference reads as text.
std::string report(const std::map<QString, Positions>& matches) {
    // The map orders files by path, so the order in which either search visits files does not
    // matter. Positions keep the order they were found in, and that order is compared too.
    std::string text;
    for (const auto& [file, positions] : matches) {
        text += file.toStdString() + ':';
        for (const auto& [line, column] : positions) {
            text += ' ' + std::to_string(line) + '.' + std::to_string(column);
        }
        text += '\n';
    }
    return text;
}

// ripgrep's matches per file: "path:line:column:match" lines of --vimgrep -o.
std::map<QString, Positions> ripgrepMatches(const QString& folder, const QStringList& arguments) {
    QProcess rg;
    // --no-config keeps a user's ripgrep settings out of the comparison, and "--" stops the folder
    // from being read as an option.
    rg.start(u"rg"_qs, QStringList{u"--no-config"_qs, u"--vimgrep"_qs, u"-o"_qs} + arguments +
                           QStringList{u"--"_qs, folder});
    // Also fails when rg cannot be started, in which case the map below stays empty.
    EXPECT_TRUE(rg.waitForFinished(test::hangGuardMs));
    std::map<QString, Positions> matches;
    for (const QByteArray& line : rg.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(':');
        // Skips the empty piece after the last newline. The keys are paths relative to the folder,
        // as in ourMatches, so the two maps can be compared.
        if (parts.size() >= 4) {
            matches[QDir(folder).relativeFilePath(QString::fromUtf8(parts[0]))].emplace_back(
                parts[1].toInt(), parts[2].toInt());
        }
    }
    return matches;
}

std::map<QString, Positions> ourMatches(const QString& folder, const NoteSearchQuery& query) {
    // Each snapshot replaces the one before, so the last one delivered is what counts. It must
    // have arrived when the call returns, since it is dereferenced right after.
    std::optional<NoteSearchSnapshot> final;
    NoteContentSearch::searchAllRoots(
        query, {NoteSearchRoot{u"root"_qs, QUrl::fromLocalFile(folder)}}, NoteSearchCancellation(),
        std::chrono::hours(1), [&](NoteSearchSnapshot snapshot) { final = std::move(snapshot); });
    std::map<QString, Positions> matches;
    for (const NoteSearchResult& result : final->results) {
        // ripgrep prints nothing for a file without matches, so such a result must not add an
        // empty entry here.
        if (result.matches.empty()) {
            continue;
        }
        QFile file(result.url.toLocalFile());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // A match has a range but no column, so the text is read again to find where its line
        // starts.
        const QString content = QString::fromUtf8(file.readAll());
        Positions& positions = matches[QDir(folder).relativeFilePath(result.url.toLocalFile())];
        for (const NoteSearchMatch& match : result.matches) {
            // The search starts one unit before the match and gives the last line feed there, or
            // -1 on the first line, which the + 1 turns into 0. For a match at 4 in "a\nb cat" the
            // line starts at 2 and the column is 3. Location 0 is handled apart because
            // lastIndexOf takes -1 as the end of the text.
            const qsizetype lineStart =
                match.range->location == 0
                    ? 0
                    : content.lastIndexOf(u'\n', match.range->location - 1) + 1;
            positions.emplace_back(match.lineNumber, int(match.range->location - lineStart) + 1);
        }
    }
    return matches;
}

TEST(RipgrepParityTest, PerFileMatchesEqualRipgrepOnAsciiNotes) {
    test::TemporaryFolder folder;
    writeCorpus(folder);
    struct Row {
        const char* name;
        QString text;
        NoteSearchOptions options;
        QStringList rgArguments;
    };
    // Each row states one search twice, for us and for ripgrep, and the two must be changed
    // together. Case is passed explicitly as -i or -s, and -F makes the dot in "a.b " literal.
    const std::vector<Row> rows = {
        {"FixedStringIgnoringCase", u"note"_qs, {}, {u"-F"_qs, u"-i"_qs, u"note"_qs}},
        {"FixedStringWithSpaceAndDot", u"a.b "_qs, {}, {u"-F"_qs, u"-i"_qs, u"a.b "_qs}},
        {"FixedStringMatchCase", u"Dog"_qs, {true, false, false}, {u"-F"_qs, u"-s"_qs, u"Dog"_qs}},
        {"FixedStringOverlapping", u"catca"_qs, {}, {u"-F"_qs, u"-i"_qs, u"catca"_qs}},
        {"ExpressionIgnoringCase",
         u"\\b[a-z]+ing\\b"_qs,
         {false, false, true},
         {u"-i"_qs, u"\\b[a-z]+ing\\b"_qs}},
        {"ExpressionMatchCaseHeadings",
         u"^#+ [A-Za-z]+"_qs,
         {true, false, true},
         {u"-s"_qs, u"^#+ [A-Za-z]+"_qs}},
        {"ExpressionAlternationAndCounts",
         u"[0-9]{3,}|fox|\\(paren\\)"_qs,
         {true, false, true},
         {u"-s"_qs, u"[0-9]{3,}|fox|\\(paren\\)"_qs}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto ours = ourMatches(folder.path(), *NoteSearchQuery::make(row.text, row.options));
        const auto theirs = ripgrepMatches(folder.path(), row.rgArguments);
        // Without this, two empty maps would compare equal and a row that finds nothing would
        // pass.
        EXPECT_FALSE(theirs.empty());
        EXPECT_EQ(report(ours), report(theirs));
    }
}

} // namespace
} // namespace quillmar
