/*
 * Checks the tools that change files: replacing, validating and creating notes, cards and boards.
 * A replacement carries the version the caller last read, and the tests show that a stale version,
 * a secret file or a wrong type leaves the bytes on disk as they were. A note that is open is
 * handed to the document context instead of being written to disk. The fixture records what
 * follows a write, namely the reloads asked of the context and the source list notices in
 * "posted".
 */
#include "AssistantToolsFixture.h"
#include "assistant/tools/NoteAssistantVersions.h"

#include <QDir>
#include <QFile>

namespace quillmar {
namespace {

using test::SourceListRecordingTest;

// Wraps the two calls used most. The recording fixture underneath lets a test check that a refused
// call announced nothing.
class WritingToolsTest : public SourceListRecordingTest {
protected:
    QJsonObject replace(const QString& target, const QString& content, const QString& version) {
        return call("replace_file",
                    {{"path", target}, {"content", content}, {"expected_version", version}});
    }
    // Without content the argument is left out of the call, which is not the same as sending an
    // empty text.
    QJsonObject create(const QString& target, const QString& type,
                       const std::optional<QString>& content = std::nullopt) {
        QJsonObject arguments{{"path", target}, {"type", type}};
        if (content) {
            arguments.insert("content", *content);
        }
        return call("create_file", arguments);
    }
};

TEST_F(WritingToolsTest, ReplacesAFileWhoseVersionIsCurrent) {
    const QString note = write("Plan.md", "old");
    const QJsonObject result = replace(note, "new text", contentVersion("old"));
    EXPECT_EQ(result, (QJsonObject{{"ok", true},
                                   {"path", note},
                                   {"type", "markdown"},
                                   {"version", contentVersion("new text")}}));
    EXPECT_EQ(read("Plan.md"), "new text");
    // The version returned by a write matches the one a fresh read gives, so a caller can go on to
    // its next replacement without reading again.
    EXPECT_EQ(call("read_file", {{"path", note}}).value("version"), result.value("version"));
    // Exactly one reload is asked for, naming the file that was written.
    EXPECT_EQ(context->reloads, QList<QUrl>{QUrl::fromLocalFile(note)});
}

TEST_F(WritingToolsTest, StaleVersionIsAConflictAndLeavesTheBytes) {
    // The carriage return and the two-byte letter would show any rewriting of line ends or
    // encoding in the comparison at the end.
    const QByteArray bytes = "line one\r\nline two\xc3\xa9\n";
    const QString note = write("Plan.md", bytes);
    const QString stale = contentVersion("line one");
    // The conflict reports the current version, computed from the decoded text, but not the new
    // content; the error tells the caller to read again.
    EXPECT_EQ(replace(note, "overwritten", stale),
              (QJsonObject{{"ok", false},
                           {"conflict", true},
                           {"current_version", contentVersion(QString::fromUtf8(bytes))},
                           {"error", "The file changed after it was read. Read it again before "
                                     "writing."}}));
    EXPECT_EQ(read("Plan.md"), bytes);
}

TEST_F(WritingToolsTest, RefusesWhatCannotBeReplaced) {
    const QString board = makeBoard();
    const QString chat = write("talk.llm", "{}");
    // One byte more than the read limit, the smallest size that is refused.
    const QString big = write("big.md", QByteArray(noteAssistantMaxReadBytes + 1, 'x'));
    const QString card = board + "/boards/A/a1.json";
    const QString cardBytes = QString::fromUtf8(read("Plan.kanban/boards/A/a1.json"));
    const QString onlyEditable =
        "Only markdown files and kanban structure JSON files can be replaced.";

    EXPECT_EQ(replace(board, "{}", "v").value("error"), onlyEditable);
    // The version is right, so the refusal rests on the file's type alone.
    EXPECT_EQ(replace(chat, "{}", contentVersion("{}")).value("error"), onlyEditable);
    // Content is checked before the version: with both wrong, the answer is the JSON error and not
    // a conflict.
    EXPECT_TRUE(
        replace(card, "{oops", "stale").value("error").toString().startsWith("Invalid JSON: "));
    EXPECT_EQ(read("Plan.kanban/boards/A/a1.json"), cardBytes.toUtf8());
    // An array is accepted for a card; the check asks for valid JSON, not for the fields of a
    // card.
    EXPECT_EQ(replace(card, "[]", contentVersion(cardBytes)).value("ok"), true);
    // A version cannot be compared without reading the current content, so a file too large to
    // read is not replaced either.
    EXPECT_EQ(replace(big, "x", "v").value("error"),
              "Unable to read current file content before writing.");
    // A path outside the source roots counts as no path, so it shares the message for missing
    // arguments.
    EXPECT_EQ(replace(outsidePath("x.md"), "x", "v").value("error"),
              "path, content, and expected_version are required.");
    EXPECT_EQ(call("replace_file", {{"path", card}, {"content", "[]"}}).value("error"),
              "path, content, and expected_version are required.");
}

TEST_F(WritingToolsTest, SecretFilesAreNeverOverwrittenWithPlainText) {
    const QByteArray sealed = "QuillmarSecretContent:v1:eyJ9";
    const QString secret = write("Secret.md", sealed);
    const QJsonObject refused{
        {"ok", false},
        {"error", "Secret content can only be changed when it is the currently unlocked file."}};
    // The secret check comes before the version check. A wrong version gets the plain refusal,
    // without the conflict's "current_version", and the right version in the next call gets the
    // same.
    EXPECT_EQ(replace(secret, "plain", "guess"), refused);
    EXPECT_EQ(replace(secret, "plain", contentVersion(QString::fromUtf8(sealed))), refused);
    EXPECT_EQ(read("Secret.md"), sealed);
}

TEST_F(WritingToolsTest, TheOpenNoteIsReplacedThroughItsEditor) {
    const QString note = write("Open.md", "saved");
    context->open(note, NoteAssistantFileType::markdown, true);
    // A prepared answer from the context. Getting it back unchanged shows that the tool passes the
    // editor's result on.
    context->replaceAnswer = {
        {"ok", true}, {"path", note}, {"type", "markdown"}, {"version", "v2"}};

    // The version "v1" is handed to the context as it is, and no conflict with the saved file is
    // reported: for an open note the comparison is the editor's task.
    EXPECT_EQ(replace(note, "edited", "v1"), context->replaceAnswer);
    // The file keeps its saved text, as the edit went to the editor and nothing was written beside
    // it.
    EXPECT_EQ(read("Open.md"), "saved");
    EXPECT_EQ(context->replaceCalls,
              QList<QStringList>{(QStringList{"file", "edited", note, "v1"})});

    EXPECT_EQ(
        call("replace_current_selections",
             {{"replacements", QJsonArray{QJsonObject{{"id", "selection_0"}, {"content", "x"}}}},
              {"expected_path", note},
              {"expected_version", "v1"}}),
        context->replaceAnswer);
    EXPECT_EQ(context->replaceCalls.last(), (QStringList{"selections", "1", note, "v1"}));

    context->editable = false;
    EXPECT_EQ(call("replace_current_file",
                   {{"content", "x"}, {"expected_path", note}, {"expected_version", "v"}}),
              (QJsonObject{{"ok", false},
                           {"error", "The current file is not editable by the assistant."}}));
    // The note is still marked as not editable here, yet the missing version is what gets
    // reported, so arguments are checked first.
    EXPECT_EQ(
        call("replace_current_file", {{"content", "x"}, {"expected_path", note}}).value("error"),
        "content, expected_path, and expected_version are required.");

    // With no document context at all the error differs from that for an open note that may not be
    // edited.
    service->setDocumentContext({});
    EXPECT_EQ(call("replace_current_file",
                   {{"content", "x"}, {"expected_path", note}, {"expected_version", "v"}})
                  .value("error"),
              "No editable current file is open.");
}

TEST_F(WritingToolsTest, ValidatesContentForTheRequestedType) {
    const QString note = write("Plan.md", "");
    const QString chat = write("talk.llm", "{}");
    const auto validate = [&](const QString& target, const QString& type, const QString& content) {
        return call("validate_file_content",
                    {{"path", target}, {"type", type}, {"content", content}});
    };
    const QJsonObject valid{{"ok", true}, {"valid", true}};
    // The path does not exist yet, so there is no actual type to hold against the requested one,
    // and only the content decides.
    EXPECT_EQ(validate(path("new.json"), "kanban_card", "{}"), valid);
    EXPECT_EQ(validate(path("new.json"), "kanban_card", "[]"), valid);
    // A bare number is refused: the content has to be an object or an array at its top.
    EXPECT_TRUE(validate(path("new.json"), "kanban_card", "42")
                    .value("error")
                    .toString()
                    .startsWith("Invalid JSON: "));
    // A board is a folder, so the text sent along for it is not parsed.
    EXPECT_EQ(validate(path("Board.kanban"), "kanban_board", "not json"), valid);
    // The file exists, and its actual type wins over the requested one even though "{}" would be
    // valid for a card.
    EXPECT_EQ(validate(note, "kanban_card", "{}").value("error"),
              "Requested type kanban_card does not match actual type markdown.");
    EXPECT_EQ(validate(chat, "chat", "{}").value("error"), "This semantic type is read-only.");
    // The type name is accepted here in spite of its capital letter.
    EXPECT_EQ(validate(note, "Markdown", "anything"), valid);
    EXPECT_EQ(validate(outsidePath("x.md"), "markdown", "").value("error"),
              "Path is missing or outside Quillmar source roots.");
}

TEST_F(WritingToolsTest, CreatesNotesCardsAndBoards) {
    // Neither "Deep" nor "Er" exists, so the tool has to make the folders on the way. Leaving out
    // the content creates an empty note.
    const QJsonObject note = create(path("Deep/Er/idea.md"), "markdown");
    EXPECT_EQ(note, (QJsonObject{{"ok", true},
                                 {"path", path("Deep/Er/idea.md")},
                                 {"type", "markdown"},
                                 {"version", contentVersion("")}}));
    EXPECT_EQ(read("Deep/Er/idea.md"), "");

    // Creating a board makes a folder with its own main.json. The content "ignored" is no JSON and
    // still causes no error.
    const QJsonObject board = create(path("Plan.kanban"), "kanban_board", "ignored");
    EXPECT_EQ(board.value("ok"), true);
    EXPECT_TRUE(QFileInfo(path("Plan.kanban/main.json")).isFile());
    EXPECT_EQ(board.value("version"),
              call("read_file", {{"path", path("Plan.kanban")}}).value("version"));

    // For a card, missing content counts as empty text, which is not JSON, so the call fails and
    // the same path is still free for the next one.
    EXPECT_TRUE(create(path("Plan.kanban/boards/C/c1.json"), "kanban_card")
                    .value("error")
                    .toString()
                    .startsWith("Invalid JSON: "));
    EXPECT_EQ(
        create(path("Plan.kanban/boards/C/c1.json"), "kanban_card", R"({"body": "x"})").value("ok"),
        true);
    // The main.json inside a column is created under the board type, not as a card.
    EXPECT_EQ(create(path("Plan.kanban/boards/C/main.json"), "kanban_board",
                     R"({"name": "C", "cardOrder": ["c1"]})")
                  .value("type"),
              "kanban_board");
    // One notice for each of the four successful creations: note, board, card and column. The
    // refused card adds none.
    EXPECT_EQ(posted.size(), 4);
    EXPECT_TRUE(posted.first().isEmpty());
}

TEST_F(WritingToolsTest, CreateRefusesUnsafeOrMismatchedPaths) {
    QDir(root()).mkpath("Existing");
    QDir().mkpath(outsidePath("Out"));
    // A link inside the root that leads outside it: the path looks allowed as text and is refused
    // only once the link is resolved.
    ASSERT_TRUE(QFile::link(outsidePath("Out"), path("Escape")));
    const auto error = [&](const QString& target, const QString& type, const QString& content) {
        return create(target, type, content).value("error").toString();
    };
    // "Existing" is a folder and no markdown name, but the existence check answers before the type
    // is compared.
    EXPECT_EQ(error(path("Existing"), "markdown", ""), "A file already exists at this path.");
    EXPECT_EQ(error(path("x.llm"), "chat", "{}"),
              "Only markdown, kanban_board, and kanban_card files can be created.");
    EXPECT_EQ(error(path("x.md"), "note", ""), "path and a supported type are required.");
    EXPECT_EQ(error(outsidePath("x.md"), "markdown", ""),
              "path and a supported type are required.");
    EXPECT_EQ(error(path("Escape/x.md"), "markdown", ""),
              "path and a supported type are required.");
    // "Sub" does not exist, so the path cannot be resolved as a whole; the link has to be noticed
    // in the part that does exist.
    EXPECT_EQ(error(path("Escape/Sub/x.md"), "markdown", ""),
              "path and a supported type are required.");
    // The rule on hidden names answers before the type comparison, which would refuse a JSON file
    // outside a board as well.
    EXPECT_EQ(error(path(".quillmar.json"), "kanban_card", "{}"),
              "Hidden names (beginning with \".\") cannot be created by the assistant.");
    // The rule covers every part of the path, so a visible file name below a hidden folder is
    // refused too.
    EXPECT_EQ(error(path(".git/hooks/x.md"), "markdown", ""),
              "Hidden names (beginning with \".\") cannot be created by the assistant.");
    EXPECT_EQ(error(path("notes.txt"), "markdown", ""),
              "Requested type markdown does not match actual type unknown.");
    // The ending is compared with its case, so ".KANBAN" does not make a board.
    EXPECT_EQ(error(path("Plan.KANBAN"), "kanban_board", "{}"),
              "Requested type kanban_board does not match actual type unknown.");
    // A JSON file is a card through its place inside a board; directly below the root its type is
    // unknown.
    EXPECT_EQ(error(path("card.json"), "kanban_card", "{}"),
              "Requested type kanban_card does not match actual type unknown.");
    EXPECT_FALSE(QDir(outsidePath("Out")).exists("x.md"));
    // The refusals have to come before any folder is made, otherwise a failed call would leave an
    // empty ".git" behind.
    EXPECT_FALSE(QFileInfo::exists(path(".git")));
    EXPECT_TRUE(posted.isEmpty());
}

} // namespace
} // namespace quillmar
