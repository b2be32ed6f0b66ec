/*
 * Tests the calls through which an assistant reads and changes the document open in a pane. A read
 * hands out a version made from the text and the selected ranges together; a write must give back
 * the path and that version, and answers in JSON with a new version, a conflict or an error. A
 * locked note has to be unlocked through assistantSecretAccess and its password prompt before it
 * can be read. Later tests run a tool through the service on top of the pane, and check that a
 * write made past the editor reloads the open board or note.
 */
#include "NotePaneFixture.h"
#include "assistant/tools/NoteAssistantToolRun.h"
#include "assistant/tools/NoteAssistantToolService.h"
#include "assistant/tools/NoteAssistantVersions.h"
#include "platform/text/UndoManager.h"
#include "secret/SecretContentEnvelope.h"
#include "theme/HostedDocumentControllers.h"

#include <QDir>
#include <QJsonArray>
#include <QLayout>
#include <atomic>

namespace quillmar::test {
namespace {

// Takes any JSON value as content, so that a test can also send a number where a string is
// required.
QJsonObject replacement(const QString& id, const QJsonValue& content) {
    return {{"id", id}, {"content", content}};
}

class AssistantDocumentBridgeTests : public NotePaneFixture {
protected:
    // Opens Note.md with the text and selects the ranges.
    void openNote(const QByteArray& text, const std::vector<Range>& selections) {
        // The file has to be on disk before it is opened, and the ranges come last because they
        // select within the loaded text.
        source.write("Note.md", text);
        openFile("Note.md");
        ASSERT_NE(note(), nullptr);
        textView()->applyCursorRanges(selections);
    }

    QString notePath() const { return sourcePath("Note.md"); }
    // Read anew at each call, so it covers the text and ranges of that moment; a test that needs
    // an outdated version must keep an earlier result.
    QString currentVersion() const {
        return pane->assistantSelections().value("version").toString();
    }

    // Sends the version of right now, so it does not run into a version conflict; the conflict
    // test calls the pane directly with an older one.
    QJsonObject replaceSelections(const QJsonArray& replacements) {
        return pane->assistantReplaceSelections(replacements, notePath(), currentVersion());
    }
};

TEST_F(AssistantDocumentBridgeTests, NothingOpenAnswersEmpty) {
    EXPECT_EQ(pane->assistantFileType(), NoteAssistantFileType::unknown);
    EXPECT_FALSE(pane->isCurrentFileEditableByAssistant());
    EXPECT_FALSE(pane->assistantFileSnapshot());
    const QJsonObject selections = pane->assistantSelections();
    EXPECT_TRUE(selections.value("path").isNull());
    EXPECT_EQ(selections.value("type"), "unknown");
    EXPECT_EQ(selections.value("version"), "");
    EXPECT_TRUE(selections.value("selections").toArray().isEmpty());
    // With nothing open there is nothing to unlock, so the answer is a success and not an error.
    const QJsonObject access = pane->assistantSecretAccess();
    EXPECT_TRUE(access.value("ok").toBool());
    EXPECT_TRUE(access.value("unlocked").toBool());
}

TEST_F(AssistantDocumentBridgeTests, OpenItemsAreClassifiedAndOnlyNotesAreEditable) {
    struct Case {
        QString name;
        bool directory;
        NoteAssistantFileType type;
        bool editable;
    };
    // The extension decides whatever its case: "Notes.MD" is markdown and "Board.Kanban" a board.
    // A board is a directory, the others are files.
    const QList<Case> cases{
        {"Notes.MD", false, NoteAssistantFileType::markdown, true},
        {"notes.txt", false, NoteAssistantFileType::unknown, false},
        {"Talk.llm", false, NoteAssistantFileType::chat, false},
        {"Board.Kanban", true, NoteAssistantFileType::kanbanBoard, true},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name.toStdString());
        if (item.directory) {
            ASSERT_TRUE(QDir(source.path()).mkpath(item.name));
        } else {
            source.write(item.name, "text");
        }
        openFile(item.name);
        EXPECT_EQ(pane->assistantFileType(), item.type);
        EXPECT_EQ(pane->isCurrentFileEditableByAssistant(), item.editable);
        // "v" is not a version the pane gave out, yet the answer is the editability error and not
        // a conflict: that check comes before the version is compared.
        if (!item.editable) {
            EXPECT_EQ(pane->assistantReplaceFile("x", sourcePath(item.name), "v").value("error"),
                      "The current file is not editable by the assistant.");
            EXPECT_EQ(
                pane->assistantReplaceSelections({}, sourcePath(item.name), "v").value("error"),
                "The current file is not editable by the assistant.");
        }
    }
    // A plain-text file in the note editor is read as markdown but never edited.
    openFile("notes.txt");
    EXPECT_EQ(pane->assistantSelections().value("type"), "markdown");
    EXPECT_EQ(pane->assistantFileSnapshot()->value("content"), "text");
}

TEST_F(AssistantDocumentBridgeTests, SnapshotAndSelectionsReadTheEditor) {
    openNote("Hello brave new world", {Range(6, 5), Range(16, 0)});
    // Position 21 is the end of the loaded text. The mark is added in the editor, so the snapshot
    // has to come from there and not from what was loaded.
    textView()->insertText(QStringLiteral("!"), Range(21, 0));
    // Set again after the insertion, because the version compared below depends on exactly these
    // ranges.
    textView()->applyCursorRanges({Range(6, 5), Range(16, 0)});

    const QJsonObject snapshot = *pane->assistantFileSnapshot();
    EXPECT_EQ(snapshot.value("path"), notePath());
    EXPECT_EQ(snapshot.value("kind"), "file");
    EXPECT_EQ(snapshot.value("content"), "Hello brave new world!");
    EXPECT_EQ(snapshot.value("version"),
              contentVersion("Hello brave new world!", {Range(6, 5), Range(16, 0)}));

    const QJsonObject selections = pane->assistantSelections();
    EXPECT_EQ(selections.value("version"), snapshot.value("version"));
    const QJsonArray entries = selections.value("selections").toArray();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].toObject().value("id"), "selection_0");
    EXPECT_EQ(entries[0].toObject().value("text"), "brave");
    EXPECT_EQ(entries[1].toObject().value("id"), "selection_1");
    EXPECT_EQ(entries[1].toObject().value("text"), "");
    // A caret is an entry of its own, with empty text and its position as the start, so it can be
    // the target of a replacement.
    EXPECT_EQ(entries[1].toObject().value("range").toObject().value("start"), 16);

    // Preview mode hides the note from the assistant.
    note()->showPreview(fileModel("Note.md"), QStringLiteral("preview"), std::nullopt,
                        std::nullopt);
    EXPECT_FALSE(pane->assistantFileSnapshot());
    EXPECT_TRUE(pane->assistantSelections().value("path").isNull());
}

TEST_F(AssistantDocumentBridgeTests, AVersionReadBeforeACaretMoveConflicts) {
    openNote("unchanged text", {Range(3, 0)});
    const QString before = currentVersion();
    // Only the caret moves, from 3 to 4. The text stays the same, but the ranges are part of the
    // version, so the one kept in "before" is outdated.
    textView()->applyCursorRanges({Range(4, 0)});

    const QJsonObject file = pane->assistantReplaceFile("new", notePath(), before);
    EXPECT_TRUE(file.value("conflict").toBool());
    // The conflict answer carries the version that is valid now, and the refused write has not
    // changed it.
    EXPECT_EQ(file.value("current_version"), currentVersion());
    EXPECT_EQ(file.value("error"),
              "The file changed after it was read. Read it again before writing.");
    const QJsonObject selections =
        pane->assistantReplaceSelections({replacement("selection_0", "x")}, notePath(), before);
    EXPECT_TRUE(selections.value("conflict").toBool());
    EXPECT_EQ(selections.value("current_version"), currentVersion());
    EXPECT_EQ(textView()->string(), "unchanged text");

    // Another path is a conflict without a version.
    const QJsonObject otherPath =
        pane->assistantReplaceFile("new", sourcePath("Other.md"), currentVersion());
    EXPECT_TRUE(otherPath.value("conflict").toBool());
    EXPECT_FALSE(otherPath.contains("current_version"));
}

// Offsets refer to the text before the edit, so the later range goes first: replacing 20 to 25
// leaves position 5 valid. In the other order the first text, 7 characters longer than "uick",
// would push "jumps" to 27 and the second replacement would hit the wrong place.
TEST_F(AssistantDocumentBridgeTests, SelectionsAreReplacedHighestFirstInOneEdit) {
    //                   0    5    10   15   20   25
    openNote(QByteArray("The quick brown fox jumps over"), {Range(5, 4), Range(20, 5)});
    ASSERT_EQ(pane->assistantSelections().value("selections").toArray()[0].toObject().value("text"),
              "uick");

    const QJsonObject result = replaceSelections(
        {replacement("selection_0", "UICK-LONGER"), replacement("selection_1", "J")});
    ASSERT_TRUE(result.value("ok").toBool()) << result.value("error").toString().toStdString();
    const QString expected = "The qUICK-LONGER brown fox J over";
    EXPECT_EQ(textView()->string(), expected);
    // The new texts are selected and the answer's version covers them.
    EXPECT_EQ(textView()->multiCursorSelectedRanges(),
              (std::vector<Range>{Range(5, 11), Range(27, 1)}));
    // Range 5 keeps its start and takes the new length 11. The second moves by 11 - 4 = 7, from 20
    // to 27, and is 1 long.
    EXPECT_EQ(result.value("version"), contentVersion(expected, {Range(5, 11), Range(27, 1)}));
    // Waits for the file, whereas after a whole file replacement the tests read it straight away.
    EXPECT_TRUE(waitForFile("Note.md", expected.toUtf8()));

    // One undo step takes both replacements back.
    textView()->undoManager()->undo();
    EXPECT_EQ(textView()->string(), "The quick brown fox jumps over");
}

TEST_F(AssistantDocumentBridgeTests, ReplacementIdsMustCoverEverySelection) {
    struct Case {
        const char* name;
        QJsonArray request;
        QString error;
    };
    // Two stages of checking: entries that are malformed or repeat an id give uniqueError, and a
    // well-formed list that leaves out a selection gives idsError. The "empty element" case breaks
    // both rules, as selection_0 is missing too, and gets uniqueError, so the entries are checked
    // first.
    const QString idsError = "Replacement ids must match the current selection ids.";
    const QString uniqueError = "Each replacement requires a unique id and content.";
    const QList<Case> cases{
        {"missing selection_1", {replacement("selection_0", "a")}, idsError},
        {"empty list", {}, idsError},
        {"duplicate id",
         {replacement("selection_0", "a"), replacement("selection_0", "b"),
          replacement("selection_1", "c")},
         uniqueError},
        {"content not a string",
         {replacement("selection_0", 3), replacement("selection_1", "c")},
         uniqueError},
        {"empty element", {QJsonObject(), replacement("selection_1", "c")}, uniqueError},
    };
    // Opened once for all cases. Each refused request has to leave the text as it was, or the next
    // case would start from something else.
    openNote("one two three", {Range(0, 3), Range(8, 5)});
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        const QJsonObject result = replaceSelections(item.request);
        EXPECT_FALSE(result.value("ok").toBool());
        EXPECT_EQ(result.value("error"), item.error);
        EXPECT_EQ(textView()->string(), "one two three");
    }
    // An id that names no selection is ignored.
    const QJsonObject result =
        replaceSelections({replacement("selection_0", "1"), replacement("selection_1", "3"),
                           replacement("selection_7", "ignored")});
    EXPECT_TRUE(result.value("ok").toBool());
    EXPECT_EQ(textView()->string(), "1 two 3");
}

TEST_F(AssistantDocumentBridgeTests, ACaretReplacementInserts) {
    // Range(1, 0) covers no characters, so replacing it removes nothing and puts the new text
    // between "a" and "b".
    openNote("ab", {Range(1, 0)});
    EXPECT_TRUE(replaceSelections({replacement("selection_0", "XY")}).value("ok").toBool());
    EXPECT_EQ(textView()->string(), "aXYb");
}

TEST_F(AssistantDocumentBridgeTests, ARefusedChangeAppliesNoReplacement) {
    openNote("one two three", {Range(0, 3), Range(8, 5)});
    // Makes the view itself refuse edits while the note still counts as editable for the
    // assistant, so the error comes from the edit and not from the earlier check.
    textView()->setEditable(false);
    const QJsonObject result =
        replaceSelections({replacement("selection_0", "1"), replacement("selection_1", "3")});
    // The error names selection_1 because the highest range is tried first; selection_0 must not
    // be applied after that.
    EXPECT_EQ(result.value("error"), "The editor rejected replacement for selection_1.");
    EXPECT_EQ(textView()->string(), "one two three");
    EXPECT_EQ(pane->assistantReplaceFile("new", notePath(), currentVersion()).value("error"),
              "The editor rejected the replacement.");
    EXPECT_EQ(source.read("Note.md"), "one two three");
}

TEST_F(AssistantDocumentBridgeTests, WholeFileReplacementSavesAtOnce) {
    openNote("old text", {Range(4, 0)});
    // Created after the note is open, so it counts just the writes made from here on.
    FileWriteCounter writes(source.path(), "Note.md");
    const QJsonObject same = pane->assistantReplaceFile("old text", notePath(), currentVersion());
    EXPECT_TRUE(same.value("ok").toBool());
    // Replacing the text with the same text still writes the file once, and the version stays the
    // same because neither text nor caret changed.
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(same.value("version"), contentVersion("old text", {Range(4, 0)}));

    const QJsonObject result = pane->assistantReplaceFile("new", notePath(), currentVersion());
    EXPECT_TRUE(result.value("ok").toBool());
    EXPECT_EQ(result.value("path"), notePath());
    EXPECT_EQ(result.value("type"), "markdown");
    // Read without waiting: the file must hold the new text by the time the call returns.
    EXPECT_EQ(source.read("Note.md"), "new");
    // The caret stays where it was, within the new text.
    EXPECT_EQ(textView()->multiCursorSelectedRanges(), std::vector<Range>{Range(3, 0)});
    // The caret was at 4, but "new" has 3 characters, so it is held at the end, and the returned
    // version is made with the adjusted caret.
    EXPECT_EQ(result.value("version"), contentVersion("new", {Range(3, 0)}));
}

TEST_F(AssistantDocumentBridgeTests, WholeFileReplacementKeepsCaretsWithTheirText) {
    // A caret in "second" and a selection of "Title".
    openNote("Title\nsecond", {Range(9, 0), Range(0, 5)});
    // The added line and its line break are 13 characters placed before "second", so the caret
    // moves from 9 to 22 and stays after "sec". "Title" lies before the change and keeps Range(0,
    // 5). The ranges come back in the order they were applied, not sorted by position.
    const QString added = "Title\nA line above\nsecond";
    ASSERT_TRUE(
        pane->assistantReplaceFile(added, notePath(), currentVersion()).value("ok").toBool());
    EXPECT_EQ(textView()->multiCursorSelectedRanges(),
              (std::vector<Range>{Range(22, 0), Range(0, 5)}));
}

class AssistantSecretNoteTests : public AssistantDocumentBridgeTests {
protected:
    // The order matters: the password answers must be waiting before enableSecretContent asks for
    // them, and the note can be locked only once it has secret content.
    void openLockedNote() {
        openNote("secret words", {Range(0, 0)});
        setupAnswers = {{"pw", "pw"}};
        enableSecretContent();
        ASSERT_TRUE(pane->lockSecretContent());
        ASSERT_TRUE(note()->isLocked());
    }
};

TEST_F(AssistantSecretNoteTests, PromptAsksAgainUntilTheRightPassword) {
    openLockedNote();
    // While locked, the note gives no content and takes no write; the refusal is the same one as
    // for a file type that cannot be edited.
    EXPECT_FALSE(pane->assistantFileSnapshot());
    EXPECT_FALSE(pane->isCurrentFileEditableByAssistant());
    EXPECT_EQ(pane->assistantReplaceFile("x", notePath(), "v").value("error"),
              "The current file is not editable by the assistant.");

    // An empty answer and a wrong one each lead to another prompt with its own alert, and the
    // third answer unlocks. That makes two alerts for three answers.
    assistantPasswordAnswers = {QString(), QStringLiteral("wrong"), QStringLiteral("pw")};
    const QJsonObject access = pane->assistantSecretAccess();
    EXPECT_EQ(secretAlerts, QStringList({"Enter the content password.", "Incorrect password."}));
    EXPECT_TRUE(access.value("ok").toBool());
    EXPECT_TRUE(access.value("unlocked").toBool());
    EXPECT_EQ(access.value("path"), notePath());
    // Once unlocked, the snapshot holds the readable words, not the envelope.
    EXPECT_EQ(pane->assistantFileSnapshot()->value("content"), "secret words");
    EXPECT_TRUE(pane->isCurrentFileEditableByAssistant());
}

TEST_F(AssistantSecretNoteTests, CancelKeepsTheNoteLocked) {
    openLockedNote();
    // No value means the prompt was cancelled, unlike the empty string above, which only makes it
    // ask again.
    assistantPasswordAnswers = {std::nullopt};
    const QJsonObject access = pane->assistantSecretAccess();
    EXPECT_FALSE(access.value("ok").toBool());
    EXPECT_TRUE(access.value("cancelled").toBool());
    EXPECT_EQ(access.value("error"), "The secret note was not unlocked.");
    EXPECT_TRUE(note()->isLocked());
    // The file still starts with the envelope's prefix, so a cancelled prompt leaves the readable
    // text off the disk.
    EXPECT_TRUE(source.read("Note.md").startsWith(SecretContentEnvelope::prefix.latin1()));
}

// The tools run on a background thread and wait for the main thread, which
// answers the prompt in its own event loop and is never blocked by them.
TEST_F(AssistantSecretNoteTests, AToolReadsALockedNoteAfterThePrompt) {
    openLockedNote();
    NoteAssistantToolService tools(NoteAssistantToolService::Environment{
        .sourcePaths = [this] { return QStringList{source.path()}; }});
    // Has to come before execute: the service gets only the source paths from its environment, and
    // the open document through this context.
    tools.setDocumentContext(pane->assistantDocumentContext());
    assistantPasswordAnswers = {QStringLiteral("pw")};
    std::atomic<bool> done = false;
    QJsonObject result;
    const auto run = tools.execute("read_current_file", {}, [&](QJsonObject answer) {
        // The answer is stored before the flag is set, so whoever sees done as true can read a
        // complete result, even from another thread.
        result = std::move(answer);
        done = true;
    });
    // Unlocking derives the key twice, which takes seconds under the sanitizers.
    const bool answered = waitUntil([&] { return done.load(); }, 60000);
    if (!answered) {
        // Cancelled before the ASSERT can leave the test, since the callback refers to the local
        // variables result and done.
        run->cancel();
    }
    ASSERT_TRUE(answered);
    EXPECT_TRUE(result.value("ok").toBool());
    EXPECT_EQ(result.value("content"), "secret words");
}

// A recording stand-in for the board controller, which lives above this library.
class RecordingBoard : public ViewController, public KanbanDocumentController {
public:
    const std::shared_ptr<FileModel>& fileModel() const override { return fileModel_; }
    void setFileModel(std::shared_ptr<FileModel> fileModel) override {
        fileModel_ = std::move(fileModel);
    }
    void setModifiedDate(std::optional<FileTime>) override {}
    // Keeps the force flag of each call, so a test can tell both how often the board was reloaded
    // and how.
    void reloadBoard(bool force) override { reloads.append(force); }
    void open(std::shared_ptr<FileModel> fileModel, std::optional<FileTime>) override {
        fileModel_ = std::move(fileModel);
    }
    // This and the next four answers describe a board with nothing unsaved, nothing loading and no
    // change on disk, so that no such state plays into the test.
    bool flushPendingCardSaves() override { return true; }
    QList<UnwrittenEdit> flushPendingCardSavesAtTermination() override { return {}; }
    bool hasPendingCardSaves() const override { return false; }
    bool isLoadingBoard() const override { return false; }
    bool packageChangedOnDisk() const override { return false; }
    void focusBoard() override {}

    // Static because the pane gets the board from a factory and holds it itself; a test can read
    // the calls without reaching for the object. It is shared by all boards and outlives them, so
    // it must be cleared before counting.
    inline static QList<bool> reloads;

protected:
    QWidget* loadView() override { return new QWidget; }

private:
    std::shared_ptr<FileModel> fileModel_;
};

TEST_F(AssistantDocumentBridgeTests, AWriteInsideTheOpenBoardReloadsIt) {
    auto environment = this->environment();
    // The factory has to be replaced before the pane is built from this environment; the new pane
    // then takes the place of the fixture's own.
    environment.documents.makeKanbanController = [] { return std::make_unique<RecordingBoard>(); };
    pane = std::make_unique<MainViewController>(environment);
    window->layout()->addWidget(pane->view());
    ASSERT_TRUE(QDir(source.path()).mkpath("Board.kanban/boards"));
    // A neighbour whose name begins with the open board's whole name, to tell a path inside the
    // board from one that merely starts with the same characters.
    ASSERT_TRUE(QDir(source.path()).mkpath("Board.kanban2"));
    openFile("Board.kanban");
    ASSERT_NE(dynamic_cast<RecordingBoard*>(pane->shownChild()), nullptr);
    EXPECT_TRUE(pane->isCurrentFileEditableByAssistant());
    // A board counts as editable, yet both direct replacements are refused: its files are changed
    // one by one through the tools named in the message.
    EXPECT_EQ(pane->assistantReplaceFile("x", sourcePath("Board.kanban"), "v").value("error"),
              "Use list_structure_files, read_file, and replace_file for kanban board files.");
    EXPECT_EQ(pane->assistantReplaceSelections({}, sourcePath("Board.kanban"), "v").value("error"),
              "Current selections are only available for markdown notes.");

    RecordingBoard::reloads.clear(); // the load of the board itself
    pane->reloadAfterAssistantWrite(QUrl::fromLocalFile(sourcePath("Board.kanban2/card.json")));
    // "Board.kanban2/card.json" begins with the text "Board.kanban" but lies outside that folder,
    // so comparing plain prefixes would reload here by mistake.
    EXPECT_TRUE(RecordingBoard::reloads.isEmpty());
    pane->reloadAfterAssistantWrite(
        QUrl::fromLocalFile(sourcePath("Board.kanban/boards/./todo/card.json")));
    // The "/./" in the path must not hide that the file is inside the board. The card was not
    // created on disk, so the path alone decides. One forced reload is expected.
    EXPECT_EQ(RecordingBoard::reloads, QList<bool>{true});
}

TEST_F(AssistantDocumentBridgeTests, AWriteOfTheOpenNoteLoadsItAgain) {
    openNote("before", {Range(0, 0)});
    // Writes past the editor, as a tool does when it changes a file, so the view still has
    // "before" to replace.
    source.write("Note.md", "after");
    pane->reloadAfterAssistantWrite(QUrl::fromLocalFile(notePath()));
    // The load may finish after the call has returned, so the text is polled, and note() is
    // checked first in case no note is shown in between.
    ASSERT_TRUE(waitUntil([this] { return note() && textView()->string() == "after"; }));
}

} // namespace
} // namespace quillmar::test
