#pragma once

#include "agents/JSONValue.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace quillmar {

// An MCP server whose tool calls an agent may run: the user enabled it, only
// the tools it listed to our own MCP service (and the user left enabled) are
// approved, and its disabledTools (exact names) stay refused.
struct ACPAllowedServer {
    QString name;
    QStringList tools;
    QStringList disabledTools;
};

// How a permission request was answered.
struct ACPPermissionDecision {
    // The result of the answer: {"outcome": {"outcome": "selected", "optionId": id}}
    // or {"outcome": {"outcome": "cancelled"}}.
    JSONValue result;
    // The title of a refused tool call, when it has one, for the status line.
    std::optional<QString> blockedTitle;
};

// Answers an agent's permission requests without asking the user. Only calls
// of a tool that an allowed MCP server really lists are approved: the title is
// the agent's own words, so naming a server is not enough. Edits, deletions,
// moves, executions, calls whose raw input carries a command, a path, a URL or
// code, and calls of a tool the user disabled are refused.
class ACPPermissionPolicy {
public:
    explicit ACPPermissionPolicy(QList<ACPAllowedServer> servers = {});

    // Allowed when the kind and the raw input pass the exclusions and the
    // title names an allowed server together with one of the tools it lists
    // ("mcp__notes__search", "notes: search", "Notes - search", "search in
    // notes/search", "run notes.search"), and none of that server's disabled
    // tools.
    bool isToolCallAllowed(const JSONValue& toolCall) const;

    // Picks "allow_once", then "allow_always" for an allowed call (else
    // cancels); "reject_once", then "reject_always", then any kind beginning
    // with "reject" otherwise (else cancels). params are the request's.
    ACPPermissionDecision decide(const JSONValue& params) const;
    // The same choice for a call the user allowed or refused.
    static ACPPermissionDecision decide(const JSONValue& params, bool allowed);

private:
    QList<ACPAllowedServer> servers_;
};

} // namespace quillmar
