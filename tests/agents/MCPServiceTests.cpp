/*
 * Checks how server entries are read from settings and how the service gathers tools from several
 * servers and announces the result. The service tests start a Node fixture server whose mode
 * argument selects its behaviour, with a client factory that sets the timeouts. Refreshing blocks
 * until the servers have answered or failed, and the notification then arrives through the main
 * thread's event loop. Tests must therefore pump events before they count it.
 */
#include "AgentTestSupport.h"
#include "agents/MCPService.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "storage/Notifications.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QThread>
#include <gtest/gtest.h>

using namespace quillmar;
using namespace std::chrono_literals;

namespace {

TEST(MCPServer, ReadsEntriesWithDefaultsForMissingOrMistypedValues) {
    const auto minimal = MCPServer::fromDictionary({{"name", "files"}, {"command", "server"}});
    EXPECT_EQ(minimal->name, QStringLiteral("files"));
    EXPECT_EQ(minimal->command, QStringLiteral("server"));
    EXPECT_TRUE(minimal->args.isEmpty());
    EXPECT_TRUE(minimal->env.isEmpty());
    EXPECT_FALSE(minimal->disable);
    EXPECT_TRUE(minimal->disabledTools.isEmpty());
    EXPECT_TRUE(minimal->tools().isEmpty());
    // The environment is always laid over ours, even when empty.
    EXPECT_EQ(minimal->config().env, QVariantMap());

    // Values of the wrong type are not converted: the number 5 as a name gives an empty name.
    // Inside env the values keep their types, so N stays a number here.
    const auto full = MCPServer::fromDictionary({{"name", 5},
                                                 {"command", "npx"},
                                                 {"args", QVariantList{"-y", "pkg"}},
                                                 {"env", QVariantMap{{"KEY", "v"}, {"N", 1}}},
                                                 {"disable", true},
                                                 {"disabledTools", QVariantList{"a", "b"}},
                                                 {"other", "ignored"}});
    EXPECT_EQ(full->name, QString());
    EXPECT_EQ(full->args, (QStringList{"-y", "pkg"}));
    EXPECT_EQ(full->env, (QVariantMap{{"KEY", "v"}, {"N", 1}}));
    EXPECT_TRUE(full->disable);
    EXPECT_EQ(full->disabledTools, (QStringList{"a", "b"}));

    // One element that is not a string discards the whole argument list instead of leaving "a"
    // alone. The number 1 does not count as true for disable, and an entry without name or command
    // still gives a server.
    const auto mixed = MCPServer::fromDictionary({{"args", QVariantList{"a", 1}},
                                                  {"disable", 1},
                                                  {"disabledTools", "a"},
                                                  {"env", QVariantList{}}});
    EXPECT_TRUE(mixed->args.isEmpty());
    EXPECT_FALSE(mixed->disable);
    EXPECT_TRUE(mixed->disabledTools.isEmpty());
    EXPECT_TRUE(mixed->env.isEmpty());
}

// Starts fixture servers through Node and counts the list notifications. The observer also checks
// that they arrive on the main thread and carry neither an object nor user info.
class MCPServiceTest : public testing::Test {
protected:
    void SetUp() override {
        const auto node = test::nodePath();
        ASSERT_TRUE(node) << "node is needed to run the fixture MCP server";
        node_ = *node;
        // Announcements other tests left queued must not count here.
        QCoreApplication::sendPostedEvents();
        // This has to come before the observer is added, or a leftover notification would raise
        // the count.
        QCoreApplication::processEvents();
        NotificationCenter::defaultCenter().addObserver(
            &owner_, QString(notifications::mcpListUpdated), [this](const Notification& note) {
                EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
                EXPECT_FALSE(note.object.isValid());
                EXPECT_TRUE(note.userInfo.isEmpty());
                ++posted_;
            });
    }

    // Command and arguments are inserted last, so they replace any that the entry already holds;
    // the other keys pass through.
    std::shared_ptr<MCPServer> fixture(const QString& mode, QVariantMap entry = {}) const {
        entry.insert("command", node_);
        entry.insert("args", QVariantList{test::mcpFixturePath(), mode});
        return MCPServer::fromDictionary(entry);
    }

    // A silent fixture gives up after 200 ms; the others have time to start.
    static MCPService::ClientFactory shortTimeouts() {
        return [](const MCPServerConfig& config) {
            ProcessMCPClientTimeouts timeouts;
            timeouts.initialize = config.args.contains("silent") ? 200ms : 10s;
            timeouts.listTools = 10s;
            timeouts.terminateGrace = 100ms;
            return std::make_unique<ProcessMCPClient>(config, timeouts);
        };
    }

    QString node_;
    QObject owner_;
    // Number of list notifications seen since SetUp; it grows only while events are being
    // processed.
    int posted_ = 0;
    test::TemporaryFolder folder_;
};

TEST_F(MCPServiceTest, FailingServersNeverStopTheListingOfOthers) {
    const QString marker = folder_.filePath("started");
    auto silent = fixture("silent");
    auto exiting = fixture("normal");
    // This program exits with status 1 without answering, which covers a server that dies, next to
    // one that stays silent.
    exiting->command = "false";
    exiting->args.clear();
    // If the service started this disabled server, touch would create the marker file.
    auto disabled = MCPServer::fromDictionary(
        {{"command", "touch"}, {"args", QVariantList{marker}}, {"disable", true}});
    auto working = fixture("normal", {{"disabledTools", QVariantList{"fail", "ECHO"}}});
    MCPService service({silent, exiting, disabled, working}, shortTimeouts());

    // Failures are reported only through the log on standard output, so the refresh runs while
    // that is captured.
    testing::internal::CaptureStdout();
    service.refreshAllTools();
    const QString log = QString::fromStdString(testing::internal::GetCapturedStdout());

    EXPECT_TRUE(silent->tools().isEmpty());
    EXPECT_TRUE(exiting->tools().isEmpty());
    EXPECT_TRUE(disabled->tools().isEmpty());
    EXPECT_FALSE(QFile::exists(marker));
    const MCPToolList tools = working->tools();
    // The fixture lists echo, undocumented and fail, in that order, so index 2 is the one tool
    // whose exact name is in disabledTools.
    ASSERT_EQ(tools.size(), 3);
    EXPECT_TRUE(tools[0]->enabeld); // names compare exactly: "ECHO" is not "echo"
    EXPECT_TRUE(tools[1]->enabeld);
    EXPECT_FALSE(tools[2]->enabeld);

    // There is one line for each failing server, in the order of the server list: the silent one
    // first, then the exiting one. The disabled server logs no error.
    const QStringList errors = log.split(u'\n', Qt::SkipEmptyParts).filter("refreshTools(_:)");
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].contains("did not answer \"initialize\" within 200 ms"))
        << qPrintable(errors[0]);
    EXPECT_TRUE(errors[1].contains("Process error: the process exited with status 1"));

    EXPECT_TRUE(test::waitUntil([this] { return posted_ == 1; }));
    // Waiting stops at the first notification. Processing events once more gives a second one the
    // chance to show up before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(posted_, 1);
}

TEST_F(MCPServiceTest, ServerWithNoToolsStillAnnouncesItsList) {
    // In this mode the server answers the listing with an error, which the client reports as an
    // empty list. The service must announce that as well, so that observers are not left waiting.
    auto empty = fixture("tools-error");
    MCPService service({empty}, shortTimeouts());
    service.refreshAllTools();
    EXPECT_TRUE(empty->tools().isEmpty());
    EXPECT_TRUE(test::waitUntil([this] { return posted_ == 1; }));
}

TEST_F(MCPServiceTest, SharedServiceReadsTheSettingOnce) {
    const auto defaults = std::make_shared<UserDefaults>(folder_.filePath("defaults.json"));
    UserDefaults::setStandard(defaults);
    ASSERT_TRUE(defaults->setObject("mcp_servers",
                                    QVariantList{QVariantMap{{"name", "one"}, {"command", "a"}},
                                                 QVariantMap{{"name", "two"}, {"command", "b"}}}));
    MCPService& service = mcpService();
    // The setting is emptied after the first use of the shared service. The two servers found
    // below show that it was read once and is not looked up again. This relies on no earlier test
    // in the same process having called mcpService().
    ASSERT_TRUE(defaults->setObject("mcp_servers", QVariantList{}));
    EXPECT_EQ(&mcpService(), &service);
    // The standard defaults are put back before the fatal assertion below, which could otherwise
    // leave them replaced for later tests.
    UserDefaults::setStandard(nullptr);
    ASSERT_EQ(service.servers().size(), 2);
    EXPECT_EQ(service.servers()[0]->name, QStringLiteral("one"));
    EXPECT_EQ(service.servers()[1]->command, QStringLiteral("b"));
}

} // namespace
