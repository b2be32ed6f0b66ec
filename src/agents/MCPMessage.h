#pragma once

#include "agents/JSONValue.h"

#include <QByteArray>
#include <QString>
#include <expected>
#include <optional>

namespace quillmar {

// The error member of a failed JSON-RPC response.
struct MCPError {
    qint64 code = 0;
    QString message;
    std::optional<JSONValue> data;

    friend bool operator==(const MCPError&, const MCPError&) = default;
};

// One JSON-RPC 2.0 message to or from an MCP server: a request (id and
// method), a notification (method, no id) or a response (id with a result or
// an error). Ids are text both ways: a response matches a request only when it
// echoes the id as the same JSON string.
struct MCPMessage {
    QString jsonrpc = QStringLiteral("2.0");
    std::optional<QString> id;
    std::optional<QString> method;
    std::optional<JSONValue> params;
    std::optional<JSONValue> result;
    std::optional<MCPError> error;

    // One line of compact JSON without its line feed. Absent fields are left
    // out, never written as null.
    QByteArray encoded() const;

    // Reads one message. "jsonrpc" is required text; optional members may be
    // missing or null (a null "result" is no result); a member of the wrong
    // kind, such as a numeric "id" or an "error" without "code" or "message",
    // fails the whole message. Unknown members are ignored. The error is a
    // developer description for the log.
    static std::expected<MCPMessage, QString> decode(QByteArrayView json);

    friend bool operator==(const MCPMessage&, const MCPMessage&) = default;
};

} // namespace quillmar
