/*
 * Lists tools with a fresh client for each listing: connect, ask, disconnect, then publish the
 * result on the server object. The configuration is read once, when mcpService() builds its
 * instance, and later listings replace only the tools.
 */
#include "agents/MCPService.h"

#include "platform/core/NotificationCenter.h"
#include "storage/Logger.h"
#include "storage/Notifications.h"
#include "storage/Settings.h"

namespace quillmar {

MCPService::MCPService(MCPServerList servers, ClientFactory makeClient)
    : servers_(std::move(servers))
    , makeClient_(std::move(makeClient)) {
    if (!makeClient_) {
        makeClient_ = [](const MCPServerConfig& config) {
            return std::make_unique<ProcessMCPClient>(config);
        };
    }
}

void MCPService::refreshAllTools() {
    for (const auto& server : servers_) {
        if (!server->disable) {
            refreshTools(*server);
        }
    }
}

void MCPService::refreshTools(MCPServer& server) {
    const auto client = makeClient_(server.config());
    const auto connected = client->connect();
    // A failed connect() becomes the listing's error, so both failures share the log entry and the
    // early return below.
    auto listed =
        connected ? client->listTools()
                  : std::expected<MCPToolList, MCPClientError>(std::unexpected(connected.error()));
    // Runs before the outcome is looked at, since a server whose handshake failed is still
    // running.
    client->disconnect();
    if (!listed) {
        Logger::error(listed.error().logDescription(), "refreshTools(_:)", __LINE__);
        return;
    }
    for (const auto& tool : *listed) {
        // The flags are set before setTools() shares the tools, so no reader sees one change.
        tool->enabeld = !server.disabledTools.contains(tool->name);
    }
    server.setTools(std::move(*listed));
    NotificationCenter::defaultCenter().postOnMainThread(
        {QString(notifications::mcpListUpdated), {}, {}});
}

MCPService& mcpService() {
    static MCPService service([] {
        MCPServerList servers;
        for (const QVariantMap& entry : Settings::mcpServerEntries()) {
            servers.append(MCPServer::fromDictionary(entry));
        }
        return servers;
    }());
    return service;
}

} // namespace quillmar
