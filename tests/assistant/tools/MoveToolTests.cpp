/*
 * Checks what move_file does to cards and to notes. A card move has to keep the cardOrder lists in
 * the columns' main.json files in step with the card files, whereas a note move carries along what
 * is recorded under the old path: pins, folded headers, the recent item, the open chat and the
 * history. Refused moves are checked for leaving files and records as they were. The base fixture
 * collects the posted source list updates, so a test can tell whether a move was announced. Pin
 * edits run in the background and have to be waited for before their result is compared.
 */
#include "AssistantToolsFixture.h"
#include "assistant/tools/NoteAssistantVersions.h"
#include "platform/core/UserDefaults.h"
#include "storage/ApplicationStateStore.h"
#include "storage/ChatDocument.h"
#include "storage/Notifications.h"
#include "storage/OpenChatRegistry.h"
#include "storage/SectionModel.h"
#include "storage/SectionSettingsStore.h"
#include "storage/SourceService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <atomic>
#include <nlohmann/json.hpp>

namespace quillmar {
namespace {

using test::SourceListRecordingTest;

// The least that can be registered as an open chat. The tests compare which object is registered,
// so it needs no content.
class OpenChat : public ChatDocument {
public:
    nlohmann::json record() const override { return nlohmann::json::object(); }
    void relocateBoundFiles(const QUrl&, const QUrl&) override {}
};

class MoveToolTest : public SourceListRecordingTest {
protected:
    // Leaves out insert_index altogether when none is given, which differs from passing a value
    // that cannot be used. It takes a JSON value and not an int, so that strings and fractions can
    // be tried. No expected_version is sent, and moves work without one.
    QJsonObject move(const QString& from, const QString& to,
                     const std::optional<QJsonValue>& index = std::nullopt) const {
        QJsonObject arguments{{"path", from}, {"destination_path", to}};
        if (index) {
            arguments.insert("insert_index", *index);
        }
        return call("move_file", arguments);
    }

    // Reads the order from disk and not from the tool's answer. It looks at Plan.kanban, so it
    // serves boards made under the default name.
    QStringList cardOrder(const QString& column) const {
        const QJsonObject document =
            QJsonDocument::fromJson(read("Plan.kanban/boards/" + column + "/main.json")).object();
        return test::strings(document.value("cardOrder"));
    }

    // Pin edits run in the background: this waits for them.
    QStringList pins() const {
        QStringList paths;
        // The list is handed to a callback, so this reads the pins through an edit that changes
        // nothing.
        SectionSettingsStore::update(QUrl::fromLocalFile(root()), [&](auto& pinned) {
            for (const auto& pin : pinned) {
                paths.append(pin.path);
            }
        });
        // The callback writes into the local list by reference, so it must have finished before
        // the function returns.
        SectionSettingsStore::waitForEdits();
        return paths;
    }
};

TEST_F(MoveToolTest, CardMoveBetweenColumnsRewritesBothOrders) {
    const QString board = makeBoard();
    // The destination is a folder, so the card keeps its file name. Without an index it goes to
    // the end of the column, behind b1.
    const QJsonObject result = move(board + "/boards/A/a2.json", board + "/boards/B");
    EXPECT_EQ(cardOrder("A"), (QStringList{"a1", "a3"}));
    EXPECT_EQ(cardOrder("B"), (QStringList{"b1", "a2"}));
    EXPECT_FALSE(QFile::exists(board + "/boards/A/a2.json"));
    EXPECT_EQ(read("Plan.kanban/boards/B/a2.json").contains("card a2"), true);

    // Built after the move, because board_version is the version of the board as it now is. A
    // caller can go on with it without reading the board again.
    QJsonObject expected{{"ok", true},
                         {"path", board + "/boards/A/a2.json"},
                         {"destination_path", board + "/boards/B/a2.json"},
                         {"type", "kanban_card"},
                         {"moved", true},
                         {"board_path", board},
                         {"source_container_id", "A"},
                         {"destination_container_id", "B"},
                         {"source_card_id", "a2"},
                         {"destination_card_id", "a2"},
                         {"board_version", call("read_file", {{"path", board}}).value("version")}};
    EXPECT_EQ(result, expected);
    EXPECT_EQ(context->reloads, QList<QUrl>{QUrl::fromLocalFile(board + "/boards/B/a2.json")});
}

TEST_F(MoveToolTest, CardMoveHonoursTheInsertIndex) {
    // Card b1 from column B is put into column A, which holds a1, a2 and a3. Index 0 puts it first
    // and 2 puts it before a3. Values out of range are pulled to the nearest end, so -3 acts as 0
    // and 999 appends. The string "2" and the fraction 2.0 count as 2, but "2 " with its trailing
    // space is no number and acts like a missing index, which appends.
    const struct {
        QJsonValue index;
        QStringList order;
    } cases[] = {
        {0, {"b1", "a1", "a2", "a3"}},   {-3, {"b1", "a1", "a2", "a3"}},
        {999, {"a1", "a2", "a3", "b1"}}, {"2", {"a1", "a2", "b1", "a3"}},
        {2.0, {"a1", "a2", "b1", "a3"}}, {"2 ", {"a1", "a2", "a3", "b1"}},
    };
    for (const auto& row : cases) {
        // A fresh board per row, since the move changes it; the row removes it again at its end.
        const QString board = makeBoard();
        const QJsonObject result =
            move(board + "/boards/B/b1.json", board + "/boards/A", row.index);
        EXPECT_EQ(result.value("ok"), true);
        // A JSON document holds an array or an object, so the bare index is wrapped in an array to
        // be printed.
        EXPECT_EQ(cardOrder("A"), row.order)
            << QJsonDocument(QJsonArray{row.index}).toJson().toStdString();
        EXPECT_EQ(cardOrder("B"), QStringList());
        QDir(board).removeRecursively();
    }
}

TEST_F(MoveToolTest, CardReorderAndRenameWithinOneColumn) {
    const QString board = makeBoard();
    const QString card = board + "/boards/A/a1.json";
    const QByteArray column = read("Plan.kanban/boards/A/main.json");
    // Moving a card onto itself without an index succeeds but reports nothing moved, and the
    // column file stays the same byte for byte.
    EXPECT_EQ(move(card, card).value("moved"), false);
    EXPECT_EQ(read("Plan.kanban/boards/A/main.json"), column);

    // The index counts after the card has been taken out: a1 leaves a2 and a3, and position 1
    // there is between them. Counted in the old order, 1 would be the place before a2 and change
    // nothing.
    EXPECT_EQ(move(card, card, 1).value("moved"), true);
    EXPECT_EQ(cardOrder("A"), (QStringList{"a2", "a1", "a3"}));

    // Rename and reorder in one call. From a2, a1, a3 the card is taken out and put first again
    // under its new id, which is the file name without .json.
    const QJsonObject renamed = move(card, board + "/boards/A/first.json", 0);
    EXPECT_EQ(renamed.value("destination_card_id"), "first");
    EXPECT_EQ(cardOrder("A"), (QStringList{"first", "a2", "a3"}));
}

TEST_F(MoveToolTest, RefusedCardMovesChangeNothing) {
    const QString board = makeBoard();
    const QString other = makeBoard("Other.kanban");
    // Gives Z a folder but no main.json, which is not enough to make it a column.
    write("Plan.kanban/boards/Z/.keep", "");
    const QString card = board + "/boards/A/a1.json";
    const auto error = [&](const QString& to) { return move(card, to).value("error").toString(); };
    // Column A exists in the other board as well, so it is the change of package that is refused.
    EXPECT_EQ(error(other + "/boards/A"),
              "Kanban cards can only be moved inside the same kanban board package.");
    EXPECT_EQ(error(board + "/boards/Z"),
              "The destination kanban container does not exist in the board.");
    // The board folder is neither a column nor a card file.
    EXPECT_EQ(error(board), "Kanban card destination must be a kanban_card JSON file path or "
                            "container folder.");
    EXPECT_EQ(error(board + "/boards/Missing/x.json"),
              "Kanban card destination must be inside an existing kanban container folder.");
    // A column's main.json belongs to the board's structure and is not a card, although it lies
    // among the cards.
    EXPECT_EQ(move(board + "/boards/A/main.json", board + "/boards/B").value("error"),
              "Only markdown files and kanban card files can be moved by the assistant.");
    // The order, the card file and the posted updates are checked once, after the whole series of
    // refusals.
    EXPECT_EQ(cardOrder("A"), (QStringList{"a1", "a2", "a3"}));
    EXPECT_TRUE(QFile::exists(card));
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(MoveToolTest, NoteMoveCarriesEveryRecordAlong) {
    const QString note = write("Inbox/Plan.md", "# Plan");
    QDir(root()).mkpath("Archive");
    const QString moved = path("Archive/Plan.md");
    SectionSettingsStore::update(QUrl::fromLocalFile(root()), [](auto& pinned) {
        // Pins are stored relative to the source folder, unlike the folded headers and the recent
        // item below, which use the full path. The move has to rewrite both forms.
        SectionSettingsStore::setPinned(true, "Inbox/Plan.md", pinned);
    });
    ApplicationStateStore::setFoldedHeaders({"# Plan"}, note);
    ASSERT_TRUE(UserDefaults::standard()->setObject("recent_item", note));
    const auto chat = std::make_shared<OpenChat>();
    OpenChatRegistry::registerChat(QUrl::fromLocalFile(note), chat);

    // The version matches the file's present content, so the move is let through. The destination
    // is a folder and the note keeps its name.
    const QJsonObject result = call("move_file", {{"path", note},
                                                  {"destination_path", path("Archive")},
                                                  {"expected_version", contentVersion("# Plan")}});
    EXPECT_EQ(result, (QJsonObject{{"ok", true},
                                   {"path", note},
                                   {"destination_path", moved},
                                   {"type", "markdown"},
                                   {"moved", true}}));
    EXPECT_EQ(read("Archive/Plan.md"), "# Plan");
    EXPECT_EQ(pins(), QStringList{"Archive/Plan.md"});
    EXPECT_TRUE(ApplicationStateStore::foldedHeaders(moved).contains("# Plan"));
    // The headers are moved and not copied: nothing remains under the old path.
    EXPECT_TRUE(ApplicationStateStore::foldedHeaders(note).isEmpty());
    EXPECT_EQ(UserDefaults::standard()->stringForKey("recent_item"), moved);
    // The very same chat object is now found under the new location.
    EXPECT_EQ(OpenChatRegistry::registeredChat(QUrl::fromLocalFile(moved)), chat);
    // Stops the test here if the count is wrong, since taking the first element of an empty list
    // is not allowed.
    ASSERT_EQ(history->moves.size(), 1);
    EXPECT_EQ(history->moves.first(),
              std::make_pair(QUrl::fromLocalFile(note), QUrl::fromLocalFile(moved)));
    // One move gives one update, however many records went along.
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.first(),
              fileMovedUserInfo(QUrl::fromLocalFile(note), QUrl::fromLocalFile(moved)));
}

// The tools run on a worker; the records they carry along belong to the main
// thread (open chats, the history store), so the carrying runs there.
TEST_F(MoveToolTest, RecordsAreCarriedOnTheMainThreadWhenTheToolRunsOnAWorker) {
    const QString note = write("Plan.md", "# Plan");
    QDir(root()).mkpath("Archive");
    // The callback may run on another thread than the one waiting here, so the flag is atomic.
    std::atomic<bool> done = false;
    QJsonObject result;
    service->execute("move_file",
                     {{"path", note},
                      {"destination_path", path("Archive")},
                      {"expected_version", contentVersion("# Plan")}},
                     [&](QJsonObject answer) {
                         result = std::move(answer);
                         // Set after the result is stored. In the reverse order the waiting test
                         // could read the result while it is still being written.
                         done = true;
                     });
    ASSERT_TRUE(test::waitUntil([&] { return done.load(); }));
    EXPECT_EQ(result.value("ok"), true);
    ASSERT_EQ(history->threads.size(), 1);
    // The application object belongs to the main thread, which makes its thread the one to compare
    // with.
    EXPECT_EQ(history->threads.first(), QCoreApplication::instance()->thread());
}

// Two spellings of one path are in play: the tools answer with the resolved path, while records
// are kept under the link by which the user's source is known. A move must update the records in
// the spelling they were stored in, or it would not find them.
TEST_F(MoveToolTest, RecordsOfASourceReachedThroughALinkFollowTheMove) {
    test::TemporaryFolder links;
    const QString linked = links.filePath("Notes");
    ASSERT_TRUE(QFile::link(root(), linked));
    // The link replaces the real folder both in the tools' source list and in the note library's
    // sections, so both know the source by the same spelling.
    sourcePaths = {linked};
    SourceService::shared().sections() = {
        std::make_shared<SectionModel>("notes", "Notes", linked, std::nullopt, true)};
    write("Plan.md", "text");
    SectionSettingsStore::update(QUrl::fromLocalFile(linked), [](auto& pinned) {
        SectionSettingsStore::setPinned(true, "Plan.md", pinned);
    });
    ASSERT_TRUE(UserDefaults::standard()->setObject("recent_item", linked + "/Plan.md"));

    const QJsonObject result = move(linked + "/Plan.md", linked + "/Moved.md");
    // The answer gives the resolved path, although both arguments went through the link.
    EXPECT_EQ(result.value("destination_path"), path("Moved.md"));
    const QUrl from = QUrl::fromLocalFile(linked + "/Plan.md");
    const QUrl to = QUrl::fromLocalFile(linked + "/Moved.md");
    // History, recent item, pins and the posted update, by contrast, keep the link's spelling.
    EXPECT_EQ(history->moves, (QList<std::pair<QUrl, QUrl>>{{from, to}}));
    EXPECT_EQ(UserDefaults::standard()->stringForKey("recent_item"), linked + "/Moved.md");
    QStringList pinned;
    // Read here directly, because the pins() helper asks for the pins of the resolved root.
    SectionSettingsStore::update(QUrl::fromLocalFile(linked), [&](auto& pins) {
        for (const auto& pin : pins) {
            pinned.append(pin.path);
        }
    });
    SectionSettingsStore::waitForEdits();
    EXPECT_EQ(pinned, QStringList{"Moved.md"});
    EXPECT_EQ(posted, QList<QVariantMap>{fileMovedUserInfo(from, to)});

    context->open(linked + "/Other.md", NoteAssistantFileType::markdown, true);
    write("Card.kanban/main.json", "{}");
    // Replaces a file other than the open one. The reload that follows must name it by the link's
    // spelling too.
    EXPECT_EQ(call("replace_file", {{"path", linked + "/Card.kanban/main.json"},
                                    {"content", "[]"},
                                    {"expected_version", contentVersion("{}")}})
                  .value("ok"),
              true);
    EXPECT_EQ(context->reloads,
              QList<QUrl>{QUrl::fromLocalFile(linked + "/Card.kanban/main.json")});
}

TEST_F(MoveToolTest, RefusedNoteMovesChangeNothing) {
    const QString note = write("Plan.md", "text");
    write("Taken.md", "other");
    write("Secret.md", "QuillmarSecretContent:v1:eyJ9");
    QDir().mkpath(outsidePath("Out"));
    // The link's target is an existing folder, so the refusals below come from where it lies.
    ASSERT_TRUE(QFile::link(outsidePath("Out"), path("Escape")));
    // One text covers a bad source and a bad destination alike, so it does not reveal which of the
    // two was at fault.
    const QString invalid =
        "Source path or destination_path is missing, outside Quillmar source roots, or invalid.";

    // Moving a note onto itself is no error, just a move that did not happen.
    EXPECT_EQ(move(note, note).value("moved"), false);
    EXPECT_EQ(move(note, path("Taken.md")).value("error"),
              "A file already exists at the destination path.");
    // A note must remain a note: a .txt name would give it another type.
    EXPECT_EQ(move(note, path("Plan.txt")).value("error"),
              "Destination file type must match the source file type.");
    EXPECT_EQ(move(path("Secret.md"), path("Moved.md")).value("error"),
              "Secret content cannot be moved by the assistant.");
    // Tried as a folder to move into and, on the next line, as part of a full file path, since the
    // two forms name the destination differently.
    EXPECT_EQ(move(note, path("Escape")).value("error"), invalid);
    EXPECT_EQ(move(note, path("Escape/Plan.md")).value("error"), invalid);
    EXPECT_EQ(move(note, outsidePath("Plan.md")).value("error"), invalid);
    EXPECT_EQ(move(outsidePath("Out"), path("x.md")).value("error"), invalid);
    // The answer to an outdated version carries the current one, here that of "text".
    EXPECT_EQ(call("move_file", {{"path", note},
                                 {"destination_path", path("Moved.md")},
                                 {"expected_version", contentVersion("stale")}}),
              versionMismatchResult(contentVersion("text")));
    EXPECT_EQ(read("Plan.md"), "text");
    // The note must not have appeared on the far side of the link either.
    EXPECT_FALSE(QFile::exists(outsidePath("Out/Plan.md")));
    EXPECT_TRUE(posted.isEmpty());
    EXPECT_TRUE(history->moves.isEmpty());
}

} // namespace
} // namespace quillmar
