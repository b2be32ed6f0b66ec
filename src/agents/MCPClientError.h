#pragma once

#include <QString>

namespace quillmar {

// Why an MCP client operation failed. The descriptions are fixed English
// texts that the chat shows as they are.
struct MCPClientError {
    enum class Kind {
        ServerError,     // the server answered with an error member
        ProcessError,    // the server could not start, ended, or did not answer in time
        NotConnected,    // no server process is running for this client
        InvalidResponse, // an answer did not have the expected form
    };
    Kind kind;
    // The server's message or what happened to the process.
    QString detail;

    // "MCP server error: <detail>", "Process error: <detail>",
    // "Not connected to MCP server", "Invalid response from MCP server".
    QString description() const;
    // description() with the detail of an invalid response, for the log.
    QString logDescription() const;
};

} // namespace quillmar
