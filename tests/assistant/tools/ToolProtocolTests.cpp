/*
 * Pins down the text and JSON that pass between the assistant and its tools. The first tests
 * compare the tool definitions and the text prompt with golden files and run tables of replies and
 * argument values through the parsers. The next group sends calls through the service, on the
 * calling thread and from a background thread that needs the main thread for the open document,
 * and cancels a run while it waits for that. The last group reads back the context block that
 * describes the open note, card or board.
 */
#include "AssistantToolsFixture.h"
#include "assistant/tools/NoteAssistantToolCall.h"
#include "assistant/tools/NoteAssistantToolDefinition.h"
#include "assistant/tools/NoteAssistantToolPrompt.h"
#include "assistant/tools/NoteAssistantToolRun.h"
#include "platform/core/Dispatch.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <atomic>
#include <thread>

namespace quillmar {
namespace {

using test::AssistantToolsTest;
using test::paths;
using test::strings;

// A file that cannot be opened records a failure without ending the test and yields empty bytes,
// so callers must still hold up with empty content.
QByteArray readGolden(const QString& name) {
    QFile file(test::testDataPath("golden/" + name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

TEST(ToolProtocol, DefinitionsEqualTheGoldenFile) {
    QJsonArray definitions;
    for (const auto& definition : noteAssistantToolDefinitions()) {
        definitions.append(QJsonObject{{"name", definition.name},
                                       {"description", definition.description},
                                       {"inputSchema", definition.inputSchema}});
    }
    const QJsonArray golden = QJsonDocument::fromJson(readGolden("tool_definitions.json")).array();
    // Has to end the test on a mismatch: an unreadable golden file parses to an empty array, and
    // the loop below would then check nothing.
    ASSERT_EQ(golden.size(), 12);
    // Comparing entry by entry lets a failure name the tool concerned. If there are too few
    // definitions, at() gives an undefined value, which equals no golden entry; the size check
    // after the loop catches surplus ones.
    for (qsizetype index = 0; index < golden.size(); ++index) {
        EXPECT_EQ(definitions.at(index), golden.at(index))
            << golden.at(index).toObject().value("name").toString().toStdString();
    }
    EXPECT_EQ(definitions.size(), golden.size());
}

TEST(ToolProtocol, TextPromptEqualsTheGoldenFile) {
    EXPECT_EQ(noteAssistantTextToolPrompt().toStdString(),
              QString::fromUtf8(readGolden("text_tool_prompt.txt")).toStdString());
}

TEST(ToolProtocol, ArgumentsTextOrdersRequiredFirstAndIgnoresOddSchemas) {
    // The schema mixes plain entries with odd ones: "z" has no type, "required" holds a number,
    // and the array's item properties have numbers in place of schemas.
    const QJsonObject schema{
        {"properties",
         QJsonObject{
             {"b", QJsonObject{{"type", "string"}}},
             {"a", QJsonObject{{"type", "integer"}}},
             {"z", QJsonObject{}},
             {"list", QJsonObject{{"type", "array"},
                                  {"items", QJsonObject{{"properties",
                                                         QJsonObject{{"y", 1}, {"x", 2}}}}}}}}},
        {"required", QJsonArray{"z", 3, "b"}}};
    // Required arguments come first, and each group follows the sorted keys of QJsonObject, not
    // the order in "required": that list says z before b, yet b is printed first. The 3 is
    // ignored, z shows no type, and {x, y} is sorted too.
    EXPECT_EQ(noteAssistantArgumentsText(schema),
              "b (string, required), z (required), a (integer, optional), list (array of {x, y}, "
              "optional)");
    // A schema that is no object, or whose "properties" is none, gives an empty text rather than
    // an error.
    EXPECT_EQ(noteAssistantArgumentsText(QJsonValue("schema")), "");
    EXPECT_EQ(noteAssistantArgumentsText(QJsonObject{{"properties", 1}}), "");
}

// Names are compared without folding case or trimming, so a trailing blank is enough to make a
// name unknown.
TEST(ToolProtocol, ToolNamesAreExact) {
    EXPECT_TRUE(isNoteAssistantToolName("move_file"));
    EXPECT_FALSE(isNoteAssistantToolName("Move_File"));
    EXPECT_FALSE(isNoteAssistantToolName("move_file "));
}

// One row of the parser table. An empty expected value means that the reply counts as an ordinary
// answer and no tool is called.
struct EnvelopeCase {
    const char* name;
    QString reply;
    std::optional<NoteAssistantToolCall> expected;
};

TEST(ToolProtocol, EnvelopeParserCaseTable) {
    const QJsonObject readArguments{{"path", "/n/a.md"}};
    // The rows fix how lenient the parser is. Prose around or inside the envelope, a missing close
    // tag, missing arguments and arguments sent as JSON text are accepted; an unknown name or an
    // object that never closes is not. Braces count only outside strings, and an escaped quote
    // does not end a string, so "a } b { c" must not close the object early.
    const std::vector<EnvelopeCase> cases{
        {"bare object without arguments", R"({"name": "read_current_file"})",
         NoteAssistantToolCall{"read_current_file", {}}},
        {"envelope with prose around it",
         "Let me look.\n<quillmar_tool_call>{\"name\":\"read_file\",\"arguments\":{\"path\":\"/n/"
         "a.md\"}}</quillmar_tool_call>\nThanks",
         NoteAssistantToolCall{"read_file", readArguments}},
        {"missing close tag",
         R"(<quillmar_tool_call>{"name":"read_file","arguments":{"path":"/n/a.md"}})",
         NoteAssistantToolCall{"read_file", readArguments}},
        {"prose inside the envelope",
         R"(<quillmar_tool_call>I will read it: {"name":"read_file","arguments":{"path":"/n/a.md"}} now</quillmar_tool_call>)",
         NoteAssistantToolCall{"read_file", readArguments}},
        {"brace inside a string",
         R"(Sure {"name":"search_files","arguments":{"query":"a } b { c"}} done)",
         NoteAssistantToolCall{"search_files", {{"query", "a } b { c"}}}},
        {"escaped quote inside a string",
         R"(x {"name":"search_files","arguments":{"query":"say \"}\" twice"}} y)",
         NoteAssistantToolCall{"search_files", {{"query", "say \"}\" twice"}}}},
        {"arguments given as a string", R"({"name":"list_files","arguments":"{}"})",
         NoteAssistantToolCall{"list_files", {}}},
        {"wrong-case name", R"({"name":"Read_File","arguments":{}})", std::nullopt},
        {"unknown tool in an envelope",
         R"(<quillmar_tool_call>{"name":"delete_everything"}</quillmar_tool_call>)", std::nullopt},
        {"object that never closes", R"(call {"name":"list_files", "arguments": {})", std::nullopt},
        {"ordinary answer", "The note has three sections.", std::nullopt},
        {"name that is no string", R"({"name": 3})", std::nullopt},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(parseNoteAssistantToolCall(row.reply), row.expected) << row.name;
    }
}

TEST(ToolProtocol, FirstObjectStopsAtItsOwnCloseOverLongInput) {
    // The object opens 20000 levels and closes them again. Stopping at the first closing brace
    // would return a broken piece, and running to the end of the text would include " after".
    const QString nested = QString("{\"a\":").repeated(20000) + "1" + QString("}").repeated(20000);
    EXPECT_EQ(firstJSONObject("before " + nested + " after"), nested);
    // With 50000 braces and no close, a search that started over at each brace would take about
    // 1.25 billion steps, so this input also shows up a quadratic scan.
    EXPECT_EQ(firstJSONObject(QString("{").repeated(50000)), std::nullopt);
}

TEST(ToolProtocol, IntegerArgumentCaseTable) {
    // Fractions are cut toward zero, so 2.9 gives 2 and -3.5 gives -3. Texts may carry a sign but
    // no blank, and values beyond 64 bits give nothing. 9007199254740993 is 2^53 + 1, which a
    // double cannot hold, so it comes back intact only if the integer is not read through a
    // double.
    const std::vector<std::pair<QJsonValue, std::optional<qint64>>> cases{
        {2, 2},
        {2.0, 2},
        {2.9, 2},
        {-3.5, -3},
        {"2", 2},
        {"+7", 7},
        {"-3", -3},
        {"2 ", std::nullopt},
        {"two", std::nullopt},
        {"", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {true, std::nullopt},
        {QJsonValue::Null, std::nullopt},
        {1e300, std::nullopt},
        {QJsonValue(Q_INT64_C(9007199254740993)), 9007199254740993},
    };
    for (const auto& [value, expected] : cases) {
        // The value is wrapped in an array for the message because a QJsonDocument holds only an
        // object or an array at its top.
        EXPECT_EQ(integerArgument(value), expected)
            << QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
    }
}

TEST_F(AssistantToolsTest, DispatchRefusesUnknownNamesAndArgumentsOfTheWrongKind) {
    // Names are not corrected, and the error repeats the name as it was sent.
    EXPECT_EQ(call("Read_File"),
              (QJsonObject{{"ok", false}, {"error", "Unknown Quillmar tool: Read_File"}}));
    // A single replacement sent as an object is not taken as a list of one; the call is refused as
    // if the argument were missing.
    EXPECT_EQ(call("replace_current_selections",
                   {{"replacements", QJsonObject{{"id", "selection_0"}, {"content", "x"}}},
                    {"expected_path", "/a.md"},
                    {"expected_version", "v"}})
                  .value("error"),
              "replacements, expected_path, and expected_version are required.");
    // An array of unusable entries is refused as well, here an empty object followed by a plain
    // text.
    EXPECT_EQ(
        call("replace_current_selections", {{"replacements", QJsonArray{QJsonObject{}, "text"}},
                                            {"expected_path", "/a.md"},
                                            {"expected_version", "v"}})
            .value("error"),
        "replacements, expected_path, and expected_version are required.");
    // A number is not turned into a path text, so it gets the same answer as a missing path.
    EXPECT_EQ(call("read_file", {{"path", 42}}).value("error"),
              "Path is missing or outside Quillmar source roots.");
}

TEST_F(AssistantToolsTest, ExecuteRunsOffTheMainThreadAndHopsForTheDocument) {
    // Sets what the fixture's document context hands out, so the answer below can only be right if
    // the background tool reached that context.
    context->selections = {{"path", QJsonValue::Null},
                           {"type", "unknown"},
                           {"version", ""},
                           {"selections", QJsonArray()}};
    std::atomic<bool> done = false;
    QJsonObject result;
    service->execute("get_current_selections", {}, [&](QJsonObject answer) {
        result = std::move(answer);
        done = true;
    });
    // The tool needs the main thread to reach the document, so the answer cannot arrive while this
    // thread simply blocks.
    ASSERT_TRUE(test::waitUntil([&] { return done.load(); }));
    EXPECT_EQ(result.value("ok"), true);
    EXPECT_EQ(result.value("selections"), QJsonArray());
}

// Drops the next call queued to the application object, as the main thread
// of an application that is ending never runs it.
class UnservedHop : public QObject {
public:
    // A filter on the application object sees events before the object does. A call queued to it
    // from another thread arrives as a MetaCall event.
    UnservedHop() { QCoreApplication::instance()->installEventFilter(this); }
    ~UnservedHop() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Returning false lets an event through. After the first drop that holds for every event,
        // so later hops would be served normally if they were still queued.
        if (dropped || watched != QCoreApplication::instance() ||
            event->type() != QEvent::MetaCall) {
            return false;
        }
        // Returning true below ends the delivery, so the queued function is never run.
        dropped = true;
        return true;
    }
    // Also tells the test that a hop has been queued. A plain bool is enough, as Qt delivers
    // events for the application object on its own thread, where the test reads the flag.
    bool dropped = false;
};

// A tool waiting for a hop that the main thread does not serve ends when its
// run is cancelled, instead of waiting for ever; the hop's work never runs,
// and later hops of the run are refused at once.
TEST_F(AssistantToolsTest, ACancelledRunGivesUpTheHopItWaitsFor) {
    const auto run = std::make_shared<NoteAssistantToolRun>();
    // Tools bound to a run share its cancellation, so cancelling the run reaches a call that is
    // already waiting.
    const auto tools = service->boundTo(run);
    // Carries the answer between the threads. The result is written before "done" is set and must
    // not be read until "done" is true.
    struct Outcome {
        std::atomic<bool> done = false;
        QJsonObject result;
    };
    // The thread owns what it uses, so a hop that is never given up cannot
    // outlive this test's objects.
    const auto outcome = std::make_shared<Outcome>();
    // Installed before the thread starts; otherwise the hop might be served before there is a
    // filter to drop it.
    UnservedHop unserved;
    std::thread tool([tools, outcome] {
        outcome->result = tools->executeNow("read_current_file", {});
        outcome->done = true;
    });
    // Cancelling only after the drop makes sure that the tool has queued its hop, so the test
    // covers a wait in progress and not a call refused at its start.
    ASSERT_TRUE(test::waitUntil([&] { return unserved.dropped; }));
    EXPECT_FALSE(outcome->done);
    run->cancel();
    if (!test::waitUntil([&] { return outcome->done.load(); })) {
        // Joining would block the test for ever, and destroying a std::thread that is still
        // joinable ends the whole program, so the thread is let go before the failure returns.
        tool.detach();
        FAIL() << "the tool still waits for the main thread";
    }
    tool.join();
    const QJsonObject stopped{{"ok", false}, {"error", "The tool was stopped before it finished."}};
    EXPECT_EQ(outcome->result, stopped);
    // The context was not asked for anything, which shows that the dropped work did not run by
    // another way.
    EXPECT_EQ(context->secretRequests, 0);
    // This call comes after the cancellation and from the main thread, and gets the same answer
    // without waiting.
    EXPECT_EQ(tools->executeNow("get_current_selections", {}), stopped);
}

TEST_F(AssistantToolsTest, ContextBlockWithNothingOpenIsTheFixedText) {
    service->setDocumentContext({});
    EXPECT_EQ(service->currentContextBlock(),
              "<quillmar_current_context>\n"
              "{\"current_path\":null,\"current_type\":\"unknown\",\"current_editable\":false}\n"
              "</quillmar_current_context>\n"
              "No current editable Quillmar note or kanban board is open. If the user asks to "
              "edit content, ask them to open a supported note or kanban board.");
}

// Returns the JSON between the tags. The pattern also demands the sentence that follows an open
// document, so the block for "nothing open" does not match. Without a match the expectation fails
// and the result is an empty object.
QJsonObject contextJson(const QString& block) {
    const QRegularExpression body("<quillmar_current_context>\n(.*)\n</quillmar_current_context>\n"
                                  "Use this current context before choosing tools\\.",
                                  QRegularExpression::DotMatchesEverythingOption);
    const auto match = body.match(block);
    EXPECT_TRUE(match.hasMatch()) << block.toStdString();
    return QJsonDocument::fromJson(match.captured(1).toUtf8()).object();
}

TEST_F(AssistantToolsTest, ContextBlockDescribesAnOpenBoardWithShortCardPreviews) {
    const QString board = makeBoard();
    // Replaces one card of the prepared board by a body with leading blanks, a line break and more
    // text than a preview holds.
    write(
        "Plan.kanban/boards/B/b1.json",
        QJsonDocument(QJsonObject{{"body", "  line one\n" + QString("x").repeated(300)}}).toJson());
    context->open(board, NoteAssistantFileType::kanbanBoard, true);

    const QJsonObject json = contextJson(service->currentContextBlock());
    EXPECT_EQ(json.value("current_path"), board);
    EXPECT_EQ(json.value("current_type"), "kanban_board");
    EXPECT_EQ(json.value("current_editable"), true);
    EXPECT_EQ(strings(json.value("editable_types")),
              (QStringList{"markdown", "kanban_board", "kanban_card"}));
    const QJsonObject boardJson = json.value("kanban_board").toObject();
    // The block's version is the one "read_file" reports for the board, so the two can be used
    // interchangeably.
    EXPECT_EQ(boardJson.value("version"), call("read_file", {{"path", board}}).value("version"));
    const QJsonArray containers = boardJson.value("containers").toArray();
    ASSERT_EQ(containers.size(), 2);
    const QJsonObject alpha = containers.at(0).toObject();
    EXPECT_EQ(alpha.value("name"), "Alpha");
    EXPECT_EQ(alpha.value("folder_path"), board + "/boards/A");
    EXPECT_EQ(alpha.value("metadata_path"), board + "/boards/A/main.json");
    EXPECT_EQ(strings(alpha.value("card_order")), (QStringList{"a1", "a2", "a3"}));
    // The length counts the characters of the card's body, 7 for "card a1", not the bytes of its
    // JSON file.
    EXPECT_EQ(alpha.value("cards").toArray().at(0).toObject(),
              (QJsonObject{{"id", "a1"},
                           {"path", board + "/boards/A/a1.json"},
                           {"type", "kanban_card"},
                           {"content_length", 7},
                           {"preview", "card a1"}}));
    const QJsonObject longCard =
        containers.at(1).toObject().value("cards").toArray().at(0).toObject();
    // Counted on the untouched body: 2 blanks, 8 characters of "line one", the line break and 300
    // letters make 311.
    EXPECT_EQ(longCard.value("content_length"), 311);
    // The preview drops the leading blanks, turns the line break into a space and stops at 160
    // characters: 9 for "line one " and 151 letters.
    EXPECT_EQ(longCard.value("preview"), ("line one " + QString("x").repeated(300)).first(160));
}

TEST_F(AssistantToolsTest, ContextBlockOfAnOpenCardNamesItsPlace) {
    const QString board = makeBoard();
    context->open(board + "/boards/B/b1.json", NoteAssistantFileType::kanbanCard, true);
    const QJsonObject json = contextJson(service->currentContextBlock());
    EXPECT_EQ(json.value("current_kanban_card").toObject(),
              (QJsonObject{{"path", board + "/boards/B/b1.json"},
                           {"container_id", "B"},
                           {"card_id", "b1"}}));
    // Only the card was opened, yet the block also describes the board, which has to be found from
    // the card's path.
    EXPECT_EQ(json.value("kanban_board").toObject().value("path"), board);
}

TEST_F(AssistantToolsTest, ContextBlockOfABoardThatCannotLoadListsItsFiles) {
    const QString board = makeBoard();
    // The board's main file now carries the marker of secret content with a payload that cannot be
    // read, so loading the board fails while its files remain on disk.
    write("Plan.kanban/main.json", "QuillmarSecretContent:v1:not-a-payload");
    context->open(board, NoteAssistantFileType::kanbanBoard, false);
    const QJsonObject boardJson =
        contextJson(service->currentContextBlock()).value("kanban_board").toObject();
    EXPECT_FALSE(boardJson.value("error").toString().isEmpty());
    // A failed board has no "containers" key at all, which keeps it apart from a board without
    // columns. The file list takes its place, starting with the board itself.
    EXPECT_FALSE(boardJson.contains("containers"));
    EXPECT_EQ(paths(boardJson.value("files")).first(), board);
    EXPECT_EQ(paths(boardJson.value("files")).size(), 11);
}

} // namespace
} // namespace quillmar
