#pragma once

#include "agents/JSONValue.h"

#include <QList>
#include <QString>
#include <expected>
#include <memory>

namespace quillmar {

// One tool as an MCP server describes it. Shared by reference between the
// service's server list and its readers; `enabeld` (spelled so throughout the
// application) says whether the user allows the tool and is only written while
// a server's listing is stored, before the tool is shared.
struct MCPTool {
    QString name;
    QString description;
    // The tool's JSON Schema for its arguments, exactly as the server sent it.
    JSONValue inputSchema;
    bool enabeld = true;

    // Reads one entry of a "tools/list" result: a text "name" and an
    // "inputSchema" are required. A missing or null "description" reads as
    // empty, as servers may leave it out. The error is a developer description.
    static std::expected<MCPTool, QString> fromJSON(const JSONValue& entry);
    // {"name", "description", "inputSchema"}: the user's flag stays local.
    JSONValue toJSON() const;
};

using MCPToolList = QList<std::shared_ptr<MCPTool>>;

} // namespace quillmar
