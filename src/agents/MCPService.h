#pragma once

#include "agents/MCPServer.h"
#include "agents/ProcessMCPClient.h"

#include <functional>
#include <memory>

namespace quillmar {

// The configured MCP servers in configuration order, each with the tools it
// listed at start-up. No server stays running: listing starts a server, asks
// for its tools and stops it again. A tool is offered and called only when its
// server is not disabled and the tool is enabled.
class MCPService {
public:
    // Makes the client for one server; tests shorten its time-outs here.
    using ClientFactory =
        std::function<std::unique_ptr<ProcessMCPClient>(const MCPServerConfig& config)>;

    explicit MCPService(MCPServerList servers, ClientFactory makeClient = {});

    const MCPServerList& servers() const { return servers_; }

    // Lists the tools of every enabled server, one after the other, on the
    // calling thread: call it off the main thread. A server that fails is
    // logged and keeps its tools; it never stops the others, and its time-outs
    // bound how long it can hold them up.
    void refreshAllTools();
    // Starts the server, lists its tools, marks those named in its
    // "disabledTools" (exact names) as not enabled, stores them and posts
    // "MCPListUpdated" on the main thread; then stops the server.
    void refreshTools(MCPServer& server);

private:
    MCPServerList servers_;
    ClientFactory makeClient_;
};

// The application's one MCP service, created on first use (thread safe) from
// the "mcp_servers" user default, which it never reads again.
MCPService& mcpService();

} // namespace quillmar
