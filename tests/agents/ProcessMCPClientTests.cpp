/*
 * Drives the client that runs an MCP server as a child process and talks to it in JSON lines. The
 * first tests look only at the launch arguments; the others start a Node fixture server in a
 * chosen mode and go through connect, requests and disconnect. Requests need a successful connect
 * first, and once a session has ended they fail with the reason it ended. Failures come back as
 * error values whose kind, detail or description is compared, so the wording is part of what is
 * tested.
 */
#include "AgentTestSupport.h"
#include "agents/ProcessMCPClient.h"
#include "platform/core/PeerBufferLimit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

using namespace quillmar;
using namespace std::chrono_literals;

namespace {

using test::posixShell;

// Finds Node and builds configurations for the fixture server. A fatal failure in SetUp keeps the
// test body from running, so node_ is set whenever a test uses it.
class ProcessMCPClientTest : public testing::Test {
protected:
    void SetUp() override {
        const auto node = test::nodePath();
        ASSERT_TRUE(node) << "node is needed to run the fixture MCP server";
        node_ = *node;
    }

    // A fixture server in mode; environment entries are laid over ours.
    MCPServerConfig fixture(const QString& mode, const QVariantMap& env = {}) const {
        return {node_, {test::mcpFixturePath(), mode}, env};
    }

    // Ten seconds leave a slow machine time to start Node, while the short grace period keeps
    // tests quick when a server ignores termination.
    static ProcessMCPClientTimeouts shortTimeouts() {
        ProcessMCPClientTimeouts timeouts;
        timeouts.initialize = 10s;
        timeouts.listTools = 10s;
        timeouts.callTool = 10s;
        timeouts.terminateGrace = 100ms;
        return timeouts;
    }

    QString node_;
    test::TemporaryFolder folder_;
};

TEST_F(ProcessMCPClientTest, PassesProgramAndArgumentsAsWordsNeverAsShellText) {
    // The command is split into words with quotes respected, so 'my server' stays one word. The
    // arguments are words already and are not split or expanded: "a b" and "*" pass as they are.
    const ProcessMCPClient client({"'my server' --flag", {"a b", "$(touch x)", "*"}, std::nullopt},
                                  {}, posixShell);
    // The shell runs a fixed script and gets the program as positional parameters. The word
    // "quillmar" fills $0, so "$@" starts at "my server". Quoted like that, the words are not
    // parsed again, and exec replaces the shell with the server, so the exit status and signals
    // are the server's own.
    EXPECT_EQ(client.launchArguments(),
              (QStringList{"-l", "-c", "exec \"$@\"", "quillmar", "my server", "--flag", "a b",
                           "$(touch x)", "*"}));
}

// A leading "~/" means the home folder in every word, as in a shell; a "~"
// elsewhere, or before another user's name, stays as typed.
TEST_F(ProcessMCPClientTest, ExpandsALeadingHomeInEveryWord) {
    const QString home = QDir::homePath();
    const ProcessMCPClient client(
        {"~/bin/server --root ~/notes", {"~/config.json", "a~/b", "~other/x"}, std::nullopt}, {},
        posixShell);
    // The first four entries are the two options, the script and $0; the words of the command
    // start after them.
    EXPECT_EQ(client.launchArguments().mid(4),
              (QStringList{home + "/bin/server", "--root", home + "/notes", home + "/config.json",
                           "a~/b", "~other/x"}));
}

TEST_F(ProcessMCPClientTest, CommandsHoldingShellSyntaxAreNotExecuted) {
    const QString marker = folder_.filePath("executed");
    // Split into words, the first command asks for a program called "true;", which does not exist.
    // The shell then ends with status 127, its code for a command that was not found.
    for (const QString& command :
         {"true; touch " + marker, "$(touch " + marker + ")", "`touch " + marker + "`"}) {
        ProcessMCPClient client({command, {}, QVariantMap()}, shortTimeouts());
        const auto connected = client.connect();
        ASSERT_FALSE(connected) << qPrintable(command);
        EXPECT_EQ(connected.error().kind, MCPClientError::Kind::ProcessError);
        EXPECT_EQ(connected.error().detail, QStringLiteral("the process exited with status 127"));
    }
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(ProcessMCPClientTest, HandshakeListingAndCallInTheirOrder) {
    const QString log = folder_.filePath("requests.log");
    // The fixture writes the requests it receives to this file, one per line, which lets the end
    // of the test check what was really sent.
    ProcessMCPClient client(fixture("normal", {{"FIXTURE_LOG", log}}), shortTimeouts());
    ASSERT_TRUE(client.connect());
    EXPECT_TRUE(client.isConnected());

    const auto tools = client.listTools();
    ASSERT_TRUE(tools) << qPrintable(tools.error().description());
    ASSERT_EQ(tools->size(), 3);
    EXPECT_EQ(tools->at(0)->name, QStringLiteral("echo"));
    EXPECT_EQ(tools->at(1)->name, QStringLiteral("undocumented"));
    EXPECT_EQ(tools->at(1)->description, QString());
    EXPECT_EQ(tools->at(2)->name, QStringLiteral("fail"));
    // The client reports all tools as enabeld; applying a list of disabled tools is left to the
    // caller.
    for (const auto& tool : *tools) {
        EXPECT_TRUE(tool->enabeld);
    }
    EXPECT_EQ(tools->at(0)->inputSchema, JSONValue(JSONValue::Object{{"type", "object"}}));

    // The pairs 1 and true, and 0 and false, are there to catch a number turning into a boolean,
    // or the reverse, on the way to the server and back.
    const QVariantMap arguments{{"one", 1},    {"zero", 0},   {"yes", true},
                                {"no", false}, {"half", 0.5}, {"list", QVariantList{1, true}}};
    const auto result = client.callTool("echo", arguments);
    ASSERT_TRUE(result) << qPrintable(result.error().description());
    // The tool echoes its arguments. They are compared as JSON values because an int comes back as
    // LongLong.
    EXPECT_EQ(JSONValue::fromAny(result->value("arguments")), JSONValue::fromAny(arguments));
    EXPECT_EQ(result->value("arguments").toMap().value("one").typeId(), QMetaType::LongLong);
    EXPECT_EQ(result->value("arguments").toMap().value("yes").typeId(), QMetaType::Bool);
    client.disconnect();
    EXPECT_FALSE(client.isConnected());

    const QList<QByteArray> lines =
        QFile::exists(log) ? folder_.read("requests.log").split('\n') : QList<QByteArray>();
    ASSERT_GE(lines.size(), 4);
    // Lines are compared after parsing, so member order and white space do not matter. Ids are
    // strings counting up from "1"; the notification in between has none and uses up no number, so
    // the listing is "2" and the call "3".
    EXPECT_EQ(JSONValue::parse(lines[0]),
              JSONValue::parse(R"({"jsonrpc":"2.0","id":"1","method":"initialize","params":{
                  "protocolVersion":"2024-11-05","capabilities":{"resources":{},"tools":{}},
                  "clientInfo":{"name":"Quillmar-Client","version":"1.0.0"}}})"));
    EXPECT_EQ(JSONValue::parse(lines[1]),
              JSONValue::parse(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"));
    EXPECT_EQ(JSONValue::parse(lines[2]),
              JSONValue::parse(R"({"jsonrpc":"2.0","id":"2","method":"tools/list"})"));
    EXPECT_TRUE(lines[3].contains(R"("id":"3")"));
}

TEST_F(ProcessMCPClientTest, ServerErrorMemberFailsTheCall) {
    ProcessMCPClient client(fixture("normal"), shortTimeouts());
    ASSERT_TRUE(client.connect());
    const auto result = client.callTool("fail", {});
    ASSERT_FALSE(result);
    // An error member in the answer becomes a failed call, with the server's message appended to a
    // fixed prefix.
    EXPECT_EQ(result.error().kind, MCPClientError::Kind::ServerError);
    EXPECT_EQ(result.error().description(), QStringLiteral("MCP server error: bad"));
    // A failed tool result is a result: the caller reads its flag.
    const auto unknown = client.callTool("missing", {});
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->value("isError"), QVariant(true));
}

TEST_F(ProcessMCPClientTest, EnvironmentOverlayReachesTheServer) {
    // Both variables are set before the client connects, because the child gets its environment
    // when it starts. One is then replaced by the overlay and the other must come through
    // unchanged.
    qputenv("QUILLMAR_REPLACED", "ours");
    qputenv("QUILLMAR_INHERITED", "kept");
    // Environment values are text, so 5 arrives as "5" and true as "true". "$HOME" must arrive
    // literally, although the server is started through a shell.
    ProcessMCPClient client(fixture("normal", {{"QUILLMAR_TEXT", "a b $HOME"},
                                               {"QUILLMAR_NUMBER", 5},
                                               {"QUILLMAR_FLAG", true},
                                               {"QUILLMAR_REPLACED", "theirs"}}),
                            shortTimeouts());
    ASSERT_TRUE(client.connect());
    // Asks the server for one variable. A failed call gives an invalid variant, which matches none
    // of the expected values.
    const auto value = [&](const QString& name) {
        const auto result = client.callTool("env", {{"name", name}});
        return result ? result->value("value") : QVariant();
    };
    EXPECT_EQ(value("QUILLMAR_TEXT"), QVariant("a b $HOME"));
    EXPECT_EQ(value("QUILLMAR_NUMBER"), QVariant("5"));
    EXPECT_EQ(value("QUILLMAR_FLAG"), QVariant("true"));
    EXPECT_EQ(value("QUILLMAR_REPLACED"), QVariant("theirs"));
    EXPECT_EQ(value("QUILLMAR_INHERITED"), QVariant("kept"));
    qunsetenv("QUILLMAR_REPLACED");
    qunsetenv("QUILLMAR_INHERITED");
}

TEST_F(ProcessMCPClientTest, SkipsNoiseAndLogsOnlyABoundedPrefix) {
    ProcessMCPClient client(fixture("normal"), shortTimeouts());
    ASSERT_TRUE(client.connect());
    testing::internal::CaptureStdout();
    const auto result = client.callTool("noise", {});
    const QString log = QString::fromStdString(testing::internal::GetCapturedStdout());
    ASSERT_TRUE(result) << qPrintable(result.error().description());
    // The numeric-id answer before it completed nothing.
    EXPECT_EQ(*result, (QVariantMap{{"clean", true}}));
    const QStringList lines = log.split(u'\n', Qt::SkipEmptyParts);
    // Three of the extra lines cannot be decoded. They are logged and skipped, and the call goes
    // on waiting for the answer with its own id.
    EXPECT_EQ(lines.filter("Failed to decode MCP message").size(), 3);
    EXPECT_TRUE(log.contains("Raw message: not json at all"));
    for (const QString& line : lines) {
        // One of the skipped lines is 100,000 bytes long, so it must be cut before it is logged.
        EXPECT_LT(line.size(), 400);
    }
}

// The "noise" answer carries a 100,000-byte line: past the bound it ends the
// session with the bound's message instead of growing the buffer.
TEST_F(ProcessMCPClientTest, ALineLongerThanTheBoundEndsTheSession) {
    // Half the length of the fixture's long line, so the bound is crossed while that line is still
    // arriving. In the test above the same answer gets through under the default bound.
    const PeerBufferLimit::Override bound(50000);
    ProcessMCPClient client(fixture("normal"), shortTimeouts());
    ASSERT_TRUE(client.connect());
    // The log is captured here just to keep it out of the test output.
    testing::internal::CaptureStdout();
    const auto result = client.callTool("noise", {});
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().detail, PeerBufferLimit::tooLargeDescription());
    // The server may still be running, but the position in the stream is lost, so later requests
    // must fail as well.
    EXPECT_FALSE(client.listTools());
}

TEST_F(ProcessMCPClientTest, CharacterSplitAcrossTwoWritesArrivesIntact) {
    ProcessMCPClient client(fixture("normal"), shortTimeouts());
    ASSERT_TRUE(client.connect());
    // The fixture writes its answer in two parts that divide the emoji's bytes. Decoding each part
    // as it came would damage the character.
    const auto result = client.callTool("split-emoji", {});
    ASSERT_TRUE(result) << qPrintable(result.error().description());
    EXPECT_EQ(result->value("text"), QVariant(QStringLiteral("a😀b")));
}

TEST_F(ProcessMCPClientTest, SilentServerFailsWithinItsBound) {
    ProcessMCPClientTimeouts timeouts = shortTimeouts();
    // Replaces the ten seconds from shortTimeouts; the value also appears in the expected message.
    timeouts.initialize = 300ms;
    ProcessMCPClient client(fixture("silent"), timeouts);
    const auto connected = client.connect();
    ASSERT_FALSE(connected);
    EXPECT_EQ(
        connected.error().description(),
        QStringLiteral("Process error: the server did not answer \"initialize\" within 300 ms"));
    // The server still runs until the caller disconnects.
    EXPECT_TRUE(client.isConnected());
    client.disconnect();
}

TEST_F(ProcessMCPClientTest, ServerExitingMidCallFailsTheCallAtOnce) {
    ProcessMCPClientTimeouts timeouts = shortTimeouts();
    // With a limit of ten minutes, a quick failure shows that the server's exit ended the wait,
    // not the timeout.
    timeouts.callTool = 10min;
    ProcessMCPClient client(fixture("exit-on-call"), timeouts);
    ASSERT_TRUE(client.connect());
    const auto result = client.callTool("echo", {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().description(),
              QStringLiteral("Process error: the process exited with status 3"));
    // Later requests fail at once for the same reason.
    const auto again = client.listTools();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().detail, QStringLiteral("the process exited with status 3"));
}

TEST_F(ProcessMCPClientTest, ServerIgnoringTerminationIsKilledWithWhatItStarted) {
    const QString pidFile = folder_.filePath("pids");
    // This server ignores the request to terminate and writes two process ids, separated by a
    // space, to the file.
    ProcessMCPClient client(fixture("ignore-term", {{"FIXTURE_PID_FILE", pidFile}}),
                            shortTimeouts());
    ASSERT_TRUE(client.connect());
    ASSERT_TRUE(client.listTools());
    const QStringList pids = QString::fromLatin1(folder_.read("pids")).trimmed().split(u' ');
    ASSERT_EQ(pids.size(), 2);
    // After the 100 ms grace period the processes are killed by force. Killing only the server
    // would leave the second id alive.
    client.disconnect();
    for (const QString& pid : pids) {
        // A killed process can remain visible for a moment, so the check is repeated until it is
        // gone.
        EXPECT_TRUE(test::waitUntil([&] { return !test::processIsAlive(pid.toInt()); }))
            << "pid " << pid.toStdString();
    }
}

TEST_F(ProcessMCPClientTest, ListingAnswersOfOtherFormsAndUnconnectedUse) {
    ProcessMCPClient refusing(fixture("tools-error"), shortTimeouts());
    ASSERT_TRUE(refusing.connect());
    // An error answer to the listing counts as a server without tools, so the call succeeds with
    // an empty list. A listing that holds an invalid tool, as in the next case, fails as a whole.
    const auto none = refusing.listTools();
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());

    ProcessMCPClient nameless(fixture("bad-tool"), shortTimeouts());
    ASSERT_TRUE(nameless.connect());
    const auto invalid = nameless.listTools();
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().kind, MCPClientError::Kind::InvalidResponse);

    ProcessMCPClient idle(fixture("normal"), shortTimeouts());
    // Disconnecting a client that was not connected must be harmless. A request after it gets its
    // own error and does not start the server.
    idle.disconnect();
    const auto notConnected = idle.callTool("echo", {});
    ASSERT_FALSE(notConnected);
    EXPECT_EQ(notConnected.error().description(), QStringLiteral("Not connected to MCP server"));
}

} // namespace
