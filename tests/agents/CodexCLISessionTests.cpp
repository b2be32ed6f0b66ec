// The Codex service and app-server session against a stand-in program
// (fixtures/fake-codex.js) that answers the probes and plays an app-server.
#include "AgentTestSupport.h"
#include "agents/CodexCLIService.h"
#include "agents/CodexCLISession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

using namespace quillmar;
using namespace std::chrono_literals;

namespace {

// Records what a session reports, in order. The outer optional of completion tells whether the
// session has ended; the inner one holds the error, or nothing after a success.
struct Events {
    QStringList order;
    std::optional<std::optional<AgentError>> completion;
};

class CodexCLITest : public testing::Test {
protected:
    // The CLI path is saved through a static function and so is shared beyond one service;
    // TearDown clears it again. The version set here turns up in the initialize message.
    void SetUp() override {
        ASSERT_TRUE(test::nodePath()) << "node is needed to run the stand-in program";
        CodexCLIService::saveCLIPath(test::testDataPath("fixtures/fake-codex.js"));
        QCoreApplication::setApplicationVersion("7.2");
    }
    void TearDown() override { CodexCLIService::saveCLIPath(""); }

    // A service whose program sees the scenario and logs to our folder.
    std::unique_ptr<CodexCLIService>
    service(const QString& scenario,
            std::chrono::milliseconds commandTimeout = std::chrono::milliseconds(test::hangGuardMs),
            std::chrono::milliseconds loginTimeout =
                std::chrono::milliseconds(test::hangGuardMs)) const {
        QMap<QString, QString> environment;
        const QProcessEnvironment ours = QProcessEnvironment::systemEnvironment();
        for (const QString& key : ours.keys()) {
            environment.insert(key, ours.value(key));
        }
        environment.insert("FAKE_CODEX_SCENARIO", scenario);
        environment.insert("FAKE_CODEX_LOG", logPath());
        environment.insert("FAKE_CODEX_LOGIN_RELEASE", folder_.filePath("login-release"));
        // This shell prints nothing, so the resolver gets neither a codex path nor a PATH from the
        // user's real login shell.
        const LoginShell silentShell(folder_.write("shell", "#!/bin/sh\n"),
                                     LoginShell::Family::Posix);
        // The file is written without the execute bit, and a shell that can't be started would not
        // be the silent one meant here.
        QFile::setPermissions(folder_.filePath("shell"),
                              QFile::permissions(folder_.filePath("shell")) | QFile::ExeOwner);
        return std::make_unique<CodexCLIService>(
            std::make_shared<CodexCLIExecutableResolver>(
                CodexCLIResolverOptions{.environment = environment, .shell = silentShell}),
            CodexCLITimeouts{.command = commandTimeout, .login = loginTimeout});
    }

    // The callbacks keep a reference to events, so events must outlive the session's last report.
    // An effort of nullopt leaves the field out of the turn request.
    std::shared_ptr<CodexCLISession> session(CodexCLIService& service, Events& events,
                                             std::optional<QString> effort = "high",
                                             std::optional<QString> tier = "") {
        return std::make_shared<CodexCLISession>(
            "gpt-5.5", effort, tier, "Summarize this",
            [&events](const QString& text) { events.order.append("delta " + text); },
            [&events] { events.order.append("new message"); },
            [&events](const std::optional<AgentError>& error) {
                events.order.append("end");
                events.completion = error;
            },
            service, CodexCLISessionTimeouts{.terminateGrace = 2s});
    }

    // Polls for the outer optional only, so success and failure both count as an end.
    static bool waitForEnd(const Events& events) {
        return test::waitUntil([&] { return events.completion.has_value(); });
    }

    QString logPath() const { return folder_.filePath("codex.log"); }
    QStringList logLines() const {
        return QString::fromUtf8(folder_.read("codex.log")).split('\n', Qt::SkipEmptyParts);
    }
    QList<JSONValue> received() const {
        QList<JSONValue> messages;
        for (const QString& line : logLines()) {
            if (line.startsWith('{')) {
                messages.append(JSONValue::parse(line.toUtf8()).value_or(JSONValue()));
            }
        }
        return messages;
    }

    test::TemporaryFolder folder_;
};

using test::json;

TEST_F(CodexCLITest, TurnStreamsEachAgentMessageOnce) {
    auto codex = service("deltas");
    Events events;
    auto turn = session(*codex, events);
    turn->start();
    ASSERT_TRUE(waitForEnd(events));
    // Both levels are checked: the session has ended, and it ended without an error.
    EXPECT_TRUE(events.completion && !*events.completion);
    // Nothing follows the end, not even a delta in the same read.
    EXPECT_EQ(events.order,
              (QStringList{"delta Hel", "delta lo", "new message", "delta Second", "end"}));

    EXPECT_TRUE(logLines().contains(
        R"(args ["app-server","--disable","plugins","--disable","shell_tool","-c","notify=[]","--stdio"])"))
        << logLines().join('\n').toStdString();
    const QList<JSONValue> messages = received();
    // The exchange is initialize, initialized, thread/start and turn/start. The second is a
    // notification and has no id, so the ids run 1, 2, 3.
    ASSERT_EQ(messages.size(), 4);
    EXPECT_EQ(messages[0], json(R"({"method": "initialize", "id": 1, "params": {
        "clientInfo": {"name": "quillmar", "title": "Quillmar", "version": "7.2"},
        "capabilities": {"experimentalApi": true, "requestAttestation": false}}})"));
    EXPECT_EQ(messages[1], json(R"({"method": "initialized"})"));
    const JSONValue::Object& start = *messages[2].objectValue();
    const JSONValue::Object& params = *start.at("params").objectValue();
    // The working folder has a new name on each run. It is read from the message and put into the
    // expected JSON, which also proves that the thread and the turn use the same folder.
    const QString cwd = *params.at("cwd").stringValue();
    EXPECT_TRUE(cwd.startsWith(QDir::tempPath() + "/quillmar-codex-")) << cwd.toStdString();
    EXPECT_EQ(messages[2], json(QStringLiteral(R"({"method": "thread/start", "id": 2, "params": {
        "model": "gpt-5.5", "cwd": "%1", "sandbox": "read-only", "approvalPolicy": "never",
        "approvalsReviewer": "user", "serviceName": "Quillmar", "ephemeral": true,
        "developerInstructions": "%2"}})")
                                    .arg(cwd, CodexCLISession::developerInstructions)));
    // Pins the length of the instruction text, so any edit that changes its length has to update
    // this number too.
    EXPECT_EQ(CodexCLISession::developerInstructions.size(), 448);
    EXPECT_EQ(messages[3], json(QStringLiteral(R"({"method": "turn/start", "id": 3, "params": {
        "threadId": "thread-9", "model": "gpt-5.5", "cwd": "%1", "approvalPolicy": "never",
        "sandboxPolicy": {"type": "readOnly", "networkAccess": false},
        "input": [{"type": "text", "text": "Summarize this", "text_elements": []}],
        "effort": "high"}})")
                                    .arg(cwd)));
    // The working folder is temporary, and its removal may come a little after the end is
    // reported, so the test waits for it.
    EXPECT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(cwd); }));
}

TEST_F(CodexCLITest, FailuresCarryTheirCodes) {
    // Each row pairs a scenario with the exact error expected. Code 4 covers both an error with
    // its own message and one that falls back to a general text, while codes 1 and 7 separate an
    // exit that left a message from one that left none.
    const struct {
        const char* scenario;
        AgentError error;
    } rows[] = {
        {"no-thread", {"CodexCLIService", 3, "Codex CLI did not return a thread id."}},
        {"error", {"CodexCLIService", 4, "Quota exceeded"}},
        {"error-reply", {"CodexCLIService", 4, "Codex CLI returned an error."}},
        {"exit-1", {"CodexCLIService", 1, "boom: no credentials"}},
        {"exit-silent",
         {"CodexCLIService", 7, "Codex CLI app-server exited before the response completed."}},
    };
    for (const auto& row : rows) {
        auto codex = service(row.scenario);
        Events events;
        auto turn = session(*codex, events);
        turn->start();
        ASSERT_TRUE(waitForEnd(events)) << row.scenario;
        EXPECT_EQ(events.completion, row.error) << row.scenario;
        // A failed turn reports its end once and no text before it.
        EXPECT_EQ(events.order, QStringList{"end"}) << row.scenario;
    }
}

TEST_F(CodexCLITest, CancelAfterTheThreadInterruptsTheTurn) {
    auto codex = service("hang");
    Events events;
    auto turn = session(*codex, events, std::nullopt, std::nullopt);
    turn->start();
    // The fourth message is turn/start. Waiting for it ensures that the thread id is known, which
    // the interrupt below has to carry.
    ASSERT_TRUE(test::waitUntil([&] { return received().size() == 4; }));
    EXPECT_FALSE(received()[3].objectValue()->at("params").objectValue()->contains("effort"));
    turn->cancel();
    ASSERT_TRUE(waitForEnd(events));
    EXPECT_EQ(events.completion, AgentError("CodexCLIService", 2, "Cancelled."));
    ASSERT_TRUE(test::waitUntil([&] { return logLines().contains("interrupted"); }));
    // The interrupt continues the id count and names the thread. Using value() instead of an index
    // keeps a missing message from crashing the test.
    EXPECT_EQ(received().value(4),
              json(R"({"method": "turn/interrupt", "id": 4, "params": {"threadId": "thread-9"}})"));
    // Cancels a session that has already ended, which must do no harm.
    turn->cancel();
}

TEST_F(CodexCLITest, CancelBeforeTheLaunchStartsNothing) {
    auto codex = service("deltas");
    Events events;
    auto turn = session(*codex, events);
    turn->cancel();
    turn->start();
    ASSERT_TRUE(waitForEnd(events));
    EXPECT_EQ(events.completion, AgentError("CodexCLIService", 2, "Cancelled."));
    // Once the test drops its own pointer, the weak one can expire only if nothing else holds the
    // session, so this catches a reference cycle.
    const std::weak_ptr<CodexCLISession> weak = turn;
    turn.reset();
    EXPECT_TRUE(test::waitUntil([&] { return weak.expired(); }));
    // An empty log means that the program wasn't run at all, not even for a probe.
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(CodexCLITest, CancelTakesEffectDuringAHungProbe) {
    // Far longer than a cancel takes even on a busy machine, so an end that
    // came only with the probe's time-out shows.
    auto codex = service("slow-probe", 10s);
    Events events;
    auto turn = session(*codex, events);
    turn->start();
    // Without this wait the cancel could come before the probe starts, which is the case of the
    // previous test.
    ASSERT_TRUE(test::waitUntil([&] { return logLines().contains("probing"); }));
    QElapsedTimer timer;
    timer.start();
    turn->cancel();
    ASSERT_TRUE(waitForEnd(events));
    // The bound equals the probe's time-out, so an end below it was caused by the cancel.
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(events.completion, AgentError("CodexCLIService", 2, "Cancelled."));
    // The probe is stopped at its time-out and the session lets go of itself,
    // without ever starting the app-server.
    const std::weak_ptr<CodexCLISession> weak = turn;
    turn.reset();
    EXPECT_TRUE(test::waitUntil([&] { return weak.expired(); }));
    EXPECT_FALSE(logLines().join('\n').contains("app-server"));
}

TEST_F(CodexCLITest, ServiceStatusAndModelsWithTheProgram) {
    auto codex = service("status-stderr");
    std::optional<CodexCLIStatus> status;
    std::optional<QStringList> ids;
    // Both requests are made before either answer is awaited. The second callback relies on
    // answers arriving in the order of the calls.
    codex->fetchStatus([&](const CodexCLIStatus& value) { status = value; });
    codex->fetchModelIDs("mine", [&](const QStringList& value) {
        EXPECT_TRUE(status.has_value()) << "the status was asked for first";
        ids = value;
    });
    // The callbacks write to local variables by reference, so the test must not go on to its end
    // before they have run.
    ASSERT_TRUE(test::waitUntil([&] { return ids.has_value(); }));
    EXPECT_EQ(*status, (CodexCLIStatus{test::testDataPath("fixtures/fake-codex.js"),
                                       "codex-cli 9.9.9", "Logged in using ChatGPT"}));
    // The stand-in prints no catalogue.
    EXPECT_EQ(*ids, CodexCLIModelOptions::modelIDsAddingSelected(
                        CodexCLIModelOptions::fallbackModelIDs, "mine"));

    auto quiet = service("deltas");
    status.reset();
    quiet->fetchStatus([&](const CodexCLIStatus& value) { status = value; });
    ASSERT_TRUE(test::waitUntil([&] { return status.has_value(); }));
    EXPECT_EQ(status->statusText, "Not logged in");
}

// The sign-in waits until the test lets it go, so no time-out decides the
// order however slow the machine is: the status comes while it waits.
TEST_F(CodexCLITest, InteractiveLoginHoldsNothingElseUp) {
    // Both time-outs are set to ten minutes so that neither can fire during the test.
    auto codex = service("deltas", 10min, 10min);
    std::optional<QString> login;
    std::optional<CodexCLIStatus> status;
    codex->run({"login"}, [&](const QString& text) { login = text; });
    // The status is asked for only once the login is really running; otherwise it might simply
    // finish first and prove nothing.
    ASSERT_TRUE(test::waitUntil([&] { return logLines().contains("login waiting"); }));
    codex->fetchStatus([&](const CodexCLIStatus& value) { status = value; });
    ASSERT_TRUE(test::waitUntil([&] { return status.has_value(); }));
    EXPECT_FALSE(login.has_value());
    folder_.write("login-release", {});
    ASSERT_TRUE(test::waitUntil([&] { return login.has_value(); }));
    EXPECT_TRUE(login->contains("Successfully logged in")) << login->toStdString();
}

TEST_F(CodexCLITest, InteractiveLoginEndsAtItsOwnTimeOut) {
    // The command time-out stays at ten minutes, so an end after 300 ms shows that login follows
    // its own limit.
    auto codex = service("deltas", 10min, 300ms);
    std::optional<QString> login;
    codex->run({"login"}, [&](const QString& text) { login = text; });
    // Only the time-out can end it: the fake waits for its release file.
    EXPECT_TRUE(test::waitUntil([&] { return login.has_value(); }));
}

TEST_F(CodexCLITest, ServiceWithoutAProgram) {
    auto codex = service("deltas");
    // A folder is not an executable file, so this path is refused. It is saved after the service
    // was made and still takes effect, because the path is read when it's needed.
    CodexCLIService::saveCLIPath(folder_.path());
    std::optional<CodexCLIStatus> status;
    codex->fetchStatus([&](const CodexCLIStatus& value) { status = value; });
    ASSERT_TRUE(test::waitUntil([&] { return status.has_value(); }));
    EXPECT_EQ(*status, (CodexCLIStatus{std::nullopt, "",
                                       "Invalid Codex CLI path. Choose an executable file in AI "
                                       "settings."}));

    // Nothing configured and nothing on any search path.
    CodexCLIService::saveCLIPath("  ");
    // A path of blanks is trimmed to nothing and so counts as not configured, which starts the
    // search instead of an error about the path.
    EXPECT_EQ(CodexCLIService::configuredPath(), "");
    // This program ignores its arguments and prints nothing, so it adds no search path.
    const LoginShell silentShell("/bin/true", LoginShell::Family::Posix);
    CodexCLIService nowhere(std::make_shared<CodexCLIExecutableResolver>(CodexCLIResolverOptions{
        .environment = QMap<QString, QString>{{"PATH", folder_.path()}}, .shell = silentShell}));
    // The resolver's fixed list is searched whatever PATH says, so a codex installed there would
    // be found and the checks below would not hold.
    if (nowhere.resolve(false)) {
        GTEST_SKIP() << "a codex program is installed on this machine's fixed search path";
    }
    std::optional<QString> text;
    std::optional<CodexCLIModelOptions> options;
    std::optional<QStringList> ids;
    // Without a program, run() answers with a message for the user, while the two fetches fall
    // back to built-in values. "o3" again becomes gpt-5.5.
    nowhere.run({"logout"}, [&](const QString& value) { text = value; });
    nowhere.fetchModelOptions("o3", [&](const CodexCLIModelOptions& value) { options = value; });
    nowhere.fetchModelIDs("", [&](const QStringList& value) { ids = value; });
    ASSERT_TRUE(test::waitUntil([&] { return text && options && ids; }));
    EXPECT_EQ(*text, "Codex CLI not found. Set its path in AI settings.");
    EXPECT_EQ(*options, CodexCLIModelOptions::builtInOptions("gpt-5.5"));
    EXPECT_EQ(*ids, CodexCLIModelOptions::fallbackModelIDs);

    // A session reports the same text as an error with code 1, and does so through its end
    // callback like any other failure.
    Events events;
    auto turn = session(nowhere, events);
    turn->start();
    ASSERT_TRUE(waitForEnd(events));
    EXPECT_EQ(events.completion, AgentError("CodexCLIService", 1,
                                            "Codex CLI not found. Set its path in AI settings."));
}

} // namespace
