#pragma once

#include "agents/AgentError.h"
#include "agents/AgentProcess.h"
#include "agents/CodexCLIService.h"
#include "agents/JSONValue.h"
#include "llm/client/CancellableRequest.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QTemporaryDir;

namespace quillmar {

namespace dispatch {
class SerialQueue;
}

struct CodexCLISessionTimeouts {
    // Between SIGTERM and SIGKILL when the turn ends.
    std::chrono::milliseconds terminateGrace{std::chrono::seconds(2)};
    // For the app-server to read one message from its input.
    std::chrono::milliseconds write{std::chrono::seconds(10)};
};

// Runs one assistant turn on a fresh Codex app-server child: "initialize",
// an ephemeral read-only "thread/start" with Quillmar's developer
// instructions, one "turn/start" with the prompt, the agent's message text
// streamed to onDelta, then the child is stopped. The app-server's own tools,
// hooks and MCP servers are switched off by its command line.
//
// State lives on the session's serial queue; callbacks run on the main
// thread, onCompletion exactly once. Errors are of the domain
// "CodexCLIService": 1 the program was not found, 2 cancelled, 3 no thread
// id, 4 the server's error, otherwise the child's exit status with the end of
// its standard error. The child runs in a private temporary folder. The
// service resolves and probes the program and must outlive the session.
class CodexCLISession final : public CancellableRequest,
                              public std::enable_shared_from_this<CodexCLISession> {
public:
    using Completion = std::function<void(const std::optional<AgentError>& error)>;

    CodexCLISession(QString model, std::optional<QString> reasoningEffort,
                    std::optional<QString> serviceTier, QString prompt,
                    std::function<void(const QString&)> onDelta, std::function<void()> onNewMessage,
                    Completion onCompletion, CodexCLIService& service = CodexCLIService::shared(),
                    CodexCLISessionTimeouts timeouts = {});
    ~CodexCLISession() override;

    static const QString developerInstructions;

    // Returns at once; the session keeps itself alive until the turn ends.
    void start();
    // Returns at once. Before the app-server runs (the lookups and probes of
    // the launch may take a while) the turn ends with "Cancelled." right
    // away; afterwards "turn/interrupt" goes out first when a thread is open.
    void cancel() override;

private:
    void launch();
    void send(const JSONValue& message);
    void handleStandardError(const QString& text);
    void handleLine(const QString& line);
    void handleNotification(const QString& method, const JSONValue& params);
    void beginAgentMessage(const std::optional<QString>& itemID);
    void handleTermination();
    // A line past the buffer bound: the session ends with reason.
    void handleFailure(const QString& reason);
    void cancelOnQueue();
    void finish(const std::optional<AgentError>& error);
    void end(const std::optional<AgentError>& error);
    void cleanUp();
    void deliverDelta(const QString& text);

    const QString model_;
    const std::optional<QString> reasoningEffort_;
    const std::optional<QString> serviceTier_;
    const QString prompt_;
    const std::function<void(const QString&)> onDelta_;
    const std::function<void()> onNewMessage_;
    const Completion onCompletion_;
    CodexCLIService& service_;
    const CodexCLISessionTimeouts timeouts_;
    const std::shared_ptr<dispatch::SerialQueue> queue_;

    std::mutex launchMutex_;
    bool launched_ = false;
    std::atomic<bool> completed_ = false;

    // Only touched on the queue.
    std::unique_ptr<AgentProcess> process_;
    std::unique_ptr<QTemporaryDir> workFolder_;
    StandardErrorBuffer stderrBuffer_;
    std::optional<QString> threadID_;
    bool receivedAgentDelta_ = false;
    std::optional<QString> agentMessageID_;
    std::shared_ptr<CodexCLISession> selfRetain_;
};

} // namespace quillmar
