#pragma once

#include "agents/ACPAgentHandshake.h"
#include "agents/ACPModelSelection.h"
#include "agents/ACPPermissionPolicy.h"
#include "agents/AgentError.h"
#include "agents/AgentProcess.h"
#include "agents/JSONValue.h"
#include "agents/LoginShell.h"
#include "llm/client/CancellableRequest.h"

#include <QMap>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class QTemporaryDir;

namespace quillmar {

namespace dispatch {
class SerialQueue;
}

// How long a session waits. Tests shorten them.
struct ACPAgentSessionTimeouts {
    // From "initialize" until the prompt is sent; the answer to the prompt
    // itself may take any time.
    std::chrono::milliseconds initialize{std::chrono::seconds(45)};
    // Between SIGTERM and SIGKILL when the run ends.
    std::chrono::milliseconds terminateGrace{std::chrono::seconds(2)};
    // For the agent to read one message from its input.
    std::chrono::milliseconds write{std::chrono::seconds(10)};
    // For the login shell to find the agent's executable.
    std::chrono::milliseconds shellLookup = LoginShell::defaultTimeout;
};

// Runs one Agent Client Protocol agent as a child process for exactly one
// run, speaking JSON-RPC 2.0 one object per line: "initialize", "session/new"
// (with the user's MCP servers), an optional model selection, one
// "session/prompt" whose streamed answer goes to the callbacks, then the end.
// A handshake-only run stops after "initialize" and a models-only run after
// "session/new". Permission requests are answered by ACPPermissionPolicy;
// every other request of the agent is refused.
//
// All state lives on the session's own serial queue; every callback runs on
// the main thread, in the order the session produced them, and onCompletion
// comes last. The agent runs in a private temporary folder made for the
// session, which is removed with everything in it when the run ends. After
// the end the agent is stopped (SIGKILL when it ignores SIGTERM) and the
// session lets go of itself.
class ACPAgentSession final : public CancellableRequest,
                              public std::enable_shared_from_this<ACPAgentSession> {
public:
    using TextCallback = std::function<void(const QString& text)>;
    using Completion = std::function<void(const std::optional<AgentError>& error)>;
    // Asks the user, on the main thread, whether the agent may make the tool
    // call of this title; answer (once, from any thread) gives the choice.
    using PermissionPrompt =
        std::function<void(const QString& title, std::function<void(bool allowed)> answer)>;

    // commandLine is the agent's command and arguments as one trimmed string;
    // extraEnvironment overrides inherited entries (PATH included);
    // mcpServers go unchanged into "session/new".
    ACPAgentSession(QString commandLine, QMap<QString, QString> extraEnvironment, QString prompt,
                    JSONValue::Array mcpServers, QList<ACPAllowedServer> allowedServers,
                    TextCallback onToolEvent, TextCallback onDelta, Completion onCompletion,
                    ACPAgentSessionTimeouts timeouts = {});
    ~ACPAgentSession() override;

    // Set before start().
    std::function<void(const ACPAgentHandshake&)> onHandshake;
    bool stopAfterHandshake = false;
    std::optional<QString> desiredModel;
    bool fetchModelsOnly = false;
    std::function<void(const QList<ACPModelInfo>&)> onModelsFetched;
    // Asked about every tool call the policy does not approve by itself;
    // unset, such calls are refused.
    PermissionPrompt askPermission;

    // Returns at once; the session keeps itself alive until the run ends.
    void start();
    // Returns at once. Before the agent was started (a slow login shell
    // included) the run ends with "Cancelled." right away; afterwards the
    // agent gets "session/cancel" when it has a session, then the run ends.
    void cancel() override;

private:
    void launch();
    void send(const JSONValue& message);
    void sendRequest(const QString& method, JSONValue params);
    void sendNotification(const QString& method, JSONValue params);
    void respond(const JSONValue& id, JSONValue result);
    void respondError(const JSONValue& id, qint64 code, const QString& message);
    void handleStderr(const QString& text);
    void handleLine(const QString& line);
    void handleRequest(const QString& method, const JSONValue& id, const JSONValue& params);
    void askUserPermission(const JSONValue& id, const JSONValue& params, const QString& title);
    void answerPermission(const JSONValue& id, const ACPPermissionDecision& decision);
    void handleNotification(const QString& method, const JSONValue& params);
    void handleError(const QString& method, const JSONValue& error);
    void handleInitializeResult(const JSONValue& result);
    void handleSessionNewResult(const JSONValue& result);
    void handlePromptResult(const JSONValue& result);
    void sendSessionNew();
    void sendPrompt();
    void emitToolEvent(const QString& text);
    void handleTimeout();
    void handleTermination();
    // A line past the buffer bound: the session ends with reason.
    void handleFailure(const QString& reason);
    void cancelOnQueue();
    // Marks the run ended (once; from any thread) and queues onCompletion
    // when notify is set; nothing when the run had already ended.
    void finish(const std::optional<AgentError>& error, bool notify);
    // On the queue: finish(), then stop the agent and let go.
    void end(const std::optional<AgentError>& error, bool notify = true);
    void cleanUp();

    const QString commandLine_;
    const QMap<QString, QString> extraEnvironment_;
    const QString prompt_;
    const JSONValue::Array mcpServers_;
    const ACPPermissionPolicy policy_;
    const TextCallback onToolEvent_;
    const TextCallback onDelta_;
    const Completion onCompletion_;
    const ACPAgentSessionTimeouts timeouts_;
    const std::shared_ptr<dispatch::SerialQueue> queue_;

    // Guards the hand-over between a launch and a cancel from another thread.
    std::mutex launchMutex_;
    bool launched_ = false;
    std::atomic<bool> completed_ = false;

    // Only touched on the queue.
    std::unique_ptr<AgentProcess> process_;
    std::unique_ptr<QTemporaryDir> workFolder_;
    StandardErrorBuffer stderrBuffer_;
    bool promptSent_ = false;
    std::shared_ptr<ACPAgentSession> selfRetain_;
    qint64 nextRequestID_ = 0;
    std::map<qint64, QString> pendingRequests_;
    std::optional<QString> sessionID_;
    QList<ACPAuthMethod> authMethods_;
};

} // namespace quillmar
