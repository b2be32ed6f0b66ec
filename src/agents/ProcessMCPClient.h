#pragma once

#include "agents/LoginShell.h"
#include "agents/MCPClientError.h"
#include "agents/MCPMessage.h"
#include "agents/MCPTool.h"

#include <QStringList>
#include <QVariantMap>
#include <chrono>
#include <expected>
#include <memory>
#include <optional>

namespace quillmar {

class ChildProcess;

// What a client needs to start one MCP server.
struct MCPServerConfig {
    // The command as the user wrote it: the program, optionally followed by
    // words of its own (split like an agent command line, never by a shell).
    QString command;
    // Further arguments, each passed to the program as one word.
    QStringList args;
    // Entries laid over our own environment for the child; none means the
    // child inherits ours unchanged. Values that are not text are written as
    // their JSON text (5, true).
    std::optional<QVariantMap> env;
};

// How long a client waits. Every request ends by its time-out at the latest,
// so a server that never answers cannot hold its caller.
struct ProcessMCPClientTimeouts {
    std::chrono::milliseconds initialize{std::chrono::seconds(60)}; // includes the start-up
    std::chrono::milliseconds listTools{std::chrono::seconds(30)};
    std::chrono::milliseconds callTool{std::chrono::minutes(5)};
    // Between SIGTERM and SIGKILL when disconnecting.
    std::chrono::milliseconds terminateGrace{std::chrono::seconds(2)};
};

// Speaks MCP (newline-delimited JSON-RPC 2.0) to one server started as a child
// process through the user's login shell, for one short job: connect, list
// the tools or call one, disconnect. The operations block their caller until
// they are done or time out, so they run off the main thread; a client serves
// one caller at a time.
//
// Waiting requests fail as soon as the server's output ends, the process
// exits, a write fails or their time-out passes. Lines are split on raw bytes
// and decoded only when whole; a line that is not a message is logged as a
// short prefix and skipped.
class ProcessMCPClient {
public:
    explicit ProcessMCPClient(MCPServerConfig config, ProcessMCPClientTimeouts timeouts = {},
                              LoginShell shell = LoginShell::user());
    // Disconnects.
    ~ProcessMCPClient();
    ProcessMCPClient(const ProcessMCPClient&) = delete;
    ProcessMCPClient& operator=(const ProcessMCPClient&) = delete;

    // Starts the server and performs the handshake ("initialize", then
    // "notifications/initialized"). After a failed handshake the server still
    // runs until disconnect().
    std::expected<void, MCPClientError> connect();
    // The server's tools in its order, each enabled. A response without a
    // result object or without a "tools" list (an error response among them)
    // gives an empty list; an entry that is not a tool fails the listing.
    std::expected<MCPToolList, MCPClientError> listTools();
    // The result object of "tools/call" as it came (its content list and
    // error flag are the caller's); an error response fails with ServerError.
    std::expected<QVariantMap, MCPClientError> callTool(const QString& name,
                                                        const QVariantMap& arguments);
    // Stops the server: closes its input, SIGTERM, and SIGKILL after the
    // grace period. Never fails; a waiting request fails.
    void disconnect();

    // True from a successful launch until disconnect().
    bool isConnected() const;
    // The arguments the login shell is started with for this configuration.
    QStringList launchArguments() const;

private:
    struct Shared;

    std::expected<void, MCPClientError> initialize();
    std::expected<MCPMessage, MCPClientError> sendMessage(MCPMessage message,
                                                          std::chrono::milliseconds timeout);
    std::expected<void, MCPClientError> sendNotification(const MCPMessage& message);
    std::expected<void, MCPClientError> write(const MCPMessage& message,
                                              std::chrono::milliseconds timeout);

    const MCPServerConfig config_;
    const ProcessMCPClientTimeouts timeouts_;
    const LoginShell shell_;
    qint64 messageId_ = 0;
    // Shared with the reader thread, which may outlive a moment of this
    // object's teardown only inside ChildProcess::stop().
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<ChildProcess> process_;
};

} // namespace quillmar
