// Runs the client against the reference MCP servers from npm, pinned in
// tests/package.json and installed by scripts/install-deps.sh (npm ci).
#include "AgentTestSupport.h"
#include "agents/MCPService.h"
#include "agents/ProcessMCPClient.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace quillmar;
using namespace std::chrono_literals;

namespace {

// The package name fills %1, so "server-everything" gives the path
// .../server-everything/dist/index.js.
QString serverScript(const char* package) {
    return QStringLiteral(QUILLMAR_SOURCE_DIR
                          "/tests/node_modules/@modelcontextprotocol/%1/dist/index.js")
        .arg(QLatin1StringView(package));
}

// Keeps the order of the list, which the tests compare with the order the server reports.
QStringList names(const MCPToolList& tools) {
    QStringList list;
    for (const auto& tool : tools) {
        list.append(tool->name);
    }
    return list;
}

// The text of the first content item of a tool result.
QString firstText(const QVariantMap& result) {
    // Each step falls back to an empty value, so a result without content gives an empty string
    // and a failed comparison instead of a crash.
    return result.value("content").toList().value(0).toMap().value("text").toString();
}

class RealMCPServerTest : public testing::Test {
protected:
    void SetUp() override {
        const auto node = test::nodePath();
        ASSERT_TRUE(node) << "node is needed to run the MCP servers";
        // Kept for the tests, which start each server script with this node program.
        node_ = *node;
        for (const char* package : {"server-everything", "server-filesystem"}) {
            ASSERT_TRUE(QFile::exists(serverScript(package)))
                << "missing npm peer @modelcontextprotocol/" << package
                << ": run `npm ci` in tests/ (scripts/install-deps.sh does)";
        }
    }

    // The "stdio" argument makes the server talk over its standard input and output, which is how
    // the client reaches a child process. Entries in env are added for that process.
    MCPServerConfig everything(const QVariantMap& env = {}) const {
        return {node_, {serverScript("server-everything"), "stdio"}, env};
    }

    QString node_;
};

TEST_F(RealMCPServerTest, EverythingServerListsInItsOrderAndSumsNumbers) {
    ProcessMCPClient client(everything());
    ASSERT_TRUE(client.connect());
    const auto tools = client.listTools();
    ASSERT_TRUE(tools) << qPrintable(tools.error().description());
    const QStringList listed = names(*tools);
    // Also guards first(4) below, which needs at least four entries.
    ASSERT_GE(listed.size(), 8);
    EXPECT_EQ(listed.first(4),
              (QStringList{"echo", "get-annotated-message", "get-env", "get-resource-links"}));
    // The server's order, not sorted: its last tool sorts before others.
    EXPECT_NE(listed, [&] {
        QStringList sorted = listed;
        sorted.sort();
        return sorted;
    }());

    // Mixes a whole number with a fraction: the reply has to show 1 and 0.5 as sent, and their sum
    // 1.5.
    const auto sum = client.callTool("get-sum", {{"a", 1}, {"b", 0.5}});
    ASSERT_TRUE(sum) << qPrintable(sum.error().description());
    EXPECT_EQ(firstText(*sum), QStringLiteral("The sum of 1 and 0.5 is 1.5."));

    // A boolean is no number, so the tool refuses it. The refusal arrives as an ordinary result
    // marked isError, which is why the call itself still counts as successful.
    const auto wrong = client.callTool("get-sum", {{"a", true}, {"b", 2}});
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->value("isError"), QVariant(true));
}

TEST_F(RealMCPServerTest, EnvironmentOverlayReachesTheEverythingServer) {
    // The number 5 is there to show the conversion: environment variables hold only text, so the
    // server has to report it as the string "5".
    ProcessMCPClient client(
        everything({{"QUILLMAR_PROBE", "overlay value"}, {"QUILLMAR_NUMBER", 5}}));
    ASSERT_TRUE(client.connect());
    const auto result = client.callTool("get-env", {});
    ASSERT_TRUE(result) << qPrintable(result.error().description());
    // The tool returns the environment as JSON inside its text item, so that text is parsed once
    // more.
    const auto environment = JSONValue::parse(firstText(*result).toUtf8());
    ASSERT_TRUE(environment && environment->objectValue());
    EXPECT_EQ(environment->objectValue()->at("QUILLMAR_PROBE"), JSONValue("overlay value"));
    EXPECT_EQ(environment->objectValue()->at("QUILLMAR_NUMBER"), JSONValue("5"));
}

TEST_F(RealMCPServerTest, FilesystemServerReadsInsideItsFolderOnly) {
    test::TemporaryFolder folder;
    folder.write("note.md", "# Hello from the note\n");
    // The folder passed as an argument is the one the server may read from.
    ProcessMCPClient client(
        {node_, {serverScript("server-filesystem"), folder.path()}, QVariantMap()});
    ASSERT_TRUE(client.connect());
    const auto tools = client.listTools();
    ASSERT_TRUE(tools) << qPrintable(tools.error().description());
    EXPECT_EQ(names(*tools).first(3),
              (QStringList{"read_file", "read_text_file", "read_media_file"}));

    const auto read = client.callTool("read_text_file", {{"path", folder.filePath("note.md")}});
    ASSERT_TRUE(read) << qPrintable(read.error().description());
    EXPECT_EQ(firstText(*read), QStringLiteral("# Hello from the note\n"));

    // This path lies outside the folder. The denial comes back as a tool result and not as a
    // failed call, and its text tells it apart from a file that is merely missing.
    const auto outside = client.callTool("read_text_file", {{"path", "/etc/hostname"}});
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->value("isError"), QVariant(true));
    EXPECT_TRUE(firstText(*outside).contains("Access denied"));
}

TEST_F(RealMCPServerTest, ServiceListsRealServersPastDeadOnes) {
    test::TemporaryFolder folder;
    // No such command exists, so this server can't start. It comes first in the service's list, so
    // the refresh has to carry on after a failure to reach the other two.
    auto dead =
        MCPServer::fromDictionary({{"name", "dead"}, {"command", "quillmar-no-such-server"}});
    // Disables echo, the first tool this server lists, so that the checks below can tell a
    // disabled tool from an enabled one by position.
    auto everythingServer = MCPServer::fromDictionary(
        {{"name", "everything"},
         {"command", node_},
         {"args", QVariantList{serverScript("server-everything"), "stdio"}},
         {"disabledTools", QVariantList{"echo"}}});
    auto files = MCPServer::fromDictionary(
        {{"name", "files"},
         {"command", node_},
         {"args", QVariantList{serverScript("server-filesystem"), folder.path()}}});
    // The service works on the same server objects the test holds, so their tools can be read
    // directly after the refresh.
    MCPService service({dead, everythingServer, files});
    // Captures only what the refresh prints; the failure of the dead server is expected to leave
    // its trace there.
    testing::internal::CaptureStdout();
    service.refreshAllTools();
    const QString log = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_TRUE(dead->tools().isEmpty());
    EXPECT_TRUE(log.contains("refreshTools(_:)"));
    // Fatal, because first() and at(1) below need a filled list.
    ASSERT_FALSE(everythingServer->tools().isEmpty());
    // Disabled tools stay in the list and are only marked: echo is still at index 0, while
    // get-annotated-message at index 1 stays enabled.
    EXPECT_FALSE(everythingServer->tools().first()->enabeld);
    EXPECT_TRUE(everythingServer->tools().at(1)->enabeld);
    EXPECT_FALSE(files->tools().isEmpty());
}

} // namespace
