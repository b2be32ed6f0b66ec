// Runs sessions against scripted agents: one built on the reference ACP SDK
// from npm (fixtures/acp-agent.mjs) and one that writes raw protocol lines
// (fixtures/acp-raw-agent.js).
#include "AgentTestSupport.h"
#include "agents/ACPAgentSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace quillmar;
using namespace std::chrono_literals;

namespace {

// What reached the callbacks, in order, on the main thread.
struct Events {
    // An entry is "tool " or "delta " with its text, or just "end", so that one list shows how the
    // three callbacks interleave.
    QStringList order;
    // Empty until the session ends; then it holds an empty optional for success, or the error.
    std::optional<std::optional<AgentError>> completion;
};

bool succeeded(const Events& events) {
    // A session that has not ended yet does not count as a success.
    return events.completion && !*events.completion;
}

// Builds sessions whose callbacks write into an Events and whose agent logs to a file in a folder
// of the test's own. A test sets timeouts_ before makeSession(), which passes them on, then sets
// the session's options, starts it and waits. Afterwards received() and notes() read the agent's
// side of the exchange from the log.
class ACPAgentSessionTest : public testing::Test {
protected:
    void SetUp() override {
        const auto node = test::nodePath();
        ASSERT_TRUE(node) << "node is needed to run the scripted agents";
        node_ = *node;
        ASSERT_TRUE(QFile::exists(QUILLMAR_SOURCE_DIR
                                  "/tests/node_modules/@agentclientprotocol/sdk/package.json"))
            << "missing npm peer @agentclientprotocol/sdk: run `npm ci` in tests/ "
               "(scripts/install-deps.sh does)";
        // The session sends this version in clientInfo, where the first test expects it.
        QCoreApplication::setApplicationVersion("7.1");
    }

    QString agent(const QString& script, const QString& scenario) const {
        return node_ + u' ' + test::testDataPath("fixtures/" + script) + u' ' + scenario;
    }

    // The callbacks hold events by reference, so it must stay alive until the last of them has
    // run. The agent learns the path of its log from ACP_LOG, and the prompt is the same for each
    // session.
    std::shared_ptr<ACPAgentSession> makeSession(const QString& commandLine, Events& events,
                                                 JSONValue::Array mcpServers = {},
                                                 QList<ACPAllowedServer> allowed = {}) {
        return std::make_shared<ACPAgentSession>(
            commandLine, QMap<QString, QString>{{"ACP_LOG", logPath()}}, "Say hello",
            std::move(mcpServers), std::move(allowed),
            [&events](const QString& text) { events.order.append("tool " + text); },
            [&events](const QString& text) { events.order.append("delta " + text); },
            [&events](const std::optional<AgentError>& error) {
                events.order.append("end");
                events.completion = error;
            },
            timeouts_);
    }

    static bool waitForEnd(const Events& events) {
        return test::waitUntil([&] { return events.completion.has_value(); });
    }

    QString logPath() const { return folder_.filePath("agent.log"); }
    // Empty while the agent has not created the file yet, so a test may poll it from the start.
    QByteArray log() const {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The JSON messages the agent received, in order.
    QList<JSONValue> received() const {
        QList<JSONValue> messages;
        for (const QByteArray& line : log().split('\n')) {
            if (line.startsWith('{')) {
                // A line that does not parse still takes a place in the list, as a default value,
                // so the indexes of the messages after it stay right.
                messages.append(JSONValue::parse(line).value_or(JSONValue()));
            }
        }
        return messages;
    }
    // The agent's own remarks, on log lines that start with "# "; the two characters of the mark
    // are cut off. Message lines start with a brace, so the two kinds do not mix.
    QStringList notes() const {
        QStringList lines;
        for (const QByteArray& line : log().split('\n')) {
            if (line.startsWith("# ")) {
                lines.append(QString::fromUtf8(line.mid(2)));
            }
        }
        return lines;
    }

    QString node_;
    test::TemporaryFolder folder_;
    ACPAgentSessionTimeouts timeouts_{.initialize = 10s, .terminateGrace = 2s};
};

using test::json;

// Null when value is not an object or has no such key. The result points into value, so value must
// outlive it.
const JSONValue* at(const JSONValue& value, const char* key) {
    const auto* members = value.objectValue();
    if (!members) {
        return nullptr;
    }
    const auto found = members->find(key);
    return found == members->end() ? nullptr : &found->second;
}

TEST_F(ACPAgentSessionTest, ChatTurnAgainstTheSDKAgent) {
    Events events;
    const JSONValue::Array servers{json(R"({"name": "notes", "command": "notes-server",
                                            "args": [], "env": []})")};
    auto session =
        makeSession(agent("acp-agent.mjs", "chat"), events, servers, {{"notes", {"search"}, {}}});
    // The spaces are deliberate: the value sent to the agent below is "deep", so the name is
    // trimmed before it is compared and sent.
    session->desiredModel = "  deep ";
    session->start();
    ASSERT_TRUE(waitForEnd(events));

    EXPECT_TRUE(succeeded(events));
    // The approved search and the refused command both show as tool lines, in their places between
    // the deltas, and the end comes last.
    EXPECT_EQ(events.order, (QStringList{"delta Hel", "delta lo", "delta , ", "delta world",
                                         "tool Searching notes", "tool Blocked: Run rm -rf /",
                                         "delta !", "end"}));

    const QList<JSONValue> messages = received();
    // An assertion that stops the test, because the indexing below would run past the end of a
    // shorter list.
    ASSERT_GE(messages.size(), 4);
    EXPECT_EQ(messages[0], json(R"({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {
        "protocolVersion": 1,
        "clientCapabilities": {"fs": {"readTextFile": false, "writeTextFile": false},
                               "terminal": false},
        "clientInfo": {"name": "quillmar", "title": "Quillmar", "version": "7.1"}}})"));
    // The first message is one line of its own.
    EXPECT_TRUE(log().startsWith(messages[0].compactJSON() + '\n'));
    // Ids count up from 1 in the order of sending: initialize 1, session/new 2, the model
    // selection 3 and the prompt 4.
    EXPECT_EQ(*at(messages[1], "id"), JSONValue(2));
    EXPECT_EQ(*at(messages[1], "method"), JSONValue("session/new"));
    EXPECT_EQ(*at(*at(messages[1], "params"), "mcpServers"), JSONValue(servers));
    EXPECT_EQ(messages[2],
              json(R"({"jsonrpc": "2.0", "id": 3, "method": "session/set_config_option",
                       "params": {"sessionId": "session-1", "configId": "llm", "value": "deep"}})"));
    EXPECT_EQ(messages[3], json(R"({"jsonrpc": "2.0", "id": 4, "method": "session/prompt",
        "params": {"sessionId": "session-1", "prompt": [{"type": "text", "text": "Say hello"}]}})"));

    const QStringList seen = notes();
    // The client declared both file capabilities false, so a read that is asked for anyway is
    // answered with -32601, the JSON-RPC code for an unknown method.
    EXPECT_TRUE(seen.contains("read refused -32601 Quillmar does not support fs/read_text_file."))
        << seen.join('\n').toStdString();
    EXPECT_TRUE(seen.contains("permission t2 selected once")) << seen.join('\n').toStdString();
    // This test sets no askPermission, so the call that the policy does not approve is refused
    // without a question.
    EXPECT_TRUE(seen.contains("permission t3 selected no"));

    // The agent ran in a private folder of its own, removed with the session's end.
    const QString cwd = seen.filter(QRegularExpression("^cwd ")).value(0).mid(4);
    // Without a "cwd " note the string is empty, so this check fails instead of reading past the
    // list.
    EXPECT_TRUE(cwd.startsWith(QDir::tempPath() + "/quillmar-agent-")) << cwd.toStdString();
    // Polled, since the folder may still be there when the completion callback runs.
    EXPECT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(cwd); }));
}

// A tool call that no listed tool of an allowed server explains is the
// user's to allow; the listed one is approved without asking.
TEST_F(ACPAgentSessionTest, AsksTheUserAboutToolCallsThePolicyDoesNotApprove) {
    for (const bool allowed : {true, false}) {
        // Both rounds use the same log path. A log left from the first could satisfy the checks of
        // the second.
        QFile::remove(logPath());
        Events events;
        auto session =
            makeSession(agent("acp-agent.mjs", "chat"), events, {}, {{"notes", {"search"}, {}}});
        QStringList asked;
        session->askPermission = [&](const QString& title, std::function<void(bool)> answer) {
            asked.append(title);
            // The answer is given from within the question, so the session has to take it before
            // askPermission has returned.
            answer(allowed);
        };
        session->start();
        ASSERT_TRUE(waitForEnd(events));
        EXPECT_EQ(asked, QStringList{"Run rm -rf /"});
        const QStringList seen = notes();
        EXPECT_TRUE(seen.contains("permission t2 selected once")) << seen.join('\n').toStdString();
        EXPECT_TRUE(
            seen.contains(allowed ? "permission t3 selected once" : "permission t3 selected no"))
            << seen.join('\n').toStdString();
        // The tool line about a blocked call appears only in the round where the user says no.
        EXPECT_EQ(events.order.contains("tool Blocked: Run rm -rf /"), !allowed);
    }
}

TEST_F(ACPAgentSessionTest, ModelNotOfferedOrCurrentSendsNoSelection) {
    // The agent offers "fast" and "deep". "fast" is already its current model, "unknown" is not
    // offered and the empty name asks for nothing, so none of the three leads to a selection.
    for (const char* model : {"fast", "unknown", ""}) {
        QFile::remove(logPath());
        Events events;
        auto session = makeSession(agent("acp-agent.mjs", "chat"), events);
        session->desiredModel = QString(model);
        session->start();
        ASSERT_TRUE(waitForEnd(events));
        const QList<JSONValue> messages = received();
        ASSERT_GE(messages.size(), 3) << model;
        // The prompt follows session/new directly and so takes id 3, not the 4 it has after a
        // model selection.
        EXPECT_EQ(*at(messages[2], "method"), JSONValue("session/prompt")) << model;
        EXPECT_EQ(*at(messages[2], "id"), JSONValue(3)) << model;
    }
}

TEST_F(ACPAgentSessionTest, RefusedModelSelectionStillPrompts) {
    Events events;
    auto session = makeSession(agent("acp-agent.mjs", "model-refused"), events);
    session->desiredModel = "deep";
    session->start();
    ASSERT_TRUE(waitForEnd(events));
    EXPECT_TRUE(succeeded(events));
    // The notice comes before the agent's text, and the turn then goes on with the model the agent
    // already uses.
    EXPECT_EQ(events.order.value(0),
              "tool Could not select the requested model; using the agent's default.");
    EXPECT_TRUE(notes().contains("prompt Say hello"));
}

TEST_F(ACPAgentSessionTest, RefusalEndsWithItsMessage) {
    Events events;
    auto session = makeSession(agent("acp-agent.mjs", "refusal"), events);
    session->start();
    ASSERT_TRUE(waitForEnd(events));
    // Comparing with a bare AgentError also fails after a successful end, because the inner
    // optional is then empty.
    EXPECT_EQ(events.completion,
              AgentError("ACPAgentService", 1, "The agent refused this request."));
}

TEST_F(ACPAgentSessionTest, AuthenticationErrorNamesTheAgentsMethods) {
    Events events;
    auto session = makeSession(agent("acp-agent.mjs", "auth"), events);
    session->start();
    ASSERT_TRUE(waitForEnd(events));
    // Foo and Bar are the names of the sign-in methods that the scripted agent offers, joined with
    // a comma.
    EXPECT_EQ(events.completion,
              AgentError("ACPAgentService", 1,
                         "The agent requires authentication. Sign in with the agent's own CLI "
                         "(Foo, Bar), or set its API key in the agent's Environment field, then "
                         "try again."));
}

TEST_F(ACPAgentSessionTest, HandshakeOnlyAndModelsOnlyRunsReportOnlyTheirResult) {
    Events handshakeEvents;
    std::optional<ACPAgentHandshake> handshake;
    auto first = makeSession(agent("acp-agent.mjs", "chat"), handshakeEvents);
    // With this flag the result comes through onHandshake alone, so the test waits for that value;
    // waitForEnd() would wait for a completion that does not come.
    first->stopAfterHandshake = true;
    first->onHandshake = [&](const ACPAgentHandshake& value) { handshake = value; };
    first->start();
    ASSERT_TRUE(test::waitUntil([&] { return handshake.has_value(); }));
    EXPECT_EQ(handshake->agentName, "Scripted Agent");
    EXPECT_EQ(handshake->agentVersion, "1.2");
    EXPECT_EQ(handshake->displayText(), "Scripted Agent 1.2 (protocol v1)");

    Events modelEvents;
    std::optional<QList<ACPModelInfo>> models;
    auto second = makeSession(agent("acp-agent.mjs", "chat"), modelEvents);
    // Here the run goes on past the handshake to the model list, but sends its result to
    // onModelsFetched instead of ending with a completion.
    second->fetchModelsOnly = true;
    second->onModelsFetched = [&](const QList<ACPModelInfo>& value) { models = value; };
    second->start();
    ASSERT_TRUE(test::waitUntil([&] { return models.has_value(); }));
    EXPECT_EQ(*models, (QList<ACPModelInfo>{{"fast", "Fast"}, {"deep", "Deep"}}));

    // Neither calls onCompletion, and both let go of themselves.
    const std::weak_ptr<ACPAgentSession> weakFirst = first, weakSecond = second;
    // Once the test has let go of its own references, a weak pointer expires only when nothing
    // else, such as a pending callback, holds the session.
    first.reset();
    second.reset();
    EXPECT_TRUE(test::waitUntil([&] { return weakFirst.expired() && weakSecond.expired(); }));
    // Checked after both sessions are gone, when they can no longer add a late event.
    EXPECT_TRUE(handshakeEvents.order.isEmpty());
    EXPECT_TRUE(modelEvents.order.isEmpty());
}

TEST_F(ACPAgentSessionTest, RawAgentIdsGarbageAndRequests) {
    Events events;
    auto session = makeSession(agent("acp-raw-agent.js", "raw"), events);
    session->start();
    ASSERT_TRUE(waitForEnd(events));
    // "2" answered session/new (a second answer with id 2 is ignored, so the
    // session id stays "s"), 3.0 answered the prompt; the last line never ended.
    EXPECT_TRUE(succeeded(events));
    EXPECT_EQ(events.order, (QStringList{"delta one", "delta two", "end"}));
    const QList<JSONValue> messages = received();
    ASSERT_GE(messages.size(), 4);
    EXPECT_EQ(*at(*at(messages[2], "params"), "sessionId"), JSONValue("s"));
    EXPECT_EQ(*at(messages[2], "id"), JSONValue(3));
    // The request with id 7.0 is refused with id 7; the one with a null id gets nothing.
    EXPECT_EQ(messages[3], json(R"({"jsonrpc": "2.0", "id": 7, "error": {"code": -32601,
        "message": "Quillmar does not support terminal/create."}})"));
    // Exactly four: initialize, session/new, the prompt and the one refusal. An answer to the
    // request with the null id would be a fifth.
    EXPECT_EQ(messages.size(), 4);
}

TEST_F(ACPAgentSessionTest, FloatingIdsLoseTheirFraction) {
    Events events;
    auto session = makeSession(agent("acp-raw-agent.js", "float-ids"), events);
    session->start();
    ASSERT_TRUE(waitForEnd(events));
    EXPECT_TRUE(succeeded(events));
    EXPECT_EQ(events.order, (QStringList{"delta float", "end"}));
    // The list from received() is a temporary, but it lives until the whole comparison is done,
    // long enough for the pointers that at() returns into it.
    EXPECT_EQ(*at(*at(received().value(2), "params"), "sessionId"), JSONValue("f"));
}

TEST_F(ACPAgentSessionTest, AgentThatNeverAnswersTimesOut) {
    // The message below gives this limit in seconds, so 100 ms reads as 0.1.
    timeouts_.initialize = 100ms;
    Events events;
    auto session = makeSession(agent("acp-raw-agent.js", "silent"), events);
    session->start();
    ASSERT_TRUE(waitForEnd(events));
    EXPECT_EQ(events.completion,
              AgentError("ACPAgentService", 1, "The agent did not respond within 0.1 seconds."));
}

TEST_F(ACPAgentSessionTest, EarlyExitReportsStatusAndTheEndOfStandardError) {
    Events silent;
    auto first = makeSession(agent("acp-raw-agent.js", "exit-3"), silent);
    first->start();
    ASSERT_TRUE(waitForEnd(silent));
    // The exit status 3 becomes the error code. An agent that wrote nothing to standard error gets
    // this general message.
    EXPECT_EQ(silent.completion,
              AgentError("ACPAgentService", 3, "The agent exited before the response completed."));

    Events talkative;
    auto second = makeSession(agent("acp-raw-agent.js", "stderr-exit"), talkative);
    second->start();
    ASSERT_TRUE(waitForEnd(talkative));
    // value() gives the inner optional, which must hold an error before the lines below look into
    // it.
    ASSERT_TRUE(talkative.completion.value());
    EXPECT_EQ(talkative.completion->value().code, 5);
    // The message is 1990 + 10 = 2000 characters long and closes with the digits, so a cut takes
    // away the start of the output and keeps its end.
    EXPECT_EQ(talkative.completion->value().localizedDescription,
              QString(1990, u'x') + "0123456789");
}

TEST_F(ACPAgentSessionTest, CancelDuringThePromptSendsSessionCancel) {
    Events events;
    auto session = makeSession(agent("acp-agent.mjs", "hang"), events);
    session->start();
    // The first delta shows that the prompt is under way, the state in which a cancel has a turn
    // to call off with session/cancel.
    ASSERT_TRUE(test::waitUntil([&] { return !events.order.isEmpty(); }));
    session->cancel();
    ASSERT_TRUE(waitForEnd(events));
    EXPECT_EQ(events.order, (QStringList{"delta started", "end"}));
    EXPECT_EQ(events.completion, AgentError("ACPAgentService", 2, "Cancelled."));
    // Polled, because the completion may come before the agent has read the message and written it
    // to its log.
    EXPECT_TRUE(test::waitUntil([&] { return log().contains(R"("method":"session/cancel")"); }));
    session->cancel(); // after the end: nothing
}

TEST_F(ACPAgentSessionTest, AgentIgnoringTerminationIsKilledAfterTheGracePeriod) {
    // Shortened from the fixture's 2 s, so that the kill follows soon after the cancel.
    timeouts_.terminateGrace = 100ms;
    Events events;
    auto session = makeSession(agent("acp-raw-agent.js", "ignore-term"), events);
    session->start();
    ASSERT_TRUE(test::waitUntil([&] { return log().contains("pid "); }));
    // Takes what stands between "pid " and the end of that line: "pid 4711" gives 4711. Text that
    // is no number gives 0, which the next check rejects.
    const int pid = QString::fromUtf8(log()).section("pid ", 1).section('\n', 0, 0).toInt();
    ASSERT_GT(pid, 0);
    session->cancel();
    ASSERT_TRUE(waitForEnd(events));
    EXPECT_EQ(events.completion, AgentError("ACPAgentService", 2, "Cancelled."));
    // Polled, because the cancel may be reported while the process still lives through its grace
    // period.
    EXPECT_TRUE(test::waitUntil([&] { return !test::processIsAlive(pid); }));
}

TEST_F(ACPAgentSessionTest, CancelTakesEffectDuringAHungExecutableLookup) {
    test::TemporaryHome home;
    // These are start-up files of sh, bash and zsh. Whichever of them the lookup's shell reads
    // first leaves the marker "looking" and then sleeps for 30 s, which makes the lookup hang.
    for (const char* file : {".profile", ".bash_profile", ".zprofile", ".zshrc", ".bashrc"}) {
        home.write(file, "touch \"$HOME/looking\"; sleep 30\n");
    }
    // Far longer than a cancel takes even on a busy machine, so an end that
    // came only with the lookup's time-out shows.
    timeouts_.shellLookup = 10s;
    Events events;
    // A bare name and not a path, so the session has to look the program up through the shell.
    auto session = makeSession("some-agent-on-the-path --acp", events);
    session->start();
    // The marker shows that the lookup has begun, so the cancel cannot come too early to meet it.
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(home.path() + "/looking"); }));
    QElapsedTimer timer;
    timer.start();
    session->cancel();
    ASSERT_TRUE(waitForEnd(events));
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(events.completion, AgentError("ACPAgentService", 2, "Cancelled."));
    const std::weak_ptr<ACPAgentSession> weak = session;
    session.reset();
    // The end alone is not enough: the session must also be freed, and not be kept by the lookup
    // it gave up.
    EXPECT_TRUE(test::waitUntil([&] { return weak.expired(); }));
}

TEST_F(ACPAgentSessionTest, MissingOrUnknownCommand) {
    // The second line is not empty, but its first word is a quoted empty string, so it names no
    // program either. The third shows that a path is reported as it was typed, with its tilde and
    // without the arguments.
    const struct {
        const char* commandLine;
        const char* message;
    } rows[] = {
        {"", "No command is configured for this agent."},
        {"'' --acp", "No command is configured for this agent."},
        {"~/no/such/agent --acp", "Could not find '~/no/such/agent'. Install the agent and make "
                                  "sure it is on your shell PATH, or use an absolute path."},
    };
    for (const auto& row : rows) {
        Events events;
        auto session = makeSession(row.commandLine, events);
        session->start();
        ASSERT_TRUE(waitForEnd(events)) << row.commandLine;
        EXPECT_EQ(events.completion, AgentError("ACPAgentService", 1, row.message))
            << row.commandLine;
    }
}

} // namespace
