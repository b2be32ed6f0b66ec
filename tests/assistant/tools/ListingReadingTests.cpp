/*
 * Checks the tools that list and read files, called by name through the service with JSON
 * arguments. A test fills the temporary source, makes a call and compares the JSON answer; a
 * refusal is an ordinary answer with "ok" false and an error text. Listing is bounded by depth and
 * shows a board as one item unless asked to look inside. Reading goes to the disk, except for the
 * open document, whose content comes from the fake document context and may differ from what is
 * saved.
 */
#include "AssistantToolsFixture.h"
#include "assistant/tools/NoteAssistantVersions.h"

#include <QDir>
#include <QFile>

namespace quillmar {
namespace {

using test::AssistantToolsTest;
using test::paths;
using test::TemporaryFolder;

TEST_F(AssistantToolsTest, ListsEverySourceAndShowsBoardsAsOneItem) {
    TemporaryFolder second;
    // The tools report paths with links resolved, so the temporary folder's own path might not
    // match.
    const QString secondRoot = QFileInfo(second.path()).canonicalFilePath();
    // The tools pick up the added source on the next call.
    sourcePaths.append(second.path());
    second.write("z.md", "");
    write("b.md", "");
    write("A/c.md", "");
    write("A/.hidden.md", "");
    write(".git/config", "");
    const QString board = makeBoard();

    const QJsonObject result = call("list_files");
    EXPECT_EQ(result.value("ok"), true);
    // The hidden file and the .git folder are left out, and the board stands without its contents.
    // Sources follow one another in the order of sourcePaths, sorted by name within each.
    EXPECT_EQ(paths(result.value("files")),
              (QStringList{path("A"), path("A/c.md"), path("b.md"), board, secondRoot + "/z.md"}));
    // Position 3 is the board, after A, A/c.md and b.md.
    EXPECT_EQ(result.value("files").toArray().at(3).toObject(),
              (QJsonObject{{"path", board},
                           {"kind", "folder"},
                           {"type", "kanban_board"},
                           {"capabilities", QJsonArray{"read", "list_children"}}}));
    EXPECT_EQ(test::strings(result.value("source_roots")), (QStringList{root(), secondRoot}));
    // The key is absent, not false, when nothing was cut.
    EXPECT_FALSE(result.contains("truncated"));

    const QJsonObject inside = call("list_files", {{"path", board}});
    // Naming the board itself as the folder opens it up.
    EXPECT_TRUE(paths(inside.value("files")).contains(board + "/boards/A/a1.json"));
    // The source roots are given in full even when a single folder is listed.
    EXPECT_EQ(test::strings(inside.value("source_roots")), (QStringList{root(), secondRoot}));

    const QJsonObject notFolder{{"ok", false},
                                {"error", "path must be a folder inside Quillmar source roots."}};
    // A file inside the sources and a folder outside them get the same answer.
    EXPECT_EQ(call("list_files", {{"path", path("b.md")}}), notFolder);
    EXPECT_EQ(call("list_files", {{"path", outside.path()}}), notFolder);
}

// 299 notes, the folder Deep and the file in it make 301 items, one more than the cap. The file to
// go is the one lying deepest, although by name it would come second in the list.
TEST_F(AssistantToolsTest, ListingCapsAtThreeHundredDroppingTheDeepest) {
    for (int index = 0; index < 299; ++index) {
        // Pads the number to three digits, so 7 becomes n007.md.
        write(QString("n%1.md").arg(index, 3, 10, QChar('0')), "");
    }
    write("Deep/deepest.md", "");
    const QJsonObject result = call("list_files");
    const QStringList listed = paths(result.value("files"));
    EXPECT_EQ(listed.size(), 300);
    EXPECT_EQ(result.value("truncated"), true);
    // Counts the items before the cut, so a caller can tell how many are not shown.
    EXPECT_EQ(result.value("total_count"), 301);
    EXPECT_FALSE(listed.contains(path("Deep/deepest.md")));
    EXPECT_EQ(listed.first(), path("Deep"));
    EXPECT_EQ(result.value("note"),
              "Only the 300 shallowest items are listed. Call list_files with a folder path, or "
              "use search_files, to narrow the results.");
}

TEST_F(AssistantToolsTest, StructureListingEntersBoardsAndStartsWithTheItem) {
    const QString board = makeBoard();
    const QJsonObject result = call("list_structure_files", {{"path", board}});
    const QStringList listed = paths(result.value("files"));
    // A folder comes directly before its contents, and the starting item leads. The column's
    // main.json is sorted among the cards by name, hence after a3.json.
    EXPECT_EQ(listed, (QStringList{board, board + "/boards", board + "/boards/A",
                                   board + "/boards/A/a1.json", board + "/boards/A/a2.json",
                                   board + "/boards/A/a3.json", board + "/boards/A/main.json",
                                   board + "/boards/B", board + "/boards/B/b1.json",
                                   board + "/boards/B/main.json", board + "/main.json"}));
    // Given a file, the listing consists of that file alone.
    EXPECT_EQ(paths(call("list_structure_files", {{"path", board + "/main.json"}}).value("files")),
              QStringList{board + "/main.json"});
    EXPECT_EQ(call("list_structure_files", {{"path", outside.path()}}).value("error"),
              "Path is missing or outside Quillmar source roots.");
}

TEST_F(AssistantToolsTest, ReadsFilesAndFoldersWithTheirVersions) {
    const QString note = write("Plan.md", "# Plan\n");
    const QJsonObject file = call("read_file", {{"path", note}});
    // The whole object is compared, so an additional key would fail the test as well. The version
    // has no selections in it, because the content comes from disk.
    EXPECT_EQ(file, (QJsonObject{{"ok", true},
                                 {"path", note},
                                 {"kind", "file"},
                                 {"type", "markdown"},
                                 {"capabilities", QJsonArray{"read", "edit", "move"}},
                                 {"version", contentVersion("# Plan\n")},
                                 {"content", "# Plan\n"}}));

    const QJsonObject folder = call("read_file", {{"path", root()}});
    EXPECT_EQ(folder.value("kind"), "folder");
    EXPECT_EQ(folder.value("type"), "folder");
    // A folder's version is a single digest of 64 characters, unlike a file's pair of 129.
    EXPECT_EQ(folder.value("version").toString().size(), 64);
    // The children start with the folder itself, as in the structure listing.
    EXPECT_EQ(paths(folder.value("children")), (QStringList{root(), note}));

    // One byte above the cap. The error text is shared with files that are not valid UTF-8.
    write("big.md", QByteArray(noteAssistantMaxReadBytes + 1, 'x'));
    EXPECT_EQ(call("read_file", {{"path", path("big.md")}}).value("error"),
              "Unable to read this file as UTF-8 text, or the file is too large.");
}

TEST_F(AssistantToolsTest, NeverReadsThroughALinkOutOfTheSources) {
    QFile target(outsidePath("private.md"));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("outside text");
    target.close();
    QDir().mkpath(outsidePath("Folder"));
    ASSERT_TRUE(QFile::link(outsidePath("private.md"), path("link.md")));
    ASSERT_TRUE(QFile::link(outsidePath("Folder"), path("Linked")));
    // Both links lie in the source by name, but their targets do not. The error is the one for a
    // missing path, so it does not tell whether something exists out there.
    for (const QString& name : {QString("link.md"), QString("Linked")}) {
        EXPECT_EQ(call("read_file", {{"path", path(name)}}).value("error"),
                  "Path is missing or outside Quillmar source roots.");
        EXPECT_EQ(call("list_structure_files", {{"path", path(name)}}).value("ok"), false);
    }
    EXPECT_EQ(call("list_files", {{"path", path("Linked")}}).value("ok"), false);
}

TEST_F(AssistantToolsTest, SecretFilesAreReadOnlyAsTheUnlockedOpenNote) {
    const QString secret = write("Secret.md", "QuillmarSecretContent:v1:eyJ9");
    // No document is open yet, so the read is refused outright without asking for an unlock.
    EXPECT_EQ(call("read_file", {{"path", secret}}),
              (QJsonObject{{"ok", false},
                           {"error", "Secret content can only be read when it is the currently "
                                     "unlocked file."}}));

    const QJsonObject unlocked{{"path", secret},     {"kind", "file"},
                               {"type", "markdown"}, {"capabilities", QJsonArray{"read", "edit"}},
                               {"version", "v:1"},   {"content", "plain secret"}};
    context->open(secret, NoteAssistantFileType::markdown, false);
    context->secretAnswer = {
        {"ok", false}, {"cancelled", true}, {"error", "The secret note was not unlocked."}};
    // Set before the refused attempt on purpose: the plain text is within reach, and the read must
    // still not return it until the answer is ok.
    context->unlockedSnapshot = unlocked;
    // A cancelled unlock is handed on to the caller unchanged.
    EXPECT_EQ(call("read_file", {{"path", secret}}), context->secretAnswer);
    // One request so far, which also shows that the first read, with nothing open, made none.
    EXPECT_EQ(context->secretRequests, 1);

    context->secretAnswer = {{"ok", true}, {"unlocked", true}, {"path", secret}};
    QJsonObject expected = unlocked;
    // A successful read is the unlocked snapshot plus "ok". The "unlocked" key of the secret
    // answer does not appear in it.
    expected.insert("ok", true);
    EXPECT_EQ(call("read_file", {{"path", secret}}), expected);
    EXPECT_EQ(context->secretRequests, 2);
}

TEST_F(AssistantToolsTest, ReadsTheOpenNoteFromItsEditor) {
    const QString note = write("Open.md", "saved text");
    const QString other = write("Other.md", "");
    context->open(note, NoteAssistantFileType::markdown, true);
    // The editor's text and its version, selection included, differ from the file on disk, so the
    // answer shows which of the two was read.
    context->snapshot = QJsonObject{{"path", note},
                                    {"kind", "file"},
                                    {"type", "markdown"},
                                    {"capabilities", QJsonArray{"read", "edit"}},
                                    {"version", contentVersion("unsaved", {Range(2, 1)})},
                                    {"content", "unsaved"}};
    EXPECT_EQ(call("read_file", {{"path", note}}).value("content"), "unsaved");
    EXPECT_EQ(call("read_current_file").value("content"), "unsaved");

    // With another note open, the same path is read from disk again and its version carries no
    // selections.
    context->open(other, NoteAssistantFileType::markdown, true);
    const QJsonObject saved = call("read_file", {{"path", note}});
    EXPECT_EQ(saved.value("content"), "saved text");
    EXPECT_EQ(saved.value("version"), contentVersion("saved text"));
}

TEST_F(AssistantToolsTest, ReadCurrentFileGivesAnOpenBoardInFolderForm) {
    const QString board = makeBoard();
    context->open(board, NoteAssistantFileType::kanbanBoard, true);
    const QJsonObject result = call("read_current_file");
    EXPECT_EQ(result.value("kind"), "folder");
    EXPECT_EQ(result.value("type"), "kanban_board");
    // The entries of the structure listing: the board, its boards folder and main.json, column A
    // with three cards and its main.json, column B with one card and its main.json, 11 in total.
    EXPECT_EQ(paths(result.value("children")).size(), 11);
    // The version matches that of the folder on disk, not a token made of text and selections.
    EXPECT_EQ(result.value("version"), folderVersion(board, NoteAssistantSourceRoots({root()})));

    // Without a document, reading is an error, but asking for selections still succeeds, with a
    // null path and an empty list.
    service->setDocumentContext({});
    EXPECT_EQ(call("read_current_file"),
              (QJsonObject{{"ok", false}, {"error", "No current note or kanban board is open."}}));
    EXPECT_EQ(call("get_current_selections"), (QJsonObject{{"ok", true},
                                                           {"path", QJsonValue::Null},
                                                           {"type", "unknown"},
                                                           {"version", ""},
                                                           {"selections", QJsonArray()}}));
}

} // namespace
} // namespace quillmar
