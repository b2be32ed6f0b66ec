#pragma once

#include "agents/ACPAgentSession.h"
#include "agents/MCPServer.h"

#include <expected>
#include <functional>
#include <memory>

namespace quillmar {

struct VendorModel;

// The front door to Agent Client Protocol agents: turns an agent vendor's
// command, arguments and environment into a session for a chat turn, a model
// listing or the settings' agent test, and hands the agent the user's enabled
// MCP servers. Keeps no state between calls; every callback runs on the main
// thread, once per outcome.
class ACPAgentService {
public:
    using ServerSource = std::function<MCPServerList()>;
    // Reloads the vendor's secrets (its agent environment among them).
    using VendorRefresh = std::function<void(VendorModel&)>;
    using HandshakeResult = std::expected<ACPAgentHandshake, AgentError>;

    // By default the servers of the shared MCP service and the keychain.
    explicit ACPAgentService(ServerSource servers = {}, VendorRefresh refresh = {},
                             ACPAgentSessionTimeouts timeouts = {});
    virtual ~ACPAgentService() = default;

    static ACPAgentService& shared();

    // An error of the domain "ACPAgentService".
    static AgentError makeError(const QString& message, qint64 code);
    // The vendor's command and arguments joined by a blank and trimmed.
    static QString commandLine(const VendorModel& vendor);

    // A chat turn. The vendor is refreshed from the keychain first. Without a
    // command, onCompletion gets "No command is configured for this agent.
    // Set it in Settings > Vendor." and the result is null.
    virtual std::shared_ptr<CancellableRequest>
    startSession(VendorModel& vendor, const QString& model, const QString& prompt,
                 ACPAgentSession::TextCallback onToolEvent, ACPAgentSession::TextCallback onDelta,
                 ACPAgentSession::Completion onCompletion);
    // The agent's models, from "session/new"; any failure, a missing command
    // and a cancel all give an empty list, reported exactly once. The result
    // is null without a command.
    virtual std::shared_ptr<CancellableRequest>
    fetchModels(VendorModel& vendor, std::function<void(const QList<ACPModelInfo>&)> completion);
    // The agent's handshake, with the vendor's fields as they are (no
    // keychain refresh). Cannot be cancelled; reports exactly once.
    void testAgent(const VendorModel& vendor,
                   std::function<void(const HandshakeResult&)> completion);

    // Asks the user about tool calls of chat turns that the policy does not
    // approve; unset (no interface), they are refused. Main thread.
    void setPermissionPrompt(ACPAgentSession::PermissionPrompt prompt) {
        permissionPrompt_ = std::move(prompt);
    }

    // The enabled MCP servers with a command, as "session/new" entries:
    // "name", "command", "args" and "env" (a list of {"name", "value"}).
    JSONValue::Array mcpServerList() const;
    // The same servers with the tools the user disabled, for the policy.
    QList<ACPAllowedServer> allowedServers() const;

private:
    std::shared_ptr<ACPAgentSession> makeSession(const VendorModel& vendor, const QString& prompt,
                                                 JSONValue::Array mcpServers,
                                                 QList<ACPAllowedServer> allowed,
                                                 ACPAgentSession::TextCallback onToolEvent,
                                                 ACPAgentSession::TextCallback onDelta,
                                                 ACPAgentSession::Completion onCompletion) const;
    MCPServerList enabledServers() const;

    ServerSource servers_;
    VendorRefresh refresh_;
    ACPAgentSessionTimeouts timeouts_;
    ACPAgentSession::PermissionPrompt permissionPrompt_;
};

} // namespace quillmar
