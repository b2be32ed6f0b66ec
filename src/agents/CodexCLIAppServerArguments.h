#pragma once

#include "agents/CodexCLICommand.h"

#include <QStringList>
#include <functional>

namespace quillmar {

// Works out the command line of a Codex app-server that can act only inside
// the chat: every known feature that could reach outside (tools, browsers,
// plugins, hooks, ...), the notification hook and every MCP server the user
// configured for the program are switched off. Program versions differ in
// what they know and refuse unknown flags, so the flags are dry-run on an MCP
// listing and each rejected one is dropped until the listing succeeds.
namespace CodexCLIAppServerArguments {

// Runs the program once with arguments.
using Runner = std::function<CodexCLICommandResult(const QStringList& arguments)>;

// The feature names switched off when the program lists them, in this order.
const QStringList& switchedOffFeatures();

// "app-server", the flags and "--stdio"; just "app-server" "--stdio" when a
// rejection cannot be told apart. Runs at least three commands; stops early
// (returning nothing) once cancelled() is true.
QStringList appServerArguments(const Runner& run, const std::function<bool()>& cancelled = {});

// "--disable" NAME for each feature, "-c" "notify=[]", then "-c"
// "mcp_servers.NAME.enabled=false" for each server.
QStringList featureFlagArguments(const QStringList& disabledFeatures,
                                 const QStringList& disabledServers);
// The "name" of each object of the listing's JSON array; empty when the text
// is not an array of objects.
QStringList mcpServerNames(const QString& listOutput);
// Non-empty and only ASCII letters, digits, "_" and "-": safe inside a "-c" key.
bool isPlainName(const QString& name);

} // namespace CodexCLIAppServerArguments

} // namespace quillmar
