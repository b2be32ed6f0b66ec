/*
 * Turns a failure kind and its detail into text, in a short form and a fuller one for the log.
 */
#include "agents/MCPClientError.h"

namespace quillmar {

QString MCPClientError::description() const {
    switch (kind) {
    case Kind::ServerError:
        return QStringLiteral("MCP server error: ") + detail;
    case Kind::ProcessError:
        return QStringLiteral("Process error: ") + detail;
    case Kind::NotConnected:
        return QStringLiteral("Not connected to MCP server");
    case Kind::InvalidResponse:
        break;
    }
    return QStringLiteral("Invalid response from MCP server");
}

// description() omits the detail of an invalid response, so it is added here; server and process
// errors already carry theirs.
QString MCPClientError::logDescription() const {
    if (kind == Kind::InvalidResponse && !detail.isEmpty()) {
        return description() + QStringLiteral(": ") + detail;
    }
    return description();
}

} // namespace quillmar
