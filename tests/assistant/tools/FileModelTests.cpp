/*
 * Checks the rules underneath the assistant's file tools: how a path gets its type and
 * capabilities, which paths lie inside the sources, what can be read as text, and how version
 * tokens and listing order come about. The functions are called directly, not by tool name, so a
 * failure points at the rule itself. Tests that need real files use the shared fixture with its
 * temporary source folder, while the plain TEST cases work on values in memory. Versions are
 * compared with the output of the external sha256sum program, which therefore has to be installed
 * where the tests run.
 */
#include "AssistantToolsFixture.h"
#include "assistant/tools/NoteAssistantFileClassifier.h"
#include "assistant/tools/NoteAssistantFileRecord.h"
#include "assistant/tools/NoteAssistantPaths.h"
#include "assistant/tools/NoteAssistantVersions.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace quillmar {
namespace {

using test::AssistantToolsTest;
using test::TemporaryFolder;

// The SHA-256 of text's UTF-8 bytes as the sha256sum program computes it.
QString sha256sum(const QByteArray& bytes) {
    QProcess process;
    // The dash makes sha256sum read standard input, so the bytes need no file of their own.
    process.start("sha256sum", {"-"});
    EXPECT_TRUE(process.waitForStarted(test::hangGuardMs));
    process.write(bytes);
    // Ends the input. Without it sha256sum would go on waiting for more bytes and the wait below
    // would run into its time limit.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(test::hangGuardMs));
    // The output is the digest followed by a file name. The digest is 32 bytes written as two hex
    // digits each, hence 64 characters.
    return QString::fromLatin1(process.readAllStandardOutput().left(64));
}

// The target need not exist, which is how a test below gets a dangling link.
bool makeLink(const QString& target, const QString& link) {
    return QFile::link(target, link);
}

TEST_F(AssistantToolsTest, ClassifiesPathsAndTheirCapabilities) {
    const QString board = makeBoard();
    write("Plan.kanban/notes.json", "{}");
    write("Plan.kanban/boards/A/x/y.json", "{}");
    write("Plan.kanban/boards/A/readme.md", "");
    write("Upper.KANBAN/main.json", "{}");
    write("Notes/Read Me.MD", "");
    write("talk.llm", "{}");
    write("image.png", "");
    write("Ghost.kanban.json", "{}");
    QDir(root()).mkpath("Folder");

    using Type = NoteAssistantFileType;
    // Names are relative to the source root. Some rows have nothing on disk: missing.md and
    // new.json still get their full type and capabilities, so a path can be classified before its
    // file is created. The card in Gone.kanban is unknown, because no such package exists. Inside
    // a board, a JSON file directly in a column is a movable card, but main.json and files nested
    // deeper count as parts of the board and cannot be moved.
    const struct {
        QString name;
        Type type;
        QStringList capabilities;
    } cases[] = {
        {"Plan.kanban", Type::kanbanBoard, {"read", "list_children"}},
        {"Plan.kanban/main.json", Type::kanbanBoard, {"read", "edit"}},
        {"Plan.kanban/boards/A/main.json", Type::kanbanBoard, {"read", "edit"}},
        {"Plan.kanban/boards/A/a1.json", Type::kanbanCard, {"read", "edit", "move"}},
        {"Plan.kanban/notes.json", Type::kanbanBoard, {"read", "edit"}},
        {"Plan.kanban/boards/A/x/y.json", Type::kanbanBoard, {"read", "edit"}},
        {"Plan.kanban/boards/A/readme.md", Type::markdown, {"read", "edit", "move"}},
        {"Plan.kanban/boards/A/new.json", Type::kanbanCard, {"read", "edit", "move"}},
        {"Plan.kanban/boards", Type::folder, {"read"}},
        {"Upper.KANBAN", Type::kanbanBoard, {"read", "list_children"}},
        {"Gone.kanban/boards/A/c.json", Type::unknown, {"read"}},
        {"Notes/Read Me.MD", Type::markdown, {"read", "edit", "move"}},
        {"talk.llm", Type::chat, {"read"}},
        {"image.png", Type::unknown, {"read"}},
        {"Folder", Type::folder, {"read"}},
        {"missing.md", Type::markdown, {"read", "edit", "move"}},
    };
    for (const auto& row : cases) {
        // The row's name goes into the message, since the line number is the same for the whole
        // table.
        EXPECT_EQ(NoteAssistantFileClassifier::fileType(path(row.name)), row.type)
            << row.name.toStdString();
        EXPECT_EQ(NoteAssistantFileClassifier::capabilities(path(row.name)), row.capabilities)
            << row.name.toStdString();
    }
    EXPECT_EQ(NoteAssistantFileClassifier::enclosingKanbanPackage(board + "/boards/A/a1.json"),
              board);
}

TEST_F(AssistantToolsTest, InsideRuleComparesWholeComponentsAfterResolvingLinks) {
    write("note.md", "");
    const NoteAssistantSourceRoots roots({root()});
    EXPECT_TRUE(roots.contains(root()));
    EXPECT_TRUE(roots.contains(path("note.md")));
    EXPECT_TRUE(roots.contains(path("Sub/../note.md")));
    // This sibling's path starts with the same characters as the root, so a plain prefix
    // comparison would wrongly accept it.
    EXPECT_FALSE(roots.contains(root() + "2/note.md"));
    EXPECT_FALSE(roots.contains(outsidePath("x.md")));
    // With no roots, nothing is inside.
    EXPECT_FALSE(NoteAssistantSourceRoots().contains(path("note.md")));

    // A linked folder that leaves the sources is outside, for existing and
    // for new paths below it.
    QDir().mkpath(outsidePath("Secret"));
    ASSERT_TRUE(makeLink(outsidePath("Secret"), path("Escape")));
    EXPECT_FALSE(roots.contains(path("Escape")));
    EXPECT_FALSE(roots.contains(path("Escape/new.md")));
    // A source reached through a link is still inside.
    TemporaryFolder links;
    ASSERT_TRUE(makeLink(root(), links.filePath("Notes")));
    // Both directions are tried: here the root is given as a link and the path is real, on the
    // next line the root is real and the path goes through the link.
    EXPECT_TRUE(NoteAssistantSourceRoots({links.filePath("Notes")}).contains(path("note.md")));
    EXPECT_TRUE(roots.contains(links.filePath("Notes/note.md")));
}

TEST_F(AssistantToolsTest, ResolvesExistingPathsOnlyInsideTheSources) {
    const QString note = write("My Note.md", "text");
    // Opening for writing creates the file. It has to exist, so that its refusal below comes from
    // its place and not from its absence.
    QFile(outsidePath("out.md")).open(QIODevice::WriteOnly);
    const NoteAssistantSourceRoots roots({root()});
    // Surrounding spaces and line breaks are trimmed before the path is looked up.
    EXPECT_EQ(roots.resolvedExistingPath("  " + note + "\n"), note);
    EXPECT_EQ(roots.resolvedExistingPath(std::nullopt), std::nullopt);
    EXPECT_EQ(roots.resolvedExistingPath(" \n "), std::nullopt);
    EXPECT_EQ(roots.resolvedExistingPath(path("missing.md")), std::nullopt);
    EXPECT_EQ(roots.resolvedExistingPath(outsidePath("out.md")), std::nullopt);
    // A path that begins under the root but climbs out with a dot-dot step is refused too.
    EXPECT_EQ(roots.resolvedExistingPath(path("../") + QFileInfo(outsidePath("")).fileName()),
              std::nullopt);

    const QString home = qEnvironmentVariable("HOME");
    // Answers come back with links resolved, so the expected path is built on the canonical home
    // folder, while the root below is given as HOME has it.
    const QString homeNote = QFileInfo(home).canonicalFilePath() + "/Home Notes/a.md";
    QDir().mkpath(QFileInfo(homeNote).path());
    QFile(homeNote).open(QIODevice::WriteOnly);
    const NoteAssistantSourceRoots homeRoots({home + "/Home Notes"});
    EXPECT_EQ(homeRoots.resolvedExistingPath(" ~/Home Notes/a.md "), homeNote);

    // A dangling link resolves to nothing, so nothing is ever created through it.
    ASSERT_TRUE(makeLink(outsidePath("nowhere"), path("Dangling")));
    EXPECT_EQ(roots.resolvedNewPath(path("Dangling/new.md")), std::nullopt);
    // A new path may lie in a folder that does not exist yet.
    EXPECT_EQ(roots.resolvedNewPath(path("Fresh/new.md")), path("Fresh/new.md"));
}

TEST_F(AssistantToolsTest, ReadsTextUpToTheCapAndOnlyValidUtf8) {
    // The cap is inclusive: a file of exactly that many bytes is read, one byte more is refused.
    const QString exact = write("exact.md", QByteArray(noteAssistantMaxReadBytes, 'a'));
    const QString over = write("over.md", QByteArray(noteAssistantMaxReadBytes + 1, 'a'));
    // The last byte is an accented e in Latin-1. In UTF-8 it would open a three-byte sequence,
    // which the file ends without completing.
    const QString latin = write("latin.md", "caf\xe9");
    EXPECT_EQ(readNoteAssistantText(exact).value_or("").size(), noteAssistantMaxReadBytes);
    EXPECT_EQ(readNoteAssistantText(over), std::nullopt);
    EXPECT_EQ(readNoteAssistantText(latin), std::nullopt);
    EXPECT_EQ(readNoteAssistantText(root()), std::nullopt);
}

// A token is two digests joined by a colon: one of the text's UTF-8 bytes, one of the selection
// list. Without selections the second is the digest of no bytes.
TEST(VersionTokens, MatchSha256sumOfTextAndSelections) {
    const QString emptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    EXPECT_EQ(sha256sum(""), emptyDigest);
    const QString text = QString::fromUtf8("Grüße\n# Plan\n");
    EXPECT_EQ(contentVersion(text), sha256sum(text.toUtf8()) + ":" + emptyDigest);
    const QString selected = contentVersion(text, {Range(0, 5), Range(10, 0)});
    // Selections are hashed as start:length pairs joined by commas, so the ranges (0, 5) and (10,
    // 0) become "0:5,10:0".
    EXPECT_EQ(selected, sha256sum(text.toUtf8()) + ":" + sha256sum("0:5,10:0"));
    // Two digests of 64 characters and the colon: 64 + 1 + 64 = 129.
    EXPECT_EQ(selected.size(), 129);
    // Moving an empty selection from 3 to 4 is enough to change the token, though the text stays
    // the same.
    EXPECT_NE(contentVersion(text, {Range(3, 0)}), contentVersion(text, {Range(4, 0)}));
}

TEST(VersionTokens, SelectionObjectsCountUtf16Units) {
    // The end is exclusive: start 2 plus length 3 gives 5.
    EXPECT_EQ(selectionObject("selection_1", Range(2, 3), "abc"),
              (QJsonObject{{"id", "selection_1"},
                           {"range", QJsonObject{{"start", 2}, {"end", 5}, {"length", 3}}},
                           {"text", "abc"}}));
}

TEST_F(AssistantToolsTest, FolderVersionHashesEveryItemBelowTheFolder) {
    QDir(root()).mkpath("Empty");
    const NoteAssistantSourceRoots roots({root()});
    EXPECT_EQ(folderVersion(path("Empty"), roots), sha256sum((path("Empty") + ":dir").toUtf8()));

    const QString note = write("Full/b.md", "body");
    // One line per item, the folder itself first: folders as path:dir, files as path:digest,
    // joined by line breaks with none at the end. As the paths are hashed too, a rename changes
    // the version even when no content does.
    const QString lines = path("Full") + ":dir\n" + note + ":" + sha256sum("body");
    EXPECT_EQ(folderVersion(path("Full"), roots), sha256sum(lines.toUtf8()));

    // A linked file that leaves the sources counts as unreadable.
    QFile secret(outsidePath("secret.md"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("outside");
    secret.close();
    ASSERT_TRUE(makeLink(outsidePath("secret.md"), path("Full/link.md")));
    const QString linked = lines + "\n" + path("Full/link.md") + ":" + sha256sum("");
    EXPECT_EQ(folderVersion(path("Full"), roots), sha256sum(linked.toUtf8()));
}

TEST(FinderOrder, IsCaseInsensitiveAndComparesDigitRunsByValue) {
    QList<NoteAssistantFileRecord> records;
    for (const char* name : {"/n/b10.md", "/n/B2.md", "/n/a1.md", "/n/a.md", "/n/b1.md"}) {
        // The records differ in nothing but their path, so the path alone decides the order.
        records.append({name, "file", NoteAssistantFileType::markdown, {}});
    }
    sortByFinderOrder(records);
    QStringList sorted;
    for (const auto& record : records) {
        sorted.append(record.path);
    }
    // Compared character by character, b10 would come before B2. Read as numbers, the digits give
    // 1, 2, 10.
    EXPECT_EQ(sorted, (QStringList{"/n/a.md", "/n/a1.md", "/n/b1.md", "/n/B2.md", "/n/b10.md"}));
}

} // namespace
} // namespace quillmar
