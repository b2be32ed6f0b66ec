#pragma once

#include "agents/MCPTool.h"
#include "agents/ProcessMCPClient.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <mutex>

namespace quillmar {

// One configured MCP server, read from an entry of the "mcp_servers" user
// default, with the tools it listed. Shared by reference; the configuration
// never changes after reading, while the tool list is replaced by the start-up
// listing as other threads read it, so it is guarded.
class MCPServer {
public:
    // Reads "name", "command" (text), "args" (a list of text only), "env" (a
    // string-keyed map), "disable" (a Boolean) and "disabledTools" (a list of
    // text only); a missing value or one of another kind gives the empty or
    // false default, and other keys are ignored.
    static std::shared_ptr<MCPServer> fromDictionary(const QVariantMap& dictionary);

    QString name;
    QString command;
    QStringList args;
    QVariantMap env;
    bool disable = false;
    QStringList disabledTools;

    // The tools last listed; empty until listed.
    MCPToolList tools() const;
    void setTools(MCPToolList tools);

    // What a client starts: the environment is always laid over ours, even
    // when empty.
    MCPServerConfig config() const;

    // The text an "env" value is passed on as: text as it is, other values
    // as their JSON text (5, true).
    static QString environmentText(const QVariant& value);

private:
    mutable std::mutex toolsMutex_;
    MCPToolList tools_;
};

using MCPServerList = QList<std::shared_ptr<MCPServer>>;

} // namespace quillmar
